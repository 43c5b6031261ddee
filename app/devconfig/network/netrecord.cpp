/*
 * Reads and writes address and text fields in a device record, and checks its ports for clashes.
 * The text helpers test the bounds first: a field outside the record reads as empty and is left
 * unwritten. The port check sees only the record, so edited values count once they are stored
 * there.
 */
#include "netrecord.h"

#include <QCoreApplication>

#include "recordtext.h"

namespace netrecord {

QString ipv4(const RecordView& r, int64_t offset)
{
    return configrecord::ipv4Text(r.u32(offset));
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
    // Backs up to a character's start: "abcé" is 5 bytes, so width 4 keeps "abc" and one zero.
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
    // 64 bits let the unsigned RTSP port compare by value with the signed ones.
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
    // The first equal pair in list order is the one reported.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 4; ++j) {
            // Without ONVIF its entry is a placeholder 0, which must not clash with a real port of
            // 0.
            if (j == 3 && !onvif)
                continue;
            if (ports[i].value == ports[j].value)
                return tr(ports[i].name) + tr(" and ") + tr(ports[j].name) + tr(" Conflict");
        }
    return QString();
}

}  // namespace netrecord
