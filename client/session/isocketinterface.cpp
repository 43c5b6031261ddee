/*
 * Holds the base adapter's answers for operations it does not carry out itself, and translates
 * error codes of three vendors into one common set. TranslateDeviceError picks the table by
 * vendor. In that set 1 stands for success, negative values for known errors and 0 for a code
 * without a translation.
 */
#include "isocketinterface.h"

#include <QDebug>

#include "tracelog.h"

ISocketInterFace::~ISocketInterFace() = default;

int32_t ISocketInterFace::DownLoadByTime(int32_t, int32_t, int32_t, int32_t, char*, const char*, PositionCallback,
                                         int32_t, intptr_t)
{
    return -1;
}

// Unlike the refusals around it, this accepts every command.
bool ISocketInterFace::OffersPtzCommand(int32_t) const { return true; }
bool ISocketInterFace::PtzUnanswered() const { return false; }
bool ISocketInterFace::FastPlayBack(int32_t, int32_t, int32_t) { return false; }
bool ISocketInterFace::SlowPlayBack(int32_t, int32_t, int32_t) { return false; }
bool ISocketInterFace::SearchDeviceV2(Kalvo_LanDeviceInfo*, int32_t, int32_t*, int32_t, int32_t) { return false; }
// Returns without writing the two counts, so a caller must not read them after false.
bool ISocketInterFace::DownloadBytes(int32_t, int64_t&, int64_t&) { return false; }

namespace {

// Any code from 0 up counts as success; an unlisted negative one is logged and becomes 0.
int32_t TranslateOwn(int32_t code)
{
    if (code >= 0)
        return 1;
    switch (code) {
    case -10000: return -25;
    case -10001: return -11;
    case -10002: return -1;
    case -10005: return -4;
    case -10007: return -2;
    case -11000: case -11001: return -25;
    case -11200: case -11202: return -10;
    case -11201: return -21;
    case -11300: return -15;
    case -11301: case -11314: case -11315: return -7;
    case -11302: return -8;
    case -11303: return -27;
    case -11304: return -28;
    case -11307: return -3;
    case -11400: case -11401: return -100;
    case -11404: return -40;
    case -11405: return -41;
    case -11613: return -4;
    case -11700: return -42;
    default:
        qCDebug(lcKalvoTrace, "sdk untreased error = %d\n", code);
        return 0;
    }
}

// Has no success case: code 0 falls to the default and gives 0, where the other two tables give 1.
int32_t TranslateHik(int32_t code)
{
    switch (code) {
    case 1: return -7;
    case 2: return -15;
    case 3: return -11;
    case 7: return -5;
    case 14: return -4;
    case 17: return -1;
    case 47: return -8;
    default: return 0;
    }
}

int32_t TranslateDahua(int32_t code)
{
    if (code == 0)
        return 1;
    // Errors carry the top bit, and the switch sees the number without it: 0x80000007 becomes 7
    // and gives -1. A nonzero code without that bit gives 0.
    const uint32_t value = uint32_t(code);
    if (!(value & 0x80000000u))
        return 0;
    switch (value & 0x7fffffffu) {
    case 1: return 1;
    case 3: case 79: return -25;
    case 4: case 7: return -1;
    case 5: return -10;
    case 8: case 29: return -11;
    case 25: case 148: case 379: return -15;
    case 100: case 150: case 151: return -7;
    case 101: case 147: return -8;
    case 104: return -27;
    case 105: return -28;
    case 107: case 108: return -3;
    default: return 0;
    }
}
}  // namespace

int32_t TranslateDeviceError(int32_t code, int32_t vendor)
{
    switch (vendor) {
    case kVendorOwn: return TranslateOwn(code);
    case kVendorHik: return TranslateHik(code);
    case kVendorDahua: return TranslateDahua(code);
    // An unknown vendor looks the same to the caller as an unknown code.
    default: return 0;
    }
}
