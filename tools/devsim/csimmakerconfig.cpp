/*
 * Reads the maker-specific keys of one device's group from the fleet file. Load takes the numbers
 * first, then the list of recordings, and stops at the first complaint, so the settings are
 * complete only when it returns an empty text.
 */
#include "csimmakerconfig.h"

#include <QSettings>
#include <QStringList>

namespace {

// Splits "1@<day>T10:00:00/10:05:00" at the @ and the slash into channel 1 and its two times. An
// end without a T takes the start's day, so a recording past midnight needs its full end date; an
// end not after the start is refused.
bool ParseRecording(const QString& text, SSimMakerRecording& out)
{
    const qsizetype at = text.indexOf('@');
    const qsizetype slash = text.indexOf('/');
    if (at <= 0 || slash < at)
        return false;
    bool ok = false;
    out.channel = text.left(at).trimmed().toInt(&ok);
    if (!ok || out.channel < 0)
        return false;
    out.start = QDateTime::fromString(text.mid(at + 1, slash - at - 1).trimmed(), Qt::ISODate);
    const QString end = text.mid(slash + 1).trimmed();
    out.end = end.contains('T') ? QDateTime::fromString(end, Qt::ISODate)
                                : QDateTime(out.start.date(), QTime::fromString(end, "HH:mm:ss"));
    return out.start.isValid() && out.end.isValid() && out.start < out.end;
}

}  // namespace

QString SSimMakerConfig::Load(const QSettings& ini)
{
    bool ok = true;
    // A missing key keeps its fallback. A bad number only clears ok, so one check after all the
    // keys is enough.
    auto number = [&](const char* key, int fallback) {
        if (!ini.contains(key))
            return fallback;
        bool good = false;
        const int v = ini.value(key).toInt(&good);
        ok = ok && good;
        return v;
    };
    onvifKind = number("onvifKind", -1);
    onvifIndex = number("onvifIndex", 0);
    onvifEntries = number("onvifEntries", -1);
    loginHandle = number("loginHandle", 0);
    forceLoginError = ini.contains("loginError");
    loginError = number("loginError", 0);
    if (!ok)
        return QStringLiteral("a maker key is not a number");
    if (onvifEntries > 32 || onvifEntries < -1)
        return QStringLiteral("onvifEntries out of range");
    records.clear();
    // QSettings splits a value at unquoted commas itself; joining and splitting again gives the
    // same entries for quoted and unquoted text.
    for (const QString& entry : ini.value("records").toStringList().join(',').split(',', Qt::SkipEmptyParts)) {
        SSimMakerRecording r;
        if (!ParseRecording(entry, r))
            return QStringLiteral("bad recording %1").arg(entry.trimmed());
        records.append(r);
    }
    return QString();
}
