/*
 * Turns an INI file into the simulator's settings and a list of device configurations, one per
 * group. Load reads a whole group with defaults for absent keys, then checks it, and returns the
 * text of the first problem or an empty string. A device joins the list only after its own checks
 * pass, so after an error the list may hold the groups read before it.
 */
#include "csimfleet.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace {

bool ParseSize(const QString& text, int& width, int& height)
{
    // Only a small "x" separates the numbers, so "352X288" fails. The outputs are written only
    // when the whole size is accepted.
    const QStringList parts = text.split('x');
    bool okW = false;
    bool okH = false;
    if (parts.size() != 2)
        return false;
    const int w = parts[0].toInt(&okW);
    const int h = parts[1].toInt(&okH);
    // Encoder limits of the test loops: small even sizes only.
    if (!okW || !okH || w < 16 || h < 16 || w > 1920 || h > 1088 || w % 2 || h % 2)
        return false;
    width = w;
    height = h;
    return true;
}

}  // namespace

QString CSimFleet::Load(const QString& fileName)
{
    // QSettings takes a missing file for an empty one and reports no error, so readability is
    // tested first.
    if (!QFileInfo(fileName).isReadable())
        return QStringLiteral("cannot read %1").arg(fileName);
    QSettings ini(fileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return QStringLiteral("%1 is not a valid INI file").arg(fileName);

    // QSettings reads an INI file's [General] group as its top-level keys.
    searchAddress = ini.value("searchAddress", searchAddress).toString();
    // The current value is the default, so an absent key leaves the setting as it was.
    searchPort = ini.value("searchPort", searchPort).toInt();
    controlPort = ini.value("controlPort", controlPort).toInt();

    devices.clear();
    for (const QString& group : ini.childGroups()) {
        if (group.compare("General", Qt::CaseInsensitive) == 0)
            continue;
        ini.beginGroup(group);
        SSimDeviceConfig d;
        d.id = group;
        d.name = ini.value("name", group).toString();
        const QString vendor = ini.value("vendor", "0").toString().toLower();
        // "own" is another spelling of vendor 0; the other vendors are given as numbers and
        // range-checked below.
        d.vendor = vendor == "own" ? 0 : vendor.toInt();
        d.address = ini.value("address", d.address).toString();
        d.port = ini.value("port", 0).toInt();
        // This account is added before the "users" list, so every device has at least one.
        d.users.append({ini.value("user", "admin").toString(), ini.value("password", "").toString()});
        // QSettings splits an unquoted value at its commas into a list. Joining and splitting
        // again gives the same entries whether or not the value was quoted.
        for (const QString& entry : ini.value("users").toStringList().join(',').split(',', Qt::SkipEmptyParts)) {
            // The first colon splits the entry, so "guest:a:b" is user guest with password "a:b".
            // Entries without a colon or a name are skipped, and only the name is trimmed.
            const qsizetype colon = entry.indexOf(':');
            if (colon > 0)
                d.users.append({entry.left(colon).trimmed(), entry.mid(colon + 1)});
        }
        d.analog = ini.value("analog", d.analog).toInt();
        d.digital = ini.value("digital", d.digital).toInt();
        d.alarmIn = ini.value("alarmIn", d.alarmIn).toInt();
        d.alarmOut = ini.value("alarmOut", d.alarmOut).toInt();
        d.serial = ini.value("serial").toString();
        d.mac = ini.value("mac").toString();
        // Without a type a device reports what its channels make it: 2 only for a single-channel camera.
        d.deviceType = ini.value("type", d.analog + d.digital == 1 ? 2 : 1).toInt();
        d.peerSources = ini.value("peerSources", d.peerSources).toBool();
        d.model = ini.value("model", d.model).toString();
        d.version = ini.value("version", d.version).toString();
        d.ipv6Address = ini.value("ipv6Address").toString();
        d.ipv6Prefix = ini.value("ipv6Prefix").toString();
        d.ipv6Gateway = ini.value("ipv6Gateway").toString();
        d.lockAfter = ini.value("lockAfter", d.lockAfter).toInt();
        d.lockSeconds = ini.value("lockSeconds", d.lockSeconds).toInt();
        d.fps = ini.value("fps", d.fps).toInt();
        // Empty names are kept so later ones hold their place: "Door,,Yard" leaves the middle one
        // unnamed.
        d.channelNames = ini.value("channelNames").toStringList().join(',').split(',');
        for (QString& n : d.channelNames)
            n = n.trimmed();
        // Trailing empty names are dropped; an absent key splits into a single empty name and so
        // ends as an empty list.
        while (!d.channelNames.isEmpty() && d.channelNames.last().isEmpty())
            d.channelNames.removeLast();
        const QString codec = ini.value("codec", "h264").toString().toLower();
        d.h265 = codec == "h265";
        d.recordDays = ini.value("recordDays", d.recordDays).toInt();
        d.recordToday = ini.value("recordToday", d.recordToday).toBool();
        d.recordFiles = ini.value("recordFiles", d.recordFiles).toInt();
        d.recordSeconds = ini.value("recordSeconds", d.recordSeconds).toInt();
        d.searchAnswerMs = ini.value("searchAnswerMs", d.searchAnswerMs).toInt();
        if (ini.contains("recordMarks"))
            d.recordMarks = ini.value("recordMarks").toStringList().join(',').split(',', Qt::SkipEmptyParts);
        // The maker settings read from the same group, so this must run before endGroup; its error
        // is held back until the group is closed.
        const QString makerError = d.maker.Load(ini);
        const bool sizesOk = ParseSize(ini.value("mainSize", "352x288").toString(), d.mainWidth, d.mainHeight)
            && ParseSize(ini.value("subSize", "176x144").toString(), d.subWidth, d.subHeight);
        ini.endGroup();
        if (!sizesOk)
            return QStringLiteral("device %1: bad picture size").arg(group);
        if (!makerError.isEmpty())
            return QStringLiteral("device %1: %2").arg(group, makerError);
        if (codec != "h264" && codec != "h265")
            return QStringLiteral("device %1: unknown codec %2").arg(group, codec);
        // Port 0 is allowed: the device then gets a free port from the system when it listens.
        if (d.port < 0 || d.port > 65535 || d.analog < 0 || d.analog > 64 || d.digital < 0 || d.digital > 64
            || d.alarmIn < 0 || d.alarmOut < 0 || d.fps < 1 || d.fps > 60 || d.lockAfter < 1 || d.vendor < 0
            || d.vendor > 3)
            return QStringLiteral("device %1: value out of range").arg(group);
        // A day has 86400 seconds: 24 files of 3600 just fit, 25 make 90000 and are refused. The
        // product is 64-bit because recordFiles has no upper limit of its own.
        if (d.recordDays < 0 || d.recordDays > 366 || d.recordFiles < 1 || d.recordSeconds < 1
            || d.recordSeconds > 3600 || qint64(d.recordFiles) * d.recordSeconds > 86400)
            return QStringLiteral("device %1: recordings do not fit a day").arg(group);
        if (d.searchAnswerMs < 0 || d.searchAnswerMs > 60000)
            return QStringLiteral("device %1: value out of range").arg(group);
        // "-" stands for an entry without marks, since the split above drops empty ones: "r,-,mh"
        // becomes "R", an empty mark and "MH". An entry of blanks alone is an error.
        for (QString& marks : d.recordMarks) {
            marks = marks.trimmed().toUpper();
            if (marks == "-")
                marks.clear();
            else if (marks.isEmpty() || marks.contains(QRegularExpression("[^RMAH]")))
                return QStringLiteral("device %1: unknown record mark %2").arg(group, marks);
        }
        // The list is never left empty: without entries it holds one empty mark.
        if (d.recordMarks.isEmpty())
            d.recordMarks = {QString()};
        devices.append(d);
    }
    // The top-level ports are checked last, so a bad device is reported before a bad port.
    if (searchPort < 0 || searchPort > 65535 || controlPort < 0 || controlPort > 65535)
        return QStringLiteral("port out of range");
    return QString();
}
