// The configuration module's record, channel-name, upgrade, fish-eye, instance and
// device-log requests.
#include "cconfiguremdl.h"

#include <QDebug>

#include <cstring>
#include <memory>
#include <optional>

#include "cdeviceinfomanager.h"
#include "configrecords.h"
#include "deviceconfigtypes.h"
#include "dusker.h"
#include "isocketinterface.h"
#include "messagenames.h"
#include "tracelog.h"

namespace {

constexpr int32_t kNoAdapterVendor = 7;
// Sent in place of the requested kind when the device is not in the list. The other early failures
// carry the request's own kind.
constexpr int32_t kUnknownUpgradeKind = 100;
constexpr int32_t kFishEyeRecordSize = 64;

// Local and batch upgrades start with the same library call, cloud upgrades with another; a kind
// outside these three is refused after the login.
enum UpgradeKind : int32_t { kUpgradeLocal = 0, kUpgradeCloud = 1, kUpgradeBatch = 2 };

// Takes the same route as CConfigureMdl::Notification and fills in the device as well; the caller
// adds the words of its code.
ModuleMessage DeviceNotification(int32_t code, int32_t deviceId)
{
    ModuleMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindNotify;
    m.w[msgword::kDevice] = deviceId;
    m.w[ModuleMessage::kSenderWord] = kModuleRouter;
    m.w[ModuleMessage::kTargetWord] = kModuleUpper;
    return m;
}

// The device's record as the list holds it now; none for a device that is gone.
std::optional<Kalvo_DeviceInfo> CopiedDevice(int32_t deviceId)
{
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device))
        return std::nullopt;
    return device;
}

// A device of another maker has no record of ours: its adapter answers a record request,
// and its refusal is the library's not-supported result, not an unknown failure.
template <typename Ask>
std::optional<int32_t> OtherMakersAnswer(const std::optional<Kalvo_DeviceInfo>& known, Ask ask)
{
    // An empty result has two meanings: the device is gone, or it is one of ours. A caller must
    // therefore test the device itself before it takes empty to mean ours.
    if (!known || known->Vendor == kVendorOwn)
        return std::nullopt;
    const Kalvo_DeviceInfo& device = *known;
    ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    // A maker without an adapter counts as not supported too. The next line turns that one result
    // into KALVO_ERR_UNSUPPORTED and passes every other one on unchanged.
    const int32_t result = adapter ? ask(*adapter, device) : kResultNotSupported;
    return result == kResultNotSupported ? int32_t(KALVO_ERR_UNSUPPORTED) : result;
}

// The device holding an upgrade login, copied under the list's lock.
bool DeviceByUpgradeLogin(int32_t loginId, Kalvo_DeviceInfo& out)
{
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    const std::optional<int32_t> id = devices->FindDeviceByUpgradeHandle(loginId);
    // The device may leave the list between the two calls; the copy then fails and the login
    // counts as unknown.
    return id && devices->CopyDevice(*id, &out);
}

// Changes the record in the list itself, since a CopyDevice copy would not be seen by
// FindDeviceByUpgradeHandle. The reference taken by AcquireDevice is given back by Release; a
// device that is gone is skipped.
void SetUpgradeHandle(int32_t deviceId, int32_t handle)
{
    CDeviceInfoManager* devices = CDeviceInfoManager::GetInstance();
    Kalvo_DeviceInfo* record = devices->AcquireDevice(deviceId);
    if (!record)
        return;
    devices->UpdateRecord(record, [handle](Kalvo_DeviceInfo& r) { r.UpgradeHandle = handle; });
    record->Release();
}

// The upgrade's own login ends with the upgrade, whichever way it ends.
void EndUpgradeLogin(int32_t deviceId, int32_t loginId)
{
    // Cleared before the logout, so that a progress call arriving late finds no device for this
    // login and returns early.
    SetUpgradeHandle(deviceId, 0);
    Dusker_Logout(loginId);
}

}  // namespace

// Returns 0 for every code, so RunRequest adds no answer; a handler that wants the request
// answered must call Answer itself.
int CConfigureMdl::OnConfigRequest(ModuleMessage& m)
{
    switch (m.Code()) {
    case msgcode::kReadConfig: case msgcode::kReadBitRates: case msgcode::kReadBitRatesByFrame:
        HandleGet(m);
        break;
    case msgcode::kSaveConfig:
        HandleSave(m);
        break;
    case msgcode::kReadChannelNames:
        HandleChannelNames(m);
        break;
    case msgcode::kUpgrade:
        HandleUpgrade(m);
        break;
    case msgcode::kSetFishEye:
        HandleFishEye(m);
        break;
    case msgcode::kDropConfigSession:
        // Runs on the device's strand, so no other queued request of this device is using the
        // instance or the pager meanwhile. The next log request starts with an empty pager.
        m_instances.Release(m.w[msgword::kDevice]);
        ForgetLogPager(m.w[msgword::kDevice]);
        break;
    case msgcode::kDeviceLog: {
        // The shared pointer from LogPagerOf lives until the call returns, so a ForgetLogPager on
        // another thread cannot free the pager in the middle of it. The pager sends its own
        // notifications through the lambda and says whether an answer is due.
        const CDeviceLogPager::Outcome outcome =
            LogPagerOf(m.w[msgword::kDevice])->OnRequest(m, [this](ModuleMessage& n) { SendModuleMessage(n); });
        if (outcome.answer)
            Answer(m, outcome.result);
        break;
    }
    default:
        break;
    }
    return 0;  // answered above where the request is answered at all
}

int32_t CConfigureMdl::OnGetConfig(int32_t deviceId, int32_t channel, int32_t type, void* buffer, int32_t size,
                                   int32_t extra)
{
    if (!buffer)
        return -1;
    // Held for the whole call, so the instance stays alive even if the table lets go of it
    // meanwhile.
    const std::shared_ptr<CQuorrelInstance> instance = m_instances.Fetch(deviceId);
    return configrecords::GetByType(instance.get(), {deviceId, channel, type, buffer, size, extra}).result;
}

// Does not look at the maker: HandleSave comes here only for a device of ours, after
// OtherMakersAnswer has taken the others.
int32_t CConfigureMdl::OnSetConfig(int32_t deviceId, int32_t channel, int32_t type, const void* buffer, int32_t size)
{
    if (!buffer)
        return -1;
    const std::shared_ptr<CQuorrelInstance> instance = m_instances.Fetch(deviceId);
    return configrecords::SaveByType(instance.get(), deviceId, channel, type, buffer, size);
}

// Reads a record and reports it by notification: the outcome goes out first, then the answer. The
// three read codes share this path and differ in the type they read and the notifications they
// send.
void CConfigureMdl::HandleGet(const ModuleMessage& m)
{
    // A bit-rate query's copy of the caller's record is ours from here on.
    const std::unique_ptr<char[]> copy(m.PointerAs<char>(config::kRecordCopy));
    // Without a buffer there is nothing to hand back, so neither a notification nor an answer is
    // sent; the copy above is still freed on return.
    void* buffer = m.PointerAs<void>(config::kBuffer);
    if (!buffer)
        return;
    const int32_t deviceId = m.w[msgword::kDevice];
    const int32_t channel = m.w[msgword::kChannel];
    // The two bit-rate codes fix the type themselves; only a plain read takes it from the request.
    int32_t type = m.w[config::kType];
    if (m.Code() == msgcode::kReadBitRates)
        type = DeviceConfig::kBitRate;
    else if (m.Code() == msgcode::kReadBitRatesByFrame)
        type = DeviceConfig::kBitRateByFrame;

    configrecords::GetOutcome out;
    const std::optional<Kalvo_DeviceInfo> device = CopiedDevice(deviceId);
    const std::optional<int32_t> otherMaker = OtherMakersAnswer(device, [&](ISocketInterFace& a, const Kalvo_DeviceInfo& d) {
        int32_t returned = 0;
        return a.GetDeviceConfig(d.LoginHandle, 0, type, channel, buffer, m.w[config::kSize], &returned, false);
    });
    if (!device) {
        // The caller's buffer still goes back with the callback.
        out.result = KALVO_ERR_NO_DEVICE;
    } else if (otherMaker) {
        out.result = *otherMaker;
    } else {
        const std::shared_ptr<CQuorrelInstance> instance = m_instances.Fetch(deviceId);
        configrecords::GetRequest request{deviceId, channel, type, buffer, m.w[config::kSize], m.w[config::kExtra]};
        request.stream = m.w[config::kStream];
        request.input = m.PointerAs<const void>(config::kInput);
        // With a copy the library works on that and not on the caller's record. The input word
        // then only tells whether there is an input; its text travels inside the request, so no
        // pointer of the caller is followed for it.
        if (copy) {
            request.buffer = copy.get();
            request.input = m.w[config::kInput] != 0 ? static_cast<const void*>(m.Text(config::kList)) : nullptr;
        }
        out = configrecords::GetByType(instance.get(), request);
    }

    // Hands back the caller's own buffer pointer, never the copy, which is freed when this handler
    // returns.
    auto read = [&] {
        ModuleMessage n = DeviceNotification(msgcode::kConfigRead, deviceId);
        n.w[msgword::kChannel] = channel;
        n.w[config::kType] = type;
        // A LAN search's answer says which search it was: its size follows from that.
        n.w[config::kSize] = type == DeviceConfig::kRemoteDeviceList ? m.w[config::kExtra] : m.w[config::kSize];
        n.w[config::kReadResult] = out.result;
        n.SetPointer(config::kBuffer, buffer);
        SendModuleMessage(n);
    };
    // The words beside the list depend on the code: kBitRateValues names type and stream, the
    // other code stream and result. The whole fixed-size array is sent, not just its used part.
    auto list = [&](int32_t code, int index, int32_t stream) {
        ModuleMessage n = DeviceNotification(code, deviceId);
        n.w[msgword::kChannel] = channel;
        n.SetPayload(config::kList, out.list[index].data(), sizeof out.list[index]);
        if (code == msgcode::kBitRateValues) {
            n.w[config::kType] = DeviceConfig::kEncode;
            n.w[config::kStream] = stream;
        } else {
            n.w[config::kListStream] = stream;
            n.w[config::kListResult] = out.result;
        }
        SendModuleMessage(n);
    };
    // A bit-rate read sends its list alone, a read by frame the list and then the record, any
    // other type the record. An encoder read that brought two lists adds both, as streams 0 and 1.
    if (type == DeviceConfig::kBitRate) {
        list(msgcode::kEncoderBitRates, 0, m.w[config::kStream]);
    } else if (type == DeviceConfig::kBitRateByFrame) {
        list(msgcode::kEncoderBitRates, 0, m.w[config::kStream]);
        read();
    } else {
        read();
        if (type == DeviceConfig::kEncode && out.lists == 2) {
            list(msgcode::kBitRateValues, 0, 0);
            list(msgcode::kBitRateValues, 1, 1);
        }
    }
    // 0 even when the read failed, because the notification has already carried the result.
    Answer(m, 0);
}

void CConfigureMdl::HandleSave(const ModuleMessage& m)
{
    const void* buffer = m.PointerAs<const void>(config::kBuffer);
    if (!buffer)
        return;
    const int32_t deviceId = m.w[msgword::kDevice];
    const std::optional<Kalvo_DeviceInfo> device = CopiedDevice(deviceId);
    const std::optional<int32_t> otherMaker = OtherMakersAnswer(device, [&](ISocketInterFace& a, const Kalvo_DeviceInfo& d) {
        return a.SetDeviceConfig(d.LoginHandle, 0, m.w[config::kType], m.w[msgword::kChannel], buffer,
                                 m.w[config::kSize], false);
    });
    // The device is tested first because otherMaker is empty for a missing device too; in the
    // other order such a save would go on to OnSetConfig.
    const int32_t result = !device                ? int32_t(KALVO_ERR_NO_DEVICE)
                           : otherMaker          ? *otherMaker
                                                 : OnSetConfig(deviceId, m.w[msgword::kChannel], m.w[config::kType],
                                                               buffer, m.w[config::kSize]);
    ModuleMessage n = DeviceNotification(msgcode::kConfigSaved, deviceId);
    n.w[msgword::kChannel] = m.w[msgword::kChannel];
    n.w[config::kType] = m.w[config::kType];
    n.w[config::kSaveResult] = result;
    SendModuleMessage(n);
    // Tells only that the request was dealt with; whether the save worked is in the notification
    // before it.
    Answer(m, 0);
}

void CConfigureMdl::HandleChannelNames(const ModuleMessage& m)
{
    char* buffer = m.PointerAs<char>(config::kBuffer);
    if (!buffer)
        return;
    const int32_t deviceId = m.w[msgword::kDevice];
    // Stands unless the device is found, so a device that is gone reports this result.
    int32_t result = KALVO_ERR_NO_DEVICE;
    Kalvo_DeviceInfo device;
    if (CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device)) {
        const std::shared_ptr<CQuorrelInstance> instance = m_instances.Fetch(deviceId);
        // Vendor 7 is refused here without asking the instance for names.
        result = device.Vendor == kNoAdapterVendor ? int32_t(KALVO_ERR_UNSUPPORTED) : instance->GetChannelName(buffer);
    }
    // Every request that brought a buffer gets it back, read or not.
    ModuleMessage n = DeviceNotification(msgcode::kChannelNamesRead, deviceId);
    n.w[config::kNamesResult] = result;
    n.SetPointer(config::kBuffer, buffer);
    SendModuleMessage(n);
    Answer(m, 0);
}

// Called on the device's strand by HandleUpgrade and on the library's thread by OnUpgradeProgress,
// so it must not touch state that belongs to the strand. HandleUpgrade passes -1 as the session,
// the progress callback the real one.
void CConfigureMdl::NotifyUpgrade(int32_t device, int32_t session, int32_t kind, int32_t progress, int32_t state,
                                  int32_t error)
{
    ModuleMessage n = DeviceNotification(msgcode::kUpgradeProgress, device);
    n.w[upgradeprogress::kHandle] = session;
    n.w[upgradeprogress::kMode] = kind;
    n.w[upgradeprogress::kProgress] = progress;
    n.w[upgradeprogress::kState] = state;
    n.w[upgradeprogress::kError] = error;
    SendModuleMessage(n);
}

// Starts the transfer and returns while it runs; OnUpgradeProgress does the rest. Every outcome
// goes out through NotifyUpgrade, and the request itself gets no answer.
void CConfigureMdl::HandleUpgrade(const ModuleMessage& m)
{
    const int32_t kind = m.w[upgrade::kMode];
    // Stored before the transfer starts, since the progress callback reads it from its first
    // report on.
    m_upgradeKind = kind;
    const int32_t deviceId = m.w[msgword::kDevice];
    // Copied by length into a byte array, which ends in a zero as the library's path argument
    // needs.
    const QByteArray path(m.Text(upgrade::kFile), qsizetype(m.TextLength(upgrade::kFile)));
    Kalvo_DeviceInfo device;
    if (!CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device)) {
        NotifyUpgrade(deviceId, -1, kUnknownUpgradeKind, 0, 0, 0);
        return;
    }
    // The upgrade logs in by itself below, but only for a device whose live session is up.
    if (device.LoginHandle <= 0) {
        NotifyUpgrade(deviceId, -1, kind, 0, 0, -1);
        return;
    }
    // A login of its own, so that the live session is not held up by the transfer.
    Dusker_DeviceInfo info;
    std::memset(&info, 0, sizeof info);
    int32_t error = 0;
    const Dusker_Handle login = Dusker_LoginEx(device.Address, uint16_t(device.Port), device.UserName, device.Password,
                                               &info, 1, &error);
    if (login <= 0) {
        NotifyUpgrade(deviceId, -1, kind, 0, 0, -1);
        return;
    }
    // Must come before the transfer starts: OnUpgradeProgress finds the device by this handle and
    // drops a report whose login it cannot find.
    SetUpgradeHandle(deviceId, login);
    Dusker_Handle session = 0;
    if (kind == kUpgradeLocal || kind == kUpgradeBatch)
        session = Dusker_Upgrade(login, path.constData(), 0, &CConfigureMdl::OnUpgradeProgress, this);
    else if (kind == kUpgradeCloud)
        session = Dusker_Upgrade_Cloud(login, path.constData(), 0, &CConfigureMdl::OnUpgradeProgress, this);
    else {
        // Read before EndUpgradeLogin, whose logout is a library call too and could replace the
        // error.
        const int32_t last = Dusker_GetLastError();
        EndUpgradeLogin(deviceId, login);
        NotifyUpgrade(deviceId, -1, kind, 0, 0, last);
        return;
    }
    // No transfer began, so no progress call will end the login; it has to be ended here.
    if (session < 1) {
        const int32_t last = Dusker_GetLastError();
        EndUpgradeLogin(deviceId, login);
        NotifyUpgrade(deviceId, -1, kind, 0, 0, last);
        return;
    }
    // From here on the login belongs to the progress callback, which logs out when the upgrade
    // closes. State 2 with error -1 tells that the transfer has started.
    NotifyUpgrade(deviceId, -1, kind, 0, 2, -1);
}

// Runs on the library's thread while the module's requests go on, so it works on a copy of the
// device and reads the kind from an atomic.
void CConfigureMdl::OnUpgradeProgress(int32_t loginId, int32_t session, int32_t total, int32_t sent, void* user)
{
    auto* self = static_cast<CConfigureMdl*>(user);
    Kalvo_DeviceInfo device;
    // Also stops reports that arrive after EndUpgradeLogin has cleared the handle, so a finished
    // upgrade is not closed twice.
    if (!self || loginId <= 0 || !DeviceByUpgradeLogin(loginId, device))
        return;
    const int32_t state = Dusker_GetUpgradeState(session);
    qCDebug(lcKalvoTrace, "Upgrade  nStatus:%d   lUpgradechannel:%d  nTotalSize:%d  nSendSize:%d", state, session, total, sent);
    // Map decides everything that follows: whether this call is worth a notification, what it says
    // and whether the upgrade is over.
    const upgradereport::Report r = upgradereport::Map(state, total, sent);
    if (!r.send)
        return;
    self->NotifyUpgrade(device.ID, session, self->m_upgradeKind.load(), r.progress, r.state, r.error);
    if (r.close) {
        // The upgrade handle is closed while its login still stands; the login goes last.
        Dusker_CloseUpgradeHandle(session);
        if (r.failed)
            qCDebug(lcKalvoTrace, "Upgrade Failed :%d", sent);
        EndUpgradeLogin(device.ID, loginId);
    }
}

// Changes one value of the camera's 64-byte record by reading the record, editing it and writing
// it back whole.
void CConfigureMdl::HandleFishEye(const ModuleMessage& m)
{
    const int32_t deviceId = m.w[msgword::kDevice];
    Kalvo_DeviceInfo device;
    ISocketInterFace* adapter = nullptr;
    // Only a logged-in device of our own make gets an adapter; any other request is answered with
    // 0 and nothing is sent to the device.
    if (CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device) && device.Vendor == kVendorOwn &&
        device.LoginHandle > 0)
        adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!adapter) {
        Answer(m, 0);
        return;
    }
    unsigned char record[kFishEyeRecordSize] = {};
    int32_t returned = 0;
    // Writing back a record that was never read would overwrite the camera's settings with zeros.
    if (adapter->GetDeviceConfig(device.LoginHandle, deviceId, DeviceConfig::kCmdFishEye, -1, record,
                                 kFishEyeRecordSize, &returned, false) != 1)
        return;
    int32_t first = 0;
    int32_t value = 0;
    // Copied out and back with memcpy because a byte array need not be aligned for 32-bit access.
    std::memcpy(&first, record, 4);
    std::memcpy(&value, record + 4, 4);
    // Works out the new value from the request's type and the record's first word, and changes it
    // in place. Only bytes 4 to 7 are replaced: bytes 0 to 3 and 8 to 63 go back as they were
    // read.
    FishEyeValue(m.w[config::kType], first, &value);
    std::memcpy(record + 4, &value, 4);
    if (adapter->SetDeviceConfig(device.LoginHandle, deviceId, DeviceConfig::kCmdFishEye, -1, record,
                                 kFishEyeRecordSize, false) > 0)
        Answer(m, 0);
}
