#include "netrecord.h"

#include <QCoreApplication>
#include <QLineEdit>

#include "recordtext.h"

namespace netrecord {

namespace {

// The four parts of a dotted address, each empty or digits; false when one is neither
// or a number is above 255.
bool Parts(const QString& dotted, QStringList& parts)
{
    QString compact = dotted;
    compact.remove(QLatin1Char(' '));
    parts = compact.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        if (p.size() > 3)
            return false;
        for (QChar c : p)
            if (!c.isDigit() || c.unicode() > '9')
                return false;
        if (!p.isEmpty() && p.toInt() > 255)
            return false;
    }
    return true;
}

}  // namespace

QString ipv4(const RecordView& r, int64_t offset)
{
    return configrecord::ipv4Text(r.u32(offset));
}

bool setIpv4(RecordView& r, int64_t offset, const QString& dotted)
{
    // The input mask pads unfilled digits with blanks.
    QString compact = dotted;
    compact.remove(QLatin1Char(' '));
    uint32_t word = 0;
    if (!configrecord::parseIpv4(compact, &word))
        return false;
    r.setU32(offset, word);
    return true;
}

QString fullText(const RecordView& r, int64_t offset, int32_t width)
{
    if (!r.contains(offset, width))
        return QString();
    return recordtext::Text(r.data() + offset, size_t(width));
}

void setFullText(RecordView& r, int64_t offset, int32_t width, const QString& text)
{
    if (!r.contains(offset, width))
        return;
    QByteArray bytes = text.toUtf8();
    qsizetype n = std::min<qsizetype>(bytes.size(), width);
    if (n < bytes.size())
        while (n > 0 && (uchar(bytes[n]) & 0xC0) == 0x80)
            --n;
    char* field = r.data() + offset;
    std::memcpy(field, bytes.constData(), size_t(n));
    std::memset(field + n, 0, size_t(width - n));
}

QString portConflict(const RecordView& r, const char* context)
{
    using namespace common;
    const bool onvif = r.u8(kHasOnvif) != 0;
    struct Port { const char* name; int64_t value; };
    const Port ports[] = {
        {QT_TRANSLATE_NOOP("CNetTCPIPConfig", "TCP Port"), r.i32(kTcpPort)},
        {QT_TRANSLATE_NOOP("CNetTCPIPConfig", "Http Port"), r.i32(kHttpPort)},
        {QT_TRANSLATE_NOOP("CNetTCPIPConfig", "RTSP Port"), int64_t(r.u32(kRtspPort))},
        {QT_TRANSLATE_NOOP("CNetTCPIPConfig", "Onvif Port"), onvif ? r.i32(kOnvifPort) : 0},
    };
    auto tr = [context](const char* text) { return QCoreApplication::translate(context, text); };
    // The device keeps these for itself.
    for (const Port& p : ports)
        if (p.value == 34568 || p.value == 34569 || p.value == 34570)
            return tr("Port Conflict");
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 4; ++j) {
            if (j == 3 && !onvif)
                continue;
            if (ports[i].value == ports[j].value)
                return tr(ports[i].name) + tr(" and ") + tr(ports[j].name) + tr(" Conflict");
        }
    return QString();
}

void clampPort(QLineEdit* field)
{
    const qlonglong value = field->text().toLongLong();
    if (value < 1)
        field->setText(QStringLiteral("1"));
    else if (value > 65535)
        field->setText(QStringLiteral("65535"));
}

QValidator::State Ipv4Validator::validate(QString& input, int&) const
{
    QStringList parts;
    if (!Parts(input, parts))
        return Invalid;
    return parts.contains(QString()) ? Intermediate : Acceptable;
}

}  // namespace netrecord
