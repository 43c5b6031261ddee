// PTZ presets, tours and movements, with the library's PTZ caches.
#include <array>
#include <cstring>

#include "cconfiguremdl.h"
#include "csessionstate.h"
#include "isocketinterface.h"
#include "messagenames.h"

namespace {

// Words of the PTZ requests beside device and channel.
enum : int { kCommand = 5, kTour = 6, kSpeed = 6, kTourPreset = 7, kValue = 11, kStop = 12 };
// The notification is a message of its own, so its words 6 and 12 can hold the result although a
// request uses the same numbers for the tour or speed and for the stop flag.
constexpr int kNotify25Result = 6;
constexpr int kNotify25Told = 12;

// Every preset and tour cache call here takes its key from this function, so a preset added by one
// request is found by the tour requests of the same device and channel.
QByteArray KeyOf(const ModuleMessage& m)
{
    return CSessionState::ChannelKey(m.w[msgword::kDevice], m.w[msgword::kChannel]);
}

// 0 carried out, -1 refused, kResultNotSupported when the device's maker has no such command,
// KALVO_ERR_TIMEOUT when the device kept its link but did not answer.
int32_t Control(ISocketInterFace* adapter, const Kalvo_DeviceInfo& device, const ModuleMessage& m,
                const PTZParams& params, int32_t recordSize)
{
    // Asked before anything is sent, so that a command the adapter lacks is told apart from one
    // the device refused.
    if (!adapter->OffersPtzCommand(m.w[kCommand]))
        return kResultNotSupported;
    // The adapters do not read the last three values; they carry the record's size, not the record.
    if (adapter->PTZControl(device.LoginHandle, m.w[kCommand], m.w[msgword::kChannel], &params, 0, recordSize,
                            recordSize ? 1 : 0))
        return 0;
    // Asked only after a failed call, to separate a silent device from a refusal.
    return adapter->PtzUnanswered() ? KALVO_ERR_TIMEOUT : -1;
}

}  // namespace

// Notification 25: the outcome of a PTZ command, also in word 12, which the callback carries.
void CConfigureMdl::NotifyPtz(const ModuleMessage& request, int32_t result)
{
    ModuleMessage m = Notification(msgcode::kPtzDone);
    m.w[msgword::kDevice] = request.w[msgword::kDevice];
    m.w[msgword::kChannel] = request.w[msgword::kChannel];
    m.w[kCommand] = request.w[kCommand];
    m.w[kNotify25Result] = result;
    m.w[kNotify25Told] = result;
    SendModuleMessage(m);
}

// A command the device's maker cannot carry, or one its device did not answer, is told
// once per press: not its release.
bool CConfigureMdl::Refused(const ModuleMessage& request, int32_t result)
{
    // Example: an unsupported lens command with word 12 at 0 sends notification 25, its release
    // with word 12 at 1 does not. A plain refusal, -1, is not told here either way.
    if ((result == kResultNotSupported || result == KALVO_ERR_TIMEOUT) && request.w[kStop] == 0)
        NotifyPtz(request, result);
    // Any non-zero result counts as refused, told or not. The callers then return -1, which
    // RunRequest turns into the answer.
    return result != 0;
}

namespace {

// Byte 0 is the channel and byte 1 the preset number; the other bytes stay zero. Both values are
// cut to a byte, so an entry tells presets 0 to 255 apart.
CSessionState::PresetEntry PresetEntryOf(const ModuleMessage& m)
{
    CSessionState::PresetEntry entry{};
    entry[0] = uint8_t(m.w[msgword::kChannel]);
    entry[1] = uint8_t(m.w[kValue]);
    return entry;
}

}  // namespace

std::span<const CConfigureMdl::HandlerEntry> CConfigureMdl::PtzHandlers()
{
    // Static because the returned span only points at the table, which must outlive this call.
    static const HandlerEntry handlers[] = {
        {msgcode::kPtzSetPreset, &CConfigureMdl::OnSetPreset},
        {msgcode::kPtzDeletePreset, &CConfigureMdl::OnDeletePreset},
        {msgcode::kPtzGotoPreset, &CConfigureMdl::OnGotoPreset},
        {msgcode::kPtzAddTourPreset, &CConfigureMdl::OnAddTourPreset},
        {msgcode::kPtzRemoveTourPreset, &CConfigureMdl::OnRemoveTourPreset},
        {msgcode::kPtzClearTour, &CConfigureMdl::OnClearTour},
        {msgcode::kPtzMove, &CConfigureMdl::OnMove},
        {msgcode::kPtzLens, &CConfigureMdl::OnLens},
        {msgcode::kPtzTour, &CConfigureMdl::OnTour},
    };
    return handlers;
}

// Shared path of the three preset requests. A failure returns -1 and leaves the answer to
// RunRequest; a success answers here and returns 0. Keep the two apart, or a request is answered
// twice or not at all.
int CConfigureMdl::PresetCommand(ModuleMessage& message, PresetCache change)
{
    DeviceLink link;
    if (!LinkOf(message, link))
        return -1;
    const PTZParams params{message.w[kValue], 2, 3, 0};
    if (Refused(message, Control(link.adapter, link.device, message, params, CSessionState::kPresetEntrySize)))
        return -1;
    // The cache is touched only from here on, after the device carried the command out, so a
    // refused command leaves it as it was.
    const CSessionState::PresetEntry entry = PresetEntryOf(message);
    CSessionState* state = CSessionState::GetInstance();
    const QByteArray key = KeyOf(message);
    if (change == PresetCache::Add) {
        state->AddPtzPreset(key, entry.data());
    } else if (change == PresetCache::Drop) {
        // A deleted preset also leaves the channel's tours, which would otherwise go on listing
        // it.
        state->RemovePtzPreset(key, entry.data());
        state->RemovePresetFromAllTours(key, entry.data());
    }
    // Answered after the cache change, so whoever gets the answer finds the cache up to date.
    Answer(message, 0);
    return 0;
}

int CConfigureMdl::OnSetPreset(ModuleMessage& message)
{
    return PresetCommand(message, PresetCache::Add);
}

int CConfigureMdl::OnDeletePreset(ModuleMessage& message)
{
    return PresetCommand(message, PresetCache::Drop);
}

// Going to a preset moves the camera; the preset stays where it is.
int CConfigureMdl::OnGotoPreset(ModuleMessage& message)
{
    return PresetCommand(message, PresetCache::Keep);
}

int CConfigureMdl::TourPresetCommand(ModuleMessage& message, bool add)
{
    DeviceLink link;
    if (!LinkOf(message, link))
        return -1;
    // The third value is the request's word 11 when a preset is added and a fixed 3 when one is
    // removed.
    const PTZParams params{message.w[kTour], message.w[kTourPreset], add ? message.w[kValue] : 3, 0};
    const QByteArray key = KeyOf(message);
    // The cache's record: the tour number in byte 0, then a preset entry from byte 1 on.
    // kTourRequestSize must leave room for a whole entry behind the first byte.
    std::array<uint8_t, CSessionState::kTourRequestSize> record{};
    record[0] = uint8_t(message.w[kTour]);
    // An uncached preset is known by its number only, which goes to byte 2, where byte 1 of an
    // entry lands. Tour 3 with uncached preset 7 gives the bytes 3, 0, 7 and zeros.
    if (const auto cached = CSessionState::GetInstance()->FindPtzPreset(key, message.w[kTourPreset]))
        std::memcpy(record.data() + 1, cached->data(), cached->size());
    else
        record[2] = uint8_t(message.w[kTourPreset]);
    if (Refused(message, Control(link.adapter, link.device, message, params, CSessionState::kTourRequestSize)))
        return -1;
    if (add)
        CSessionState::GetInstance()->AddPresetToPtzTour(key, record.data());
    else
        CSessionState::GetInstance()->RemovePresetFromPtzTour(key, record.data(), -1);
    Answer(message, 0);
    return 0;
}

int CConfigureMdl::OnAddTourPreset(ModuleMessage& message)
{
    return TourPresetCommand(message, true);
}

int CConfigureMdl::OnRemoveTourPreset(ModuleMessage& message)
{
    return TourPresetCommand(message, false);
}

int CConfigureMdl::OnClearTour(ModuleMessage& message)
{
    DeviceLink link;
    if (!LinkOf(message, link))
        return -1;
    const PTZParams params{message.w[kTour], 2, 3, 0};
    // The device's record: 16-bit channel, 16-bit tour.
    constexpr int32_t kClearRecordSize = 4;
    if (Refused(message, Control(link.adapter, link.device, message, params, kClearRecordSize)))
        return -1;
    CSessionState::GetInstance()->ClearPtzTour(KeyOf(message), message.w[kTour]);
    Answer(message, 0);
    return 0;
}

// Does not go through Refused: each start is notified below with its result, and Refused would
// tell an unsupported or unanswered one a second time.
int CConfigureMdl::OnMove(ModuleMessage& message)
{
    DeviceLink link;
    const bool stop = message.w[kStop] != 0;
    const PTZParams params{message.w[kSpeed], message.w[kSpeed], 0, uint8_t(stop ? 1 : 0)};
    // A device without a link gives -1 here instead of an early return, so that its movement start
    // is still notified.
    const int32_t result = LinkOf(message, link) ? Control(link.adapter, link.device, message, params, 0) : -1;
    // Every movement start is logged, whether the device took it or not.
    if (!stop)
        NotifyPtz(message, result);
    if (result != 0)
        return -1;
    Answer(message, 0);
    return 0;
}

int CConfigureMdl::OnLens(ModuleMessage& message)
{
    DeviceLink link;
    if (!LinkOf(message, link))
        return -1;
    const PTZParams params{0, message.w[kSpeed], 0, uint8_t(message.w[kStop] != 0 ? 1 : 0)};
    if (Refused(message, Control(link.adapter, link.device, message, params, 0)))
        return -1;
    Answer(message, 0);
    return 0;
}

int CConfigureMdl::OnTour(ModuleMessage& message)
{
    CSessionState* state = CSessionState::GetInstance();
    const int32_t deviceId = message.w[msgword::kDevice];
    // Only an offline device is logged in first; in any other link state LinkOf decides.
    if (state->GetDeviceLinkState(deviceId) == CSessionState::kLinkOffline) {
        ParkForLogin(message);
        // No answer yet: when the login answer comes, RunParked either answers -1 or runs this
        // handler again from the top.
        return 0;
    }
    DeviceLink link;
    if (!LinkOf(message, link))
        return -1;
    const PTZParams params{message.w[kTour], 1, 3, 0};
    if (Refused(message, Control(link.adapter, link.device, message, params, 0)))
        return -1;
    const QByteArray key = KeyOf(message);
    // Read, change one, write back: only the third value becomes the device id, and the other
    // three keep what the cache held for this channel.
    int32_t values[4] = {};
    state->GetPtzTourState(key, values);
    values[2] = deviceId;
    state->SetPtzTourState(key, values);
    Answer(message, 0);
    return 0;
}
