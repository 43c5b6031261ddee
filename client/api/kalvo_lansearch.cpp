// LAN search over the device adapters and the address change without login.
#include <QDebug>
#include <QNetworkInterface>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "clogicmdl.h"
#include "csessionstate.h"
#include "fixedtext.h"
#include "isocketinterface.h"
#include "kalvo_client.h"
#include "librarystate.h"
#include "tracelog.h"

// These records cross the exported C interface, so callers rely on their size and offsets. The
// build stops here if a member is added, resized or moved.
static_assert(sizeof(Kalvo_LanDeviceInfo) == 424, "LAN answer is 424 bytes");
static_assert(offsetof(Kalvo_LanDeviceInfo, IP) == 64 && offsetof(Kalvo_LanDeviceInfo, SerialNo) == 112 &&
                  offsetof(Kalvo_LanDeviceInfo, Mac) == 176 && offsetof(Kalvo_LanDeviceInfo, TcpPort) == 208 &&
                  offsetof(Kalvo_LanDeviceInfo, UseHsDownload) == 240 && offsetof(Kalvo_LanDeviceInfo, Kind) == 244 &&
                  offsetof(Kalvo_LanDeviceInfo, Reserved256) == 256 &&
                  offsetof(Kalvo_LanDeviceInfo, Reserved416) == 416,
              "LAN answer layout");
// The parts add up without gaps: 424 for the LAN answer, 64 each for user and password, 32 for the
// local MAC and 4 for the flag make 588.
static_assert(sizeof(Kalvo_LanDeviceModifyInfo) == 588, "address change record is 588 bytes");
static_assert(offsetof(Kalvo_LanDeviceModifyInfo, UserName) == 424 &&
                  offsetof(Kalvo_LanDeviceModifyInfo, Password) == 488 &&
                  offsetof(Kalvo_LanDeviceModifyInfo, LocalMac) == 552 &&
                  offsetof(Kalvo_LanDeviceModifyInfo, Flag) == 584,
              "address change record layout");

namespace {

constexpr int kMacTextLength = 17;  // "aa:bb:cc:dd:ee:ff"

// Builds the id string under which the device list knows an answer. Which fields go into the two
// halves depends on the kind: serial and MAC, the serial twice, or the MAC twice. Other kinds have
// no key and give an empty result.
QByteArray AnswerKey(const Kalvo_LanDeviceInfo& d)
{
    const QByteArray serial = fixedtext::Bytes(d.SerialNo, sizeof d.SerialNo);
    const QByteArray mac = fixedtext::Bytes(d.Mac, sizeof d.Mac);
    switch (d.Kind) {
    case kVendorOwn: return serial + '_' + mac;
    case kVendorOnvif: case 5: return serial + '_' + serial;
    case kVendorDahua: return mac + '_' + mac;
    default: return {};
    }
}

// Credentials fill their whole field and need no terminator.
void CopyCredential(char (&field)[64], const char* text)
{
    fixedtext::PutWhole(field, sizeof field, fixedtext::Bytes(text, sizeof field));
}

// The devices check the sender against this; loopback has no hardware address.
QByteArray LocalMac()
{
    // The first interface that is up, is not loopback and has a hardware address wins; with
    // several network cards the order reported by Qt decides.
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        const QByteArray mac = nic.hardwareAddress().toLatin1();
        // At most 31 characters, because the caller copies the text into the 32 bytes of LocalMac
        // and the last one must stay zero.
        if (!mac.isEmpty())
            return mac.left(31);
    }
    return {};
}

// One adapter's search into scratch[n...], at most room records; returns how many it wrote.
int32_t SearchWith(ISocketInterFace* adapter, bool second, Kalvo_LanDeviceInfo* at, int32_t room, int32_t timeMs,
                   int32_t mode)
{
    // Room is 0 when the caller's capacity is too small to be divided: with a capacity of 5,
    // capacity / 6 is 0 and that adapter is not asked.
    if (!adapter || room <= 0)
        return 0;
    int32_t found = room;
    const bool ok = second ? adapter->SearchDeviceV2(at, room, &found, timeMs, mode)
                           : adapter->SearchDevice(at, room, &found, timeMs);
    // The clamp keeps the count within the space handed out: a reported 14 with room for 10 counts
    // as 10, so the caller never steps beyond scratch.
    return ok ? std::clamp(found, 0, room) : 0;
}

}  // namespace

extern "C" {

// The result is 0 whether or not anything was found; the number of records written is in *count,
// which holds the capacity of results on entry.
KALVO_API int32_t Kalvo_Client_SearchDevice(Kalvo_LanDeviceInfo* results, int32_t* count, uint8_t includeKnown,
                                            int32_t timeoutMs, int32_t ownOnly)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!results || !count)
        return 0;
    // A negative count becomes 0, since converting it to size_t would ask for an enormous buffer.
    const int32_t capacity = std::max(*count, 0);
    std::vector<Kalvo_LanDeviceInfo> scratch(static_cast<size_t>(capacity));
    const int32_t kinds = ownOnly ? 1 : 3;
    // With 6000 ms the own search gets 3000 and the two others 1000 each. With ownOnly set, the
    // own search gets the full 6000 and share is not used.
    const int32_t share = (timeoutMs / kinds) / 2;

    // Room is split so that the searches can write one after another: with a capacity of 60 the
    // own search may fill 30 and the others 10 each, so data() + n always stays inside scratch.
    int32_t n = SearchWith(GetSocketInterFace(0, kVendorOwn), true, scratch.data(), ownOnly ? capacity : capacity / 2,
                           kinds == 1 ? timeoutMs : timeoutMs / 2, ownOnly ? 1 : 0);
    if (n > 0)
        qCDebug(lcKalvoTrace) << "SearchDevice_V2 succeed, device count = " << n;
    if (!ownOnly) {
        const int32_t m = SearchWith(GetSocketInterFace(0, kVendorOnvif), false, scratch.data() + n, capacity / 6,
                                     share, 0);
        if (m > 0) {
            qCDebug(lcKalvoTrace) << "Onvif Device count = " << m;
            // A device that also speaks the own protocol is kept as found by that search.
            for (int32_t i = 0; i < m; ++i) {
                Kalvo_LanDeviceInfo& d = scratch[size_t(n + i)];
                for (int32_t j = 0; j < n; ++j) {
                    if (std::strncmp(d.IP, scratch[size_t(j)].IP, sizeof d.IP) == 0) {
                        // Clearing both fields is what removes the duplicate: without MAC and
                        // serial the record gets no entry in byIdentity below.
                        std::memset(d.SerialNo, 0, sizeof d.SerialNo);
                        std::memset(d.Mac, 0, sizeof d.Mac);
                        qCDebug(lcKalvoTrace) << "Exist device:" << fixedtext::Bytes(d.IP, sizeof d.IP) << "i = " << i;
                        break;
                    }
                }
            }
            // Cleared records are counted as well, so the next search writes behind them and not
            // over them.
            n += m;
        }
        n += SearchWith(GetSocketInterFace(0, kVendorDahua), false, scratch.data() + n, capacity / 6, share, 0);
    }

    // Holds pointers into scratch, which must not grow or be reassigned from here on. A
    // full-length MAC is the key, otherwise the serial; an answer with neither is dropped.
    std::map<QByteArray, const Kalvo_LanDeviceInfo*> byIdentity;
    for (int32_t i = 0; i < n; ++i) {
        const Kalvo_LanDeviceInfo& d = scratch[size_t(i)];
        const QByteArray mac = fixedtext::Bytes(d.Mac, sizeof d.Mac);
        if (mac.size() == kMacTextLength) {
            auto it = byIdentity.find(mac);
            // When both protocols report the same MAC, the own record stays and the Dahua one is
            // skipped. In other cases the later answer replaces the earlier one.
            if (it != byIdentity.end() && it->second->Kind == kVendorOwn && d.Kind == kVendorDahua)
                continue;
            byIdentity[mac] = &d;
            continue;
        }
        const QByteArray serial = fixedtext::Bytes(d.SerialNo, sizeof d.SerialNo);
        if (!serial.isEmpty())
            byIdentity[serial] = &d;
    }
    // A multimap, because different devices may answer with the same IP and each must stay in the
    // result. The order is that of text, so an address ending in 10 comes before one ending in 9.
    std::multimap<QByteArray, const Kalvo_LanDeviceInfo*> byAddress;
    for (const auto& entry : byIdentity)
        byAddress.emplace(fixedtext::Bytes(entry.second->IP, sizeof entry.second->IP), entry.second);

    CClientContext* context = CClientContext::GetInstance();
    int32_t k = 0;
    for (const auto& entry : byAddress) {
        const Kalvo_LanDeviceInfo& d = *entry.second;
        const QByteArray key = AnswerKey(d);
        // Runs for each answer with a key, before the filter below, so stored devices follow an
        // address change even when the caller did not ask for known devices.
        if (!key.isEmpty())
            context->ApplyLanDeviceChange(key, d);
        // An answer without a key cannot be looked up and so counts as new. A nonzero includeKnown
        // skips the lookup altogether.
        if (k < capacity && (includeKnown || key.isEmpty() || !context->FindDeviceByIDString(QString::fromLatin1(key))))
            results[k++] = d;
    }
    *count = k;
    return 0;
}

KALVO_API int32_t Kalvo_Client_ModifyIPWithoutLogin(const char* key, const char* address, int32_t port,
                                                    const char* netmask, const char* gateway, const char* user,
                                                    const char* password)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!key)
        return 0;
    CClientContext* context = CClientContext::GetInstance();
    Kalvo_LanDeviceInfo found;
    const QByteArray keyText(key);
    // The device must be known from LAN answers; a result of 0 or below goes straight back to the
    // caller and no request is sent.
    const int lookup = CSessionState::GetInstance()->FindLanDevice(keyText, &found);
    if (lookup <= 0)
        return lookup;
    ISocketInterFace* adapter = GetSocketInterFace(0, kVendorOwn);
    if (!adapter)
        return 0;

    Kalvo_LanDeviceModifyInfo request{};
    // Starts from the complete answer found, so that only the address fields and port differ from
    // what the device reported.
    request.Device = found;
    if (!fixedtext::Put(request.Device.IP, sizeof request.Device.IP, address) ||
        !fixedtext::Put(request.Device.Mask, sizeof request.Device.Mask, netmask) ||
        !fixedtext::Put(request.Device.Gateway, sizeof request.Device.Gateway, gateway))
        return -1;
    request.Device.TcpPort = port;
    CopyCredential(request.UserName, user);
    CopyCredential(request.Password, password);
    const QByteArray localMac = LocalMac();
    // LocalMac returns at most 31 bytes and request was zeroed, so the text stays terminated; with
    // no suitable interface nothing is copied.
    std::memcpy(request.LocalMac, localMac.constData(), size_t(localMac.size()));
    request.Flag = 1;

    const int32_t result = adapter->ModifyDeviceIP(&request);
    std::memset(request.Password, 0, sizeof request.Password);
    if (result > 0) {
        // The device now listens on the new port too, so the stored device must follow it.
        Kalvo_LanDeviceInfo changed = request.Device;
        // The stored device is looked up under the caller's key, while the new address, mask,
        // gateway and port come from the request just accepted.
        context->ApplyLanDeviceChange(keyText, changed, true);
    }
    return result;
}

// Any nonzero flag switches the setting on. The result is 1 in both directions and does not tell
// the previous state.
KALVO_API int32_t Kalvo_Client_EnableAutoModDeviceIP(int32_t flag)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    CCallbackCenter::GetInstance()->GetLogicMdl()->EnableAutoModDeviceIP(flag != 0);
    return 1;
}

}  // extern "C"
