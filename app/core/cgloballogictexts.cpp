/*
 * Turns numeric result codes into translated text for the user and converts IPv6 addresses from
 * text to 16 bytes or to 32 hex digits. The parser checks the whole text before it cuts it into
 * groups, so the conversion to numbers meets hex digits alone. The hex writer runs on top of the
 * parser, and the prefix count works on two such hex strings, not on text with colons. Parser and
 * hex writer return 1 when the address is accepted and 0 when it is refused, and a refusal leaves
 * the caller's buffer untouched.
 */
#include "cgloballogic.h"
#include "tracelog.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

QString CGlobalLogic::errorString(int32_t code)
{
    switch (code) {
    case KALVO_OK:
        return tr("Success");
    case KALVO_ERR_PARAM:
        return tr("Invalid Param");
    case KALVO_ERR_NO_DEVICE:
        return tr("Device Not Exist");
    case KALVO_ERR_OFFLINE:
        return tr("Offline");
    case KALVO_ERR_TIMEOUT:
        return tr("Timeout");
    case KALVO_ERR_SERVER:
        return tr("Connect Server Error!");
    case KALVO_ERR_NO_GROUP:
        return tr("Group Not Exist");
    case KALVO_ERR_PASSWORD:
        return tr("Invalid Password");
    case KALVO_ERR_NO_USER:
        return tr("User Not Exist");
    case KALVO_ERR_EMPTY_PASSWORD:
        return tr("No account logs in with an empty password");
    case KALVO_ERR_NO_ADMIN_PASSWORD:
        // Within the login dialog's width: the toast is one line as wide as its text.
        return tr("Set a non-empty InitialAdminPassword in config.ini and restart");
    case KALVO_ERR_DEVICE_NAME:
        return tr("Device Name Is Exist");
    case KALVO_ERR_DEVICE_ADDRESS:
        return tr("Device IP Is Exist");
    case KALVO_ERR_GROUP_EXISTS:
        return tr("Group Is Exist");
    case KALVO_ERR_NO_RIGHT:
        return tr("No power");
    case KALVO_ERR_UNSUPPORTED:
        return tr("Function is not supported");
    case KALVO_ERR_USER_LOCKED:
        return tr("User is Locked");
    case KALVO_ERR_BLOCKED:
        return tr("In BlackList");
    case KALVO_REBOOT_NEEDED:
        return tr("Success") + QLatin1Char(',') + tr("Take effect affter reboot device");
    default:
        return tr("Unknow Error");
    }
}

// Upgrade results are numbered apart from the KALVO codes: 1 is success and the listed failures
// are negative. A 0 gets the unknown text, like any other unlisted value.
QString CGlobalLogic::upgradeErrorString(int32_t code)
{
    switch (code) {
    case 1:
        return tr("Success");
    case -1:
        return tr("Device is not connected");
    case -2:
        return tr("Device is not existing");
    case -10008:
        return tr("Open file error");
    case -11804:
        return tr("No enough Memory");
    case -11805:
        return tr("Invalid Format");
    case -11806:
        return tr("Update part fail");
    case -11807:
        return tr("Invalid hardware");
    case -11808:
        return tr("Invalid vendor");
    case -11809:
        return tr("Invalid compalible");
    case -11810:
        return tr("Invalid version");
    case -11811:
        return tr("Invalid wifi drive");
    default:
        return tr("Unkown error");
    }
}

namespace {

constexpr int kGroups = 8;
constexpr int kMaxGroupDigits = 4;
// Eight groups of four digits and seven colons: the longest text that can be valid.
constexpr std::size_t kExpandedCapacity = 39;

// Takes both cases, so 'b' and 'B' give 11. Failure is -1 and not 0, because 0 is the value of the
// digit '0'; callers test for below zero.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Splits a run of colon-separated groups; an empty run has no group.
bool SplitGroups(const std::string& run, std::vector<std::string>* groups)
{
    // For "::1" the run before the double colon is empty. Pushing an empty group for it would make
    // the parser refuse the address.
    if (run.empty())
        return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = run.find(':', start);
        groups->push_back(run.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            return true;
        start = colon + 1;
    }
}

}  // namespace

int CGlobalLogic::parseIpv6(const char* text, uint8_t out[16])
{
    if (!text || !out)
        return 0;
    const std::size_t length = std::strlen(text);
    const auto refuse = [text](const char* why) {
        qCDebug(lcTorvikTrace, "%s", qPrintable(QString::asprintf(why, text)));
        return 0;
    };

    // The length test must come first: it keeps text[length - 2] inside the string. A single colon
    // at either end is refused, while "::1" and "fe80::" pass.
    if (length < 3 || (text[0] == ':' && text[1] != ':') ||
        (text[length - 1] == ':' && text[length - 2] != ':'))
        return refuse("Invalid ipv6 addr[%s]!");
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != ':' && HexDigitValue(text[i]) < 0)
            return refuse("Invalid ipv6 addr[%s]!");
    }

    // Groups and the one "::"; three colons in a row count as a second "::".
    std::size_t doubleColon = std::string::npos;
    int groupLength = 0;
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] != ':') {
            if (++groupLength > kMaxGroupDigits)
                return refuse("Invalid ipv6 addr[%s], every 2Bytes not more than 4 chars!");
            continue;
        }
        groupLength = 0;
        if (i + 1 < length && text[i + 1] == ':') {
            if (doubleColon != std::string::npos)
                return refuse("Invalid ipv6 addr[%s],:: appears once!");
            doubleColon = i;
            // Steps over the second colon, so that the pair is not counted again on the next
            // round.
            ++i;
            if (i + 1 < length && text[i + 1] == ':')
                return refuse("Invalid ipv6 addr[%s],:: appears once!");
        }
    }

    const std::string all(text, length);
    std::vector<std::string> groups;
    if (doubleColon == std::string::npos) {
        SplitGroups(all, &groups);
        // Every group must be read: a ninth group is no address either.
        if (groups.size() != std::size_t(kGroups))
            return refuse("Invalid ipv6 addr [%s] format!");
    } else {
        std::vector<std::string> before;
        std::vector<std::string> after;
        SplitGroups(all.substr(0, doubleColon), &before);
        SplitGroups(all.substr(doubleColon + 2), &after);
        // "::" stands for at least one group.
        if (before.size() + after.size() >= std::size_t(kGroups))
            return refuse("Invalid ipv6 addr [%s] format!");
        groups = before;
        // Zero groups fill the gap up to eight: "fe80::1:2" has one group before and two after, so
        // five are inserted.
        groups.insert(groups.end(), kGroups - before.size() - after.size(), std::string("0"));
        groups.insert(groups.end(), after.begin(), after.end());
        // Starts with the seven colons and adds the digits: "fe80::1" expands to 4 + 6 + 1 digits,
        // 18 characters in all.
        std::size_t expanded = groups.size() - 1;
        for (const std::string& g : groups)
            expanded += g.size();
        if (expanded > kExpandedCapacity)
            return refuse("Invalid ipv6 addr [%s] format!");
    }

    // Filled locally and copied at the end, so a refusal halfway leaves out as it was.
    uint8_t bytes[16];
    for (int i = 0; i < kGroups; ++i) {
        const std::string& g = groups[std::size_t(i)];
        if (g.empty())
            return refuse("Invalid ipv6 addr [%s] format!");
        unsigned value = 0;
        // At most four digits reach this loop, so value stays within 0xffff. The high byte goes
        // first: "2001" is stored as 0x20, 0x01.
        for (char c : g)
            value = value * 16 + unsigned(HexDigitValue(c));
        bytes[2 * i] = uint8_t(value >> 8);
        bytes[2 * i + 1] = uint8_t(value & 0xff);
    }
    std::memcpy(out, bytes, sizeof bytes);
    return 1;
}

// out needs room for 33 characters, the 32 digits and the closing zero. A null text is refused by
// parseIpv6.
int CGlobalLogic::ipv6ToHex(char* out, const char* text)
{
    if (!out)
        return 0;
    uint8_t bytes[16];
    if (!parseIpv6(text, bytes))
        return 0;
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0x0f];
    }
    out[32] = '\0';
    return 1;
}

// Counts the leading bits two hex strings share, four per character, up to the end of the shorter
// one. The digits must be lowercase, as ipv6ToHex writes them, since other characters count as 0.
int CGlobalLogic::ipv6PrefixLength(const char* a, const char* b)
{
    if (!a || !b)
        return 0;
    static const char digits[] = "0123456789abcdef";
    const auto value = [](char c) {
        const char* p = c ? std::strchr(digits, c) : nullptr;
        return p ? int(p - digits) : 0;
    };
    const std::size_t compared = std::min(std::strlen(a), std::strlen(b));
    for (std::size_t i = 0; i < compared; ++i) {
        if (a[i] == b[i])
            continue;
        // The exclusive or has a 1 where the bits differ, so its leading zeros are the bits that
        // agree. For "fe8" and "fea", 8 ^ a is 0010: two bits agree, and the result is 8 + 2 = 10.
        const int differ = value(a[i]) ^ value(b[i]);
        int agree = 0;
        for (int bit = 3; bit >= 0 && !(differ & (1 << bit)); --bit)
            ++agree;
        // Two different characters that both count as 0 would agree in four bits; the cap keeps a
        // mismatch from passing as a full digit.
        return int(4 * i) + std::min(agree, 3);
    }
    return int(4 * compared);
}
