/*
 * Gives a simulated device its network settings behaviour. Extend fills service-specific fields
 * into a record that was built elsewhere. A saved common network record goes through
 * AfterNetCommonSave, which waits until the answer is due and then lets TakePlace move the device
 * or make it refuse. Control stores a mail test result as a property on the device, and MailTest
 * reads it back, so the setting lasts as long as the device object.
 */
#include "csimnetconfig.h"

#include "csimdevice.h"
#include "csimrecordbytes.h"
#include "deviceconfigtypes.h"

#include <QHostAddress>
#include <QTimer>

using namespace DeviceConfig;
using namespace SimRecordBytes;

namespace SimNetConfig {

namespace {

// A real device answers the save, then restarts its network.
constexpr int kApplyDelayMs = 200;
constexpr int32_t kMailServerUnreachable = -11200;
constexpr char kMailResultProperty[] = "simMailTestResult";

// Kinds of the network service records.
constexpr int32_t kDasKind = 22;
constexpr int32_t kEmailKind = 3;
constexpr int32_t kFtpKind = 12;
constexpr int32_t kPppoeKind = 6;

void PutIp(QByteArray& r, int offset, const QString& dotted)
{
    Put32(r, offset, int32_t(SimConfigDefaults::Ipv4Word(dotted)));
}

bool IsLoopback(const QString& dotted)
{
    QHostAddress a;
    return a.setAddress(dotted) && a.protocol() == QAbstractSocket::IPv4Protocol && a.isLoopback();
}

}  // namespace

// Works on its own copy of the record and returns it; an empty record, or a command or kind not
// handled here, comes back unchanged. Offsets are fixed, so the record must already have its
// kind's full length: the DDNS providers write up to byte 336 * 2 + 268 + 64 = 1004.
QByteArray Extend(uint32_t command, int32_t channel, const SimConfigDefaults::SDevice& d, QByteArray r)
{
    if (r.isEmpty())
        return r;
    const QByteArray id = d.config.id.toLower().toUtf8();
    if (command == kCmdNetCommon) {
        PutIp(r, 284, QStringLiteral("127.0.0.53"));
        r[112] = 1;  // high-speed download
        return r;
    }
    if (command != kCmdNetService)
        return r;
    switch (channel) {
    case kDasKind:
        PutText(r, 136, 64, "das-" + id);
        break;
    case 25:  // cloud: the service's own bytes
        // Bytes 8 to 15 become 0x28 to 0x2F.
        for (int i = 8; i < 16; ++i)
            r[i] = char(0x20 + i);
        break;
    case kEmailKind:
        r[0] = 1;
        PutText(r, 140, 64, "mail-" + id);
        break;
    case kFtpKind:
        r[0] = 1;
        PutText(r, 140, 64, "ftp-" + id);
        break;
    case kDdnsNamesKind:
        Put32(r, 0, 3);
        PutText(r, 4, 64, "TorvikDNS");
        PutText(r, 68, 64, "LocalDyn");
        PutText(r, 132, 64, "HomeNames");
        break;
    case kDdnsProvidersKind:
        // The first provider in use; the second and third known but off.
        r[0] = 1;
        for (int i = 0; i < 3; ++i) {
            // Entries lie 336 bytes apart, so for i = 1 the host name starts at 402 and reads
            // id.lan.dyn.local.
            PutText(r, 336 * i + 66, 64, id + "." + QByteArray("tvk lan home").split(' ')[i] + ".dyn.local");
            PutText(r, 336 * i + 204, 64, "ddns-" + id);
            PutText(r, 336 * i + 268, 64, "ddns-pw-" + QByteArray::number(i));
        }
        break;
    case kPppoeKind:
        PutText(r, 140, 64, "dial-" + id);
        PutIp(r, 208, QStringLiteral("10.64.0.17"));
        break;
    default:
        break;
    }
    return r;
}

void AfterNetCommonSave(CSimDevice* device, const QByteArray& record, int answerDelayMs)
{
    const QString address = Dotted(uint32_t(Get32(record, 68)));
    const int port = Get32(record, 84);
    if (address == device->Address() && port == device->Port())
        return;
    device->Record(QStringLiteral("NetMove address=%1 port=%2").arg(address).arg(port));
    // The lambda holds its own copy of the record, and with the device as context the call is
    // dropped if the device is destroyed first. An answer delay of 50 ms gives a move after 250
    // ms.
    QTimer::singleShot(answerDelayMs + kApplyDelayMs, device, [device, record] { TakePlace(device, record); });
}

void TakePlace(CSimDevice* device, const QByteArray& record)
{
    const QString address = Dotted(uint32_t(Get32(record, 68)));
    const int port = Get32(record, 84);
    // Checked again because the device may have reached this address while the timer ran.
    if (address == device->Address() && port == device->Port())
        return;
    // ChangeAddress is tried for loopback addresses only, and 0 means it worked.
    if (IsLoopback(address) && device->ChangeAddress(address, port) == 0)
        return;
    // Out of reach: on another network, or on a port it cannot take.
    device->Drop();
    device->SetRefuse(true);
}

int32_t MailTest(CSimDevice* device)
{
    const QVariant v = device->property(kMailResultProperty);
    // Without an earlier MAILTEST the test succeeds with 0.
    return v.isValid() ? v.toInt() : 0;
}

// True means the command was recognised, even when out holds a usage error.
bool Control(CSimDevice* device, const QString& command, const QStringList& words, QStringList& out)
{
    if (command != QLatin1String("MAILTEST"))
        return false;
    const QString mode = words.value(2).toLower();
    bool ok = true;
    const int32_t code = words.size() > 3 ? words[3].toInt(&ok) : kMailServerUnreachable;
    // "fail" alone stores -11200, "fail -3" stores -3, and "fail 5" is rejected because a failure
    // code must be negative.
    if ((mode != QLatin1String("ok") && mode != QLatin1String("fail")) || !ok || (mode == QLatin1String("fail") && code >= 0)) {
        out = QStringList{QStringLiteral("ERR usage: MAILTEST <device> ok|fail [negative code]")};
        return true;
    }
    device->setProperty(kMailResultProperty, mode == QLatin1String("ok") ? 0 : code);
    out = QStringList{QStringLiteral("OK")};
    return true;
}

}  // namespace SimNetConfig
