#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

// The main program's facade over the client library. For now it holds the texts of
// the library's result codes and the IPv6 text helpers of the network pages; all of
// them are static, need no object and may run on any thread.
class CGlobalLogic : public QObject
{
    Q_OBJECT
public:
    // Texts of the exports' result codes, translated in this class's context.
    static QString errorString(int32_t code);
    // Texts of the result codes of a device firmware upgrade.
    static QString upgradeErrorString(int32_t code);

    // Reads an IPv6 address text (RFC 4291 forms, "::" once) into 16 bytes.
    // 1 on success; 0 on failure, with out left as it was.
    static int parseIpv6(const char* text, uint8_t out[16]);
    // The 16 bytes of an address text as 32 lower-case hex digits and a zero
    // (out holds at least 33 bytes). 1 on success, 0 with out untouched.
    static int ipv6ToHex(char* out, const char* text);
    // Leading bits in which two ipv6ToHex texts agree (128 for equal addresses).
    static int ipv6PrefixLength(const char* a, const char* b);
};
