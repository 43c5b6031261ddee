/*
 * Stateless conversions for addresses, serials and channel counts.
 */
#include "adapterhelpers.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

namespace adapters {

namespace {
constexpr int64_t kMaxChannels = 1024;
}

bool IsDottedIPv4(const char* text)
{
    in_addr parsed{};
    return text && inet_pton(AF_INET, text, &parsed) == 1;
}

QByteArray ResolveIPv4(const QString& name)
{
    // Blocks the calling thread until the look-up has ended.
    const QHostInfo info = QHostInfo::fromName(name);
    for (const QHostAddress& address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address.toString().toLatin1();
    }
    return {};
}

QByteArray DeriveSerialFromMac(const QByteArray& mac)
{
    QByteArray hex = mac;
    hex.replace(':', QByteArray());
    bool ok = false;
    // "00:00:00:00:00:0A" gives 10, plus 5 the text "00000000000f", whose MD5 bytes 4 to 11 become
    // 16 hex digits. Text that is not a hex number, or exceeds 64 bits, counts as 0.
    const unsigned long long value = hex.left(32).toULongLong(&ok, 16);
    char text[32];
    std::snprintf(text, sizeof text, "%012llx", (ok ? value : 0ULL) + 5ULL);
    return QCryptographicHash::hash(QByteArray(text), QCryptographicHash::Md5).mid(4, 8).toHex();
}

int32_t SumChannels(const int32_t* parts, int count)
{
    // Summed in 64 bits: 2147483647 + 1 ends as 1024, a negative total as 0.
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += parts[i];
    return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, kMaxChannels));
}

}  // namespace adapters
