/*
 * Stands between the GUI and the Kalvo client library. Many methods only pass their arguments on;
 * others convert Qt strings and dates, turn the library's lists into signals, or keep what has to
 * outlive a call: config buffers awaiting an answer, pane colours and recordings started by hand.
 * Panes are opened through openPane, which changes CGlobalData's playing list together with the
 * library. A config request goes through hold, then the library call, then refused if it was not
 * taken or release when its answer arrives. Log entries are built by operationRecord and stored by
 * writeLog.
 */
#include "cgloballogic.h"

#include <QDebug>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "appsettings.h"
#include "calarmsoundplayer.h"
#include "cglobaldata.h"
#include "cinisettings.h"
#include "csqllogmanager.h"
#include "ctoastentry.h"
#include "configtypes.h"
#include "recordtext.h"
#include "userdatafolder.h"
#include "tracelog.h"

namespace {

// Used both as the size of the array and as the capacity told to the library, so the two cannot
// drift apart.
constexpr int kMaxGroups = 128;
// The library stores at most 1000 devices; one group may hold all of them.
constexpr int kMaxDevicesPerGroup = 1000;
constexpr int kMaxLanDevices = 1024;
constexpr int kMaxLocalRecords = 1024;
constexpr int kPathBytes = 512;
constexpr int kAlarmRecordSeconds = 15;
constexpr std::size_t kInfoBytes = 255;
constexpr std::size_t kShortInfoBytes = 64;
// A lower bound: logLogin raises a smaller or absent setting to this.
constexpr int kMinLogSavingDays = 30;

// Has no lock, so instance, destroy and current must not run at the same time on different
// threads.
CGlobalLogic* g_instance = nullptr;  // GUI thread

}  // namespace

// ---- Lifetime ----

CGlobalLogic* CGlobalLogic::instance()
{
    if (!g_instance)
        g_instance = new CGlobalLogic;
    return g_instance;
}

void CGlobalLogic::destroy()
{
    // Deleting null is harmless, so this may be called twice. A later instance() makes a new
    // object with empty state.
    delete g_instance;
    g_instance = nullptr;
}

CGlobalLogic* CGlobalLogic::current()
{
    // Null before the first instance() and after destroy(). Code that may run during shutdown can
    // ask here without bringing the object back to life.
    return g_instance;
}

// ---- Plain forwarders ----

int32_t CGlobalLogic::createPlayWindow(int32_t window, void* handle, int32_t kind)
{
    return Kalvo_Client_CreatePlayWindow(window, handle, kind);
}

int32_t CGlobalLogic::getWndChannelInfo(int32_t window, int32_t* device, int32_t* channel)
{
    return Kalvo_Client_GetWndChannelInfo(window, device, channel);
}

int32_t CGlobalLogic::getLoginedUser(Kalvo_UserInfo* user)
{
    return Kalvo_Client_GetLoginedUser(user);
}

bool CGlobalLogic::getUserPower(int32_t right)
{
    return Kalvo_Client_GetUserPower(right);
}

int32_t CGlobalLogic::getVendorCap()
{
    return Kalvo_Client_GetVendorCap();
}

int32_t CGlobalLogic::getPlatformCap()
{
    return Kalvo_Client_GetPlatformCap();
}

int32_t CGlobalLogic::captureByWnd(int32_t window, int32_t unused, const char* path)
{
    return Kalvo_Client_CaptureByWnd(window, unused, path);
}

int32_t CGlobalLogic::isRecording(int32_t window)
{
    return Kalvo_Client_isRecording(window);
}

int32_t CGlobalLogic::stopAllRecord()
{
    return Kalvo_Client_StopAllRecord();
}

int32_t CGlobalLogic::openSound(int32_t window)
{
    return Kalvo_Client_OpenSound(window);
}

int32_t CGlobalLogic::closeSound(int32_t window)
{
    return Kalvo_Client_CloseSound(window);
}

int32_t CGlobalLogic::sendPTZCommand(int32_t window, int32_t command, int32_t speed, int32_t value)
{
    return Kalvo_Client_SendPTZCommand(window, command, speed, value);
}

int32_t CGlobalLogic::startTalk(int32_t device)
{
    return Kalvo_Client_StartTalk(device);
}

int32_t CGlobalLogic::stopTalk(int32_t device)
{
    return Kalvo_Client_StopTalk(device);
}

int32_t CGlobalLogic::rebootDevice(int32_t device)
{
    const int32_t posted = Kalvo_Client_RebootDevice(device);
    // Only 1 means the request was taken, so receivers of the signal are not told of a reboot that
    // was refused.
    if (posted == 1)
        emit rebootAsked(device);
    return posted;
}

int32_t CGlobalLogic::sycDeviceTime(int32_t device)
{
    return Kalvo_Client_SycDeviceTime(device);
}

int32_t CGlobalLogic::getAlarmArmConfig(int32_t device, int32_t number, int32_t source, void* record)
{
    return Kalvo_Client_GetAlarmArmConfig(device, number, source, record);
}

int32_t CGlobalLogic::setAlarmArmConfig(int32_t device, int32_t number, int32_t source, void* record)
{
    return Kalvo_Client_SetAlarmArmConfig(device, number, source, record);
}

int32_t CGlobalLogic::getFirstDevice(Kalvo_DeviceInfo* device, int32_t unused)
{
    return Kalvo_Client_GetFirstDevice(device, unused);
}

int32_t CGlobalLogic::getNextDevice(Kalvo_DeviceInfo* device, int32_t unused)
{
    return Kalvo_Client_GetNextDevice(device, unused);
}

int32_t CGlobalLogic::getTourProjectsCount()
{
    return Kalvo_Client_GetTourProjectsCount();
}

int32_t CGlobalLogic::getTourProject(int32_t index, TourProjectInfo* project)
{
    return Kalvo_Client_GetTourProject(index, project);
}

int32_t CGlobalLogic::editTourProject(int32_t index, const TourProjectInfo* project)
{
    return Kalvo_Client_EditTourProject(index, project);
}

int32_t CGlobalLogic::startTour(int32_t firstWindow)
{
    return Kalvo_Client_StartTour(firstWindow);
}

int32_t CGlobalLogic::stopTour()
{
    return Kalvo_Client_StopTour();
}

int32_t CGlobalLogic::isTouring()
{
    return Kalvo_Client_IsTouring();
}

int32_t CGlobalLogic::removeViewProject(int32_t id)
{
    return Kalvo_Client_RemoveViewProject(id);
}

int32_t CGlobalLogic::enableAutoModDeviceIP(int32_t flag)
{
    return Kalvo_Client_EnableAutoModDeviceIP(flag);
}

int32_t CGlobalLogic::modifyIPWithoutLogin(const char* key, const char* address, int32_t port, const char* netmask,
                                           const char* gateway, const char* user, const char* password)
{
    return Kalvo_Client_ModifyIPWithoutLogin(key, address, port, netmask, gateway, user, password);
}

int32_t CGlobalLogic::getRecordSettings(RecordSettingsInfo* settings)
{
    return Kalvo_Client_GetRecordSettings(settings);
}

int32_t CGlobalLogic::startDeviceUpgrade(int32_t device, const char* file, int32_t option, int32_t mode)
{
    return Kalvo_Client_StartDeviceUpgrade(device, file, option, mode);
}

int32_t CGlobalLogic::startDeviceBatchUpgrade(const char* file, int32_t option, const int32_t* devices, int32_t count)
{
    return Kalvo_Client_StartDeviceBatchUpgrade(file, option, devices, count);
}

int32_t CGlobalLogic::getAllRecordPlanDevices(int32_t a, int32_t b)
{
    return Kalvo_Client_GetAllRecordPlanDevices(a, b);
}

int32_t CGlobalLogic::addRecordPlanTime(int32_t a)
{
    return Kalvo_Client_AddRecordPlanTime(a);
}

int32_t CGlobalLogic::getRecordPlanTimeByIDandChannel(int32_t a, int32_t b, int32_t c)
{
    return Kalvo_Client_GetRecordPlanTimeByIDandChannel(a, b, c);
}

int32_t CGlobalLogic::getDeviceConfig(int32_t device, int32_t channel, int32_t type, std::shared_ptr<char[]> record,
                                      int32_t size, int32_t extra)
{
    // Fetched before record is moved into the pending map, after which record is empty. The
    // address also serves as the request's key: while the buffer is held no other living buffer
    // can have it, so two reads of the same type stay distinct.
    char* buffer = record.get();
    // Held before the call: the answer may come before it returns.
    const Pending request{false, reinterpret_cast<intptr_t>(buffer), 0, type};
    hold(request, std::move(record));
    const int32_t posted = Kalvo_Client_GetDeviceConfig(device, channel, type, buffer, size, extra);
    if (posted != 1)
        refused(request);  // no answer will come
    return posted;
}

int32_t CGlobalLogic::setDeviceConfig(int32_t device, int32_t channel, int32_t type, std::shared_ptr<char[]> record,
                                      int32_t size)
{
    const char* buffer = record.get();
    // A save is keyed by what it saves, not by its buffer. Two saves of the same device, channel
    // and type therefore have equal keys and wait side by side in the map.
    const Pending request{true, device, channel, type};
    hold(request, std::move(record));
    const int32_t posted = Kalvo_Client_SetDeviceConfig(device, channel, type, buffer, size);
    if (posted != 1)
        refused(request);
    return posted;
}

bool CGlobalLogic::saveBegun(int32_t device, int32_t channel, int32_t type) const
{
    // Anything but 1 counts as begun, which includes a save the library is not waiting with at
    // all.
    return Kalvo_Client_ConfigSaveWaiting(device, channel, type) != 1;
}

qint64 CGlobalLogic::saveBegunMs(int32_t device, int32_t channel, int32_t type) const
{
    return Kalvo_Client_ConfigSaveBegunMs(device, channel, type);
}

void CGlobalLogic::hold(const Pending& request, std::shared_ptr<char[]> record)
{
    // Guards m_pending against an answer being released on another thread while a request is
    // added.
    std::lock_guard lock(m_pendingMutex);
    m_pending.emplace(request, std::move(record));
}

void CGlobalLogic::refused(const Pending& request)
{
    // Locals are destroyed in reverse order, so the buffer, declared ahead of the lock guard, is
    // freed after the mutex is unlocked.
    std::shared_ptr<char[]> record;  // let go of outside the lock
    std::lock_guard lock(m_pendingMutex);
    // The newest of equal keys is this one; an earlier one still awaits its answer.
    const auto range = m_pending.equal_range(request);
    // An empty range means the request is no longer held, and nothing is to be done.
    if (range.first != range.second) {
        const auto it = std::prev(range.second);
        // Requests are posted on the GUI thread only: no later one of that key came meanwhile.
        record = std::move(it->second);
        m_pending.erase(it);
    }
}

// Hands over the buffer of the oldest request with this key, or null if none is held. With saves A
// and B of one key waiting, in that order, an answer takes A, whereas refused drops B. The caller
// becomes the holder and the buffer lives as long as it keeps the pointer.
std::shared_ptr<char[]> CGlobalLogic::release(const Pending& request)
{
    std::lock_guard lock(m_pendingMutex);
    // Equal keys keep the order they were added in: the first is the oldest.
    const auto it = m_pending.lower_bound(request);
    // lower_bound gives the next larger key when there is no equal one, so the key itself has to
    // be compared.
    if (it == m_pending.end() || it->first != request)
        return nullptr;
    std::shared_ptr<char[]> record = std::move(it->second);
    m_pending.erase(it);
    return record;
}

int32_t CGlobalLogic::getDeviceConfig_V2(int32_t handle, int32_t channel, int32_t type, void* buffer, int32_t size,
                                         int32_t extra)
{
    // Nothing is held for the V2 calls: the buffer stays in the caller's care.
    return Kalvo_Client_GetDeviceConfig_V2(handle, channel, type, buffer, size, extra);
}

int32_t CGlobalLogic::setDeviceConfig_V2(int32_t handle, int32_t channel, int32_t type, const void* buffer,
                                         int32_t size)
{
    return Kalvo_Client_SetDeviceConfig_V2(handle, channel, type, buffer, size);
}

int32_t CGlobalLogic::getDeviceEncodeConfigBitRateValue(int32_t device, int32_t reserved, const void* record,
                                                        int32_t channel, int32_t stream, const int32_t* options)
{
    return Kalvo_Client_GetDeviceEncodeConfigBitRateValue(device, reserved, record, channel, stream, options);
}

int32_t CGlobalLogic::getDeviceEncodeConfigBitRateValueByFrameChanged(int32_t device, int32_t reserved,
                                                                      const void* record, int32_t channel,
                                                                      const int32_t* frameValues, int32_t stream,
                                                                      int32_t reserved2)
{
    return Kalvo_Client_GetDeviceEncodeConfigBitRateValueByFrameChanged(device, reserved, record, channel,
                                                                        frameValues, stream, reserved2);
}

int32_t CGlobalLogic::searchWifiDevices(int32_t device, int32_t channel, void* buffer)
{
    return Kalvo_Client_SearchWifiDevices(device, channel, buffer);
}

int32_t CGlobalLogic::onGetChannelName(long device, char* buffer)
{
    return Kalvo_Client_GetChannelName(int32_t(device), buffer);
}

int32_t CGlobalLogic::setFishEyeMode(int32_t window, int32_t mode)
{
    // The mode is set per device channel, so the window is translated first. Both start at 0, so
    // the second call gets defined values even if the lookup writes nothing.
    int32_t device = 0;
    int32_t channel = 0;
    Kalvo_Client_GetWndChannelInfo(window, &device, &channel);
    return Kalvo_Client_SetFishEyeMode(device, channel, mode);
}

int32_t CGlobalLogic::queryDeviceLogInfo(const QString& deviceName, int32_t reserved, int32_t logType,
                                         const QDateTime& start, const QDateTime& end, int32_t operation)
{
    // Kept in a local because constData points into it and has to stay valid during the call.
    const QByteArray name = deviceName.toLocal8Bit();
    return Kalvo_Client_QueryDeviceLogInfo(name.constData(), reserved, logType,
                                           int64_t(uint32_t(start.toSecsSinceEpoch())),
                                           int64_t(uint32_t(end.toSecsSinceEpoch())), operation);
}

// Picks the smallest split that holds paneCount panes: up to 1 gives mode 1, 2 to 4 mode 2, 5 to 8
// mode 3, 9 mode 4, 10 to 16 mode 5, 17 to 25 mode 6, more mode 7. The tests run from large to
// small, so their order matters: 16 fails the first two and stops at the third with mode 5.
int32_t CGlobalLogic::setDeviceSplitMode(int32_t device, int32_t paneCount, int32_t value)
{
    int32_t mode = 1;
    if (paneCount > 25)
        mode = 7;
    else if (paneCount >= 17)
        mode = 6;
    else if (paneCount >= 10)
        mode = 5;
    else if (paneCount == 9)
        mode = 4;
    else if (paneCount >= 5)
        mode = 3;
    else if (paneCount >= 2)
        mode = 2;
    // The record is a member and not a local because it goes to the library without passing
    // through hold, and a member is still there after this method returns.
    m_splitRecord[0] = mode;
    m_splitRecord[1] = value;
    // The device takes its split mode as a save of the ability type.
    return Kalvo_Client_SetDeviceConfig(device, 0, ConfigType::kAbility, m_splitRecord, int32_t(sizeof m_splitRecord));
}

// ---- Converting wrappers ----

namespace {
// Which device each id names.
QMap<int32_t, QByteArray> DeviceIds()
{
    QMap<int32_t, QByteArray> ids;
    Kalvo_DeviceInfo d{};
    // The library keeps the position of this walk itself, so nothing in the loop may start another
    // one with GetFirstDevice.
    for (int32_t more = Kalvo_Client_GetFirstDevice(&d, 0); more == 1; more = Kalvo_Client_GetNextDevice(&d, 0)) {
        // The records carry passwords, which are not needed here, so they are wiped before
        // anything else is done with the record.
        std::fill(std::begin(d.Password), std::end(d.Password), '\0');
        // The lengths are bounded by the field sizes in case a field is filled to its end without
        // a terminator. The slash keeps the two parts apart: "AB" with "C" and "A" with "BC" would
        // otherwise look alike.
        ids.insert(d.ID, QByteArray(d.CloudID, int(qstrnlen(d.CloudID, sizeof d.CloudID)))
                             + '/' + QByteArray(d.Address, int(qstrnlen(d.Address, sizeof d.Address))));
    }
    // The call that ended the loop came after the last wipe and may have written to the record.
    std::fill(std::begin(d.Password), std::end(d.Password), '\0');
    return ids;
}

// An id that named a device names another now, or none: a device added at the end is no
// change to the saves of the others.
bool Renumbered(const QMap<int32_t, QByteArray>& before, const QMap<int32_t, QByteArray>& after)
{
    // Looks at the earlier ids only. With 1:a and 2:b before, a list that adds 3:c gives false,
    // while 1:b and 2:a, or 2 missing, gives true. A missing id reads as an empty value, which
    // cannot equal a stored one because those contain at least the slash. An empty earlier list
    // gives false.
    for (auto i = before.cbegin(); i != before.cend(); ++i) {
        if (after.value(i.key()) != i.value())
            return true;
    }
    return false;
}
}  // namespace

int32_t CGlobalLogic::userLogin(const QString& user, const QString& password, int32_t accountType,
                                const QString& server)
{
    const QByteArray u = user.toLocal8Bit();
    const QByteArray p = password.toLocal8Bit();
    const QByteArray s = server.toLocal8Bit();
    // Only a cloud user's list is compared after the login: read it only then.
    const bool cloudBefore = !m_account.isEmpty() && !m_account.startsWith(QLatin1String("0:"));
    // Has to be read before the login, which may replace the library's list.
    const QMap<int32_t, QByteArray> before = cloudBefore ? DeviceIds() : QMap<int32_t, QByteArray>();
    const int32_t result =
        Kalvo_Client_UserLogin(u.constData(), p.constData(), accountType, s.isEmpty() ? nullptr : s.constData());
    // A refused login keeps the devices loaded, and only another user's login gives the
    // list to another.
    Kalvo_UserInfo now{};
    // The user is asked from the library after the login instead of being built from the
    // arguments, so the name compared below is the one the library holds.
    if (result == 1 && Kalvo_Client_GetLoginedUser(&now) == 1) {
        std::fill(std::begin(now.Password), std::end(now.Password), '\0');
        // The account type leads the key, so a type 0 user and a cloud user of the same name count
        // as two accounts. The "0:" test above relies on this form.
        const QString account = QString::number(now.AccountType) + QLatin1Char(':') + QString::fromLocal8Bit(now.Name);
        // A cloud list read anew may give its devices' ids out in another order.
        if (account != m_account || (now.AccountType != 0 && Renumbered(before, DeviceIds()))) {
            m_account = account;
            // The panes' kept colours were the last user's, for devices of that user's ids.
            m_returnColours.clear();
            m_paneColours.clear();
            // Sent last, so a receiver that asks back finds the new account and no colours of the
            // old one. Logging in again as the same type 0 user does not get here.
            emit accountChanged();
        }
    }
    return result;
}

int32_t CGlobalLogic::editUser(const QString& name, const QString& newName, const QString& password, int32_t rights)
{
    const QByteArray n = name.toLocal8Bit();
    const QByteArray nn = newName.toLocal8Bit();
    const QByteArray p = password.toLocal8Bit();
    return Kalvo_Client_EditUser(n.constData(), nn.constData(), p.constData(), rights);
}

bool CGlobalLogic::removeUser(const QString& name)
{
    const QByteArray n = name.toLocal8Bit();
    // Refusals are negative: only a positive answer removed the user.
    return Kalvo_Client_RemoveUser(n.constData()) > 0;
}

int32_t CGlobalLogic::displayRegion(int32_t window, int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5,
                                    int32_t v6, uint8_t enable)
{
    return Kalvo_Client_DisplayRegion(window, v1, v2, v3, v4, v5, v6, enable);
}

int32_t CGlobalLogic::getGroupList(Kalvo_DeviceGroupInfo* groups, int32_t* count)
{
    // Refused here without asking the library. count carries the capacity of groups on the way in
    // and the number found on the way out.
    if (!groups || !count)
        return -1;
    return Kalvo_Client_GetGroupList(groups, count);
}

int32_t CGlobalLogic::getGroupInfo(int32_t group, Kalvo_DeviceGroupInfo* record)
{
    if (!record)
        return -1;
    return Kalvo_Client_GetGroupInfo(group, record);
}

int32_t CGlobalLogic::getDeviceInfo(int32_t device, Kalvo_DeviceInfo* record)
{
    if (!record)
        return -1;
    return Kalvo_Client_GetDeviceInfo(device, record);
}

int32_t CGlobalLogic::captureByChannel(int32_t device, int32_t channel, int32_t value)
{
    return Kalvo_Client_CaptureByChannel(device, channel, value, nullptr);
}

// values must point at four numbers. The copy is made whatever the library answers, and
// awaitReturn reads it when the pane's device drops. openPane discards it, so it belongs to the
// video now in the window.
int32_t CGlobalLogic::setColorInfo(int32_t window, const int32_t* values)
{
    if (!values)
        return -1;
    // Kept here too: a pane its device's drop closes can no longer be asked.
    std::copy(values, values + 4, m_paneColours[window].begin());
    return Kalvo_Client_SetColorInfo(window, values);
}

int32_t CGlobalLogic::getColorInfo(int32_t window, int32_t* values)
{
    if (!values)
        return -1;
    return Kalvo_Client_GetColorInfo(window, values);
}

int32_t CGlobalLogic::setCapturePath(const QString& path)
{
    const QByteArray p = path.toLocal8Bit();
    return Kalvo_Client_SetCapturePath(p.constData());
}

QString CGlobalLogic::getCapturePath()
{
    // Zeroed so that a call that writes nothing gives an empty path.
    char buffer[kPathBytes] = {};
    Kalvo_Client_GetCapturePath(buffer, kPathBytes);
    return recordtext::Text(buffer);
}

int32_t CGlobalLogic::fastPlayback(int32_t window)
{
    return Kalvo_Client_FastPlayback(window);
}

int32_t CGlobalLogic::slowPlayback(int32_t window)
{
    return Kalvo_Client_SlowPlayback(window);
}

int32_t CGlobalLogic::seekPlayback(int32_t window, int32_t position)
{
    return Kalvo_Client_SeekPlayback(window, position);
}

int32_t CGlobalLogic::getPlaybackStatus(int32_t window)
{
    return Kalvo_Client_GetPlaybackStatus(window);
}

int32_t CGlobalLogic::playbackNextFrame(int32_t window)
{
    return Kalvo_Client_PlaybackNextFrame(window);
}

int32_t CGlobalLogic::playbackPreFrame(int32_t window)
{
    return Kalvo_Client_PlaybackPreFrame(window);
}

int32_t CGlobalLogic::getPlayStatus(int32_t window, int32_t* state)
{
    return Kalvo_Client_GetPlayStatus(window, state);
}

int32_t CGlobalLogic::getPlaySpeed(int32_t window)
{
    return Kalvo_Client_GetPlaySpeed(window);
}

int32_t CGlobalLogic::stopDownloadRecordFile(int32_t id)
{
    return Kalvo_Client_StopDownloadRecordFile(id);
}

int32_t CGlobalLogic::queryDeviceRecord(int32_t device, int32_t channel, const QDateTime& start, const QDateTime& end,
                                        int32_t type, int32_t queryId)
{
    // The mask keeps the low 32 bits of the seconds since 1970 as a non-negative 64-bit number: -1
    // becomes 4294967295.
    return Kalvo_Client_QueryDeviceRecord(device, channel, start.toSecsSinceEpoch() & 0xffffffffLL,
                                          end.toSecsSinceEpoch() & 0xffffffffLL, type, queryId);
}

int32_t CGlobalLogic::playbackByFile(int32_t window, const QList<Kalvo_RecordInfo>& records, const QDateTime& start)
{
    // The library takes one plain array with a count, so the list is copied into one.
    const std::vector<Kalvo_RecordInfo> array(records.cbegin(), records.cend());
    // An invalid start time is passed as 0.
    const int64_t seek = start.isValid() ? start.toSecsSinceEpoch() & 0xffffffffLL : 0;
    return Kalvo_Client_PlaybackByFile(window, array.data(), int32_t(array.size()), seek,
                                       &CGlobalLogic::playbackPosCallback, this);
}

int32_t CGlobalLogic::stopPlayback(int32_t window)
{
    const int32_t result = Kalvo_Client_StopPlayback(window);
    if (result > 0)
        emit playbackStoped(true, 0, 0, 0);
    return result;
}

int32_t CGlobalLogic::pausePlayback(int32_t window)
{
    // The status is read after the call, so the signal carries the state that resulted: true for
    // status 2, false for any other. If the library refuses, the controls are told that playback
    // is stopped.
    const int32_t result = Kalvo_Client_PasuePlayback(window);
    if (result > 0)
        emit emitChangedPausedStyle(Kalvo_Client_GetPlaybackStatus(window) == 2);
    else
        emit emitChangedStopedStyle(true);
    return result;
}

int32_t CGlobalLogic::startDownloadRecordFile(const Kalvo_RecordInfo* record)
{
    const int32_t result = Kalvo_Client_StartDownloadRecordFile(record, &CGlobalLogic::playbackPosCallback, this);
    // Tested after the call, since the answer to a null record is left to the library. From here
    // on record is read, so null must not get past this line.
    if (result < 1 || !record)
        return result;
    Kalvo_LogInfo r = operationRecord(record->DeviceID, record->Channel, 9);
    // The times are taken as unsigned 32-bit seconds, as the queries send them.
    const QDateTime begin = QDateTime::fromSecsSinceEpoch(uint32_t(record->StartTime));
    const QDateTime end = QDateTime::fromSecsSinceEpoch(uint32_t(record->EndTime));
    // The end shows the time of day alone; its date is left out.
    const QString info = begin.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QLatin1Char('-')
        + end.toString(QStringLiteral("hh:mm:ss"));
    recordtext::Set(r.Info, sizeof r.Info, info, sizeof r.Info - 1);
    writeLog(r);
    return result;
}

int32_t CGlobalLogic::downloadByTime(const DownloadByTimeRequest* request)
{
    // The library's own answer: a refused request must not look like a started download.
    return Kalvo_Client_DownloadByTime(request, &CGlobalLogic::playbackPosCallback, this);
}

int32_t CGlobalLogic::setDownloadPath(const QString& path)
{
    const QByteArray p = path.toLocal8Bit();
    return Kalvo_Client_SetDownloadPath(p.constData());
}

QString CGlobalLogic::getDownloadPath()
{
    char buffer[kPathBytes] = {};
    Kalvo_Client_GetDownloadPath(buffer, kPathBytes);
    return recordtext::Text(buffer);
}

int32_t CGlobalLogic::changeRecordFormatToAvi(const QString& source, const QString& target)
{
    const QByteArray s = source.toLocal8Bit();
    const QByteArray t = target.toLocal8Bit();
    return Kalvo_Client_ChangedRecordFormatFromH264ToAVI(s.constData(), t.constData());
}

int32_t CGlobalLogic::setAiFaceInfo(int count, Kalvo_AIFaceInfo_CV_Face* faces, unsigned char* image, int width,
                                    int height)
{
    // The signal carries bare pointers, so faces and image have to stay alive until the last
    // receiver has run, which for a queued connection is after this method returns.
    emit emitSetAiFaceInfo(count, faces, image, width, height);
    return 0;
}

int32_t CGlobalLogic::setPlayRenderStatus(int32_t firstWindow, int32_t endWindow, int32_t flag)
{
    return Kalvo_Client_SetPlayRenderStatus(firstWindow, endWindow, flag);
}

int32_t CGlobalLogic::addRecordPlanDevice(Kalvo_RecordPlanDevice record)
{
    return Kalvo_Client_AddRecordPlanDevice(record);
}

bool CGlobalLogic::checkAppUpdate(char* buffer)
{
    return Kalvo_Client_CheckAppUpdate(buffer) > 0;
}

int32_t CGlobalLogic::startAlarmRecord(int32_t device, int32_t channel, int32_t alarmKind)
{
    // Both ends are counted from one reading of the clock. With a pre-record time of 5 and a clock
    // at 1000, the recording runs from 995 to 1015.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    return Kalvo_Client_StartAlarmRecord(device, channel, alarmKind, int32_t(now - AppSettings::getPreRecordTime()),
                                         int32_t(now + kAlarmRecordSeconds));
}

int32_t CGlobalLogic::stopAlarmRecord(int32_t device, int32_t channel, int32_t alarmKind)
{
    return Kalvo_Client_StopAlarmRecord(device, channel, alarmKind, 0, 0);
}

int32_t CGlobalLogic::switchSound(int32_t window)
{
    return Kalvo_Client_isSounding(window) ? Kalvo_Client_CloseSound(window) : Kalvo_Client_OpenSound(window);
}

namespace {

int32_t SetPlanEnabled(int32_t window, bool enable)
{
    // Reads the window's plan, changes the switch and writes it back, so the rest of the plan is
    // kept.
    LocalRecordPlan plan;
    // Set ahead of the read, so it stands only where the read leaves the field alone.
    plan.bDaysWeek = 1;
    Kalvo_Client_GetRecordPlan(window, &plan);
    // Set after the read, which may have overwritten the whole record.
    plan.window = window;
    plan.enable = enable ? 1 : 0;
    return Kalvo_Client_SetRecordPlan(&plan);
}

}  // namespace

int32_t CGlobalLogic::enableRecordPlan(int32_t window)
{
    return SetPlanEnabled(window, true);
}

int32_t CGlobalLogic::disableRecordPlan(int32_t window)
{
    return SetPlanEnabled(window, false);
}

int32_t CGlobalLogic::switchRecord(int32_t window)
{
    // A press while the last start waits for its answer changes nothing: the library may
    // record already while this thread has not heard of it.
    if (m_startsByHand.contains(window))
        return KALVO_OK;
    // Asked before the library's general answer. A recording started by hand would otherwise fall
    // into the next branch, which switches the plan off instead of ending the recording.
    if (m_recordingByHand.contains(window))
        return Kalvo_Client_StopManualRecord(window);
    if (Kalvo_Client_isRecording(window))
        return disableRecordPlan(window);
    // Not through the plan: a plan whose days do not include today would stop it, and
    // the plan stays as the operator set it.
    const int32_t result = Kalvo_Client_StartManualRecordOnDisk(window);
    // Only a start that was accepted gets an answer, so only that one is waited for. A refused
    // start leaves the next press free to try again.
    if (result == KALVO_OK)
        m_startsByHand.insert(window);
    return result;
}

void CGlobalLogic::onRecordingByHand(int32_t window, bool recording, bool started)
{
    // Follows the reported state, whoever asked for it, since switchRecord decides by this set
    // what the next press does.
    if (recording)
        m_recordingByHand.insert(window);
    else
        m_recordingByHand.remove(window);
    // remove is true only if this window had a start waiting, so the message is shown once and
    // only for a start made through switchRecord. A report that does not answer a start has
    // started false, and the short circuit then leaves the waiting start in place.
    if (started && m_startsByHand.remove(window) && !recording)
        CToastEntry::showMessage(tr("Recording not started: the channel could not be recorded"));
}

void CGlobalLogic::forgetRecordings(int32_t window)
{
    // A closed window's recordings ended with it; a start still asked is answered for a window gone.
    m_recordingByHand.remove(window);
    m_recordingByPlan.remove(window);
    // A late answer then finds no waiting start in onRecordingByHand and shows no message.
    m_startsByHand.remove(window);
}

// ---- Previews and the playing list ----

int32_t CGlobalLogic::openPane(int32_t device, int32_t channel, int32_t window, int32_t stream, uint8_t keep)
{
    // A new video starts at the neutral colour; another channel in the window is not the
    // one whose colour was kept for its return.
    m_paneColours.remove(window);
    // The binding holds the channel in the top 8 of 32 bits and the device id below: channel 2 of
    // device 5 gives 33554437. If the same channel comes back the kept colour survives for
    // returnColour; any other binding drops it. Channel and id stay apart while ids are below
    // 16777216.
    const auto kept = m_returnColours.constFind(window);
    if (kept != m_returnColours.cend() && kept->binding != long(uint32_t(channel) << 24 | uint32_t(device)))
        m_returnColours.erase(kept);
    CGlobalData* data = CGlobalData::instance();
    // Removing before adding keeps one entry per window in the playing list, which has no such
    // check of its own.
    data->removePlayingByWnd(window);
    data->addPlaying(device, channel, window, stream, false, false);
    // The library takes the window before the channel, the reverse of this method's order.
    return Kalvo_Client_StartPreview(device, window, channel, stream, keep);
}

int32_t CGlobalLogic::startPreview(int32_t device, int32_t channel, int32_t window, int32_t stream)
{
    return openPane(device, channel, window, stream, 0);
}

int32_t CGlobalLogic::stopPreviewByWnd(int32_t window)
{
    // This is a deliberate stop, so the colour kept for the channel's return goes as well. A pane
    // that is to come back is closed through awaitReturn instead.
    m_returnColours.remove(window);
    m_paneColours.remove(window);
    CGlobalData::instance()->removePlayingByWnd(window);
    return Kalvo_Client_StopPreviewByWnd(window);
}

int32_t CGlobalLogic::stopPreview(int32_t device, int32_t channel)
{
    CGlobalData::instance()->removePlayingByChannel(device, channel);
    return Kalvo_Client_StopPreview(device, channel);
}

int32_t CGlobalLogic::stopDevice(int32_t device)
{
    Kalvo_DeviceInfo record;
    const int32_t result = Kalvo_Client_GetDeviceInfo(device, &record);
    // The record is filled only on success, so its channel counts must not be read before this
    // test.
    if (result <= 0)
        return result;
    // Channels are numbered from 0 with the digital ones after the analog ones: 4 analog and 2
    // digital give 0 to 5.
    for (int32_t channel = 0; channel < record.AnalogChan + record.DigitalChan; ++channel)
        stopPreview(device, channel);
    return result;
}

int32_t CGlobalLogic::playDevice(int32_t device, int32_t startWindow, int32_t paneCount, int32_t stream,
                                 int32_t firstWindow)
{
    Kalvo_DeviceInfo record;
    const int32_t result = Kalvo_Client_GetDeviceInfo(device, &record);
    if (result <= 0)
        return result;
    const int32_t channels = record.AnalogChan + record.DigitalChan;
    // One past the last window that may be used. With firstWindow 0, paneCount 4 and startWindow 2
    // the limit is 4, so channels 0 and 1 go to windows 2 and 3 and no other channel is opened.
    const int32_t limit = firstWindow + paneCount;
    for (int32_t channel = 0; channel < channels; ++channel) {
        stopPreview(device, channel);
        if (startWindow + channel >= limit)
            break;
        stopPreviewByWnd(startWindow + channel);
    }
    // Opening waits until the stopping loop is done, so no stop can hit a pane that was just
    // opened.
    for (int32_t channel = 0; channel < channels && startWindow + channel < limit; ++channel)
        openPane(device, channel, startWindow + channel, stream, 1);
    return result;
}

// Brings back the panes of a device that is online again. For each channel a pane remembered from
// the last run comes first, if resuming is enabled, then one that was lost in a drop. A window
// that plays something by now is left alone, and its waiting entry is used up all the same.
void CGlobalLogic::reconnectPreview(int32_t device)
{
    Kalvo_DeviceInfo record;
    // If the device cannot be read the counts stay 0 and the loop does not run.
    record.AnalogChan = record.DigitalChan = 0;
    Kalvo_Client_GetDeviceInfo(device, &record);
    CGlobalData* data = CGlobalData::instance();
    for (int32_t channel = 0; channel < record.AnalogChan + record.DigitalChan; ++channel) {
        int32_t window = -1;
        int32_t stream = -1;
        if (data->isResumeEnabled() && data->takeResume(device, channel, &window, &stream)) {
            if (!Kalvo_Client_IsWindowPlaying(window))
                openPane(device, channel, window, stream, 0);
            // A reconnect entry of the same channel is not looked at in this round and stays in
            // its list.
            continue;
        }
        const bool found = data->findReconnect(device, channel, &window, &stream);
        qCDebug(lcTorvikTrace) << "device " << device << "channel " << channel << "WndNo " << window
                 << "need reconnect real play = " << found;
        if (!found)
            continue;
        // Dropped before the window is checked, so an entry whose window is taken is not tried
        // again at the next return.
        data->removeReconnect(device, channel);
        if (Kalvo_Client_IsWindowPlaying(window)) {
            qCDebug(lcTorvikTrace) << "window playing " << window;
        } else {
            openPane(device, channel, window, stream, 0);
            qCDebug(lcTorvikTrace) << "start real play window no = " << window;
        }
    }
}

void CGlobalLogic::awaitDevice(int32_t device)
{
    // playingList returns a copy, which matters here: awaitReturn removes entries from the real
    // list while the loop runs.
    for (const PlayWndRecord& pane : CGlobalData::instance()->playingList())
        if (pane.DeviceID == device)
            awaitReturn(pane.DeviceID, pane.Channel, pane.WndNo, pane.Stream);
}

void CGlobalLogic::awaitReturn(int32_t device, int32_t channel, int32_t window, int32_t stream)
{
    // Only a colour set through setColorInfo since the pane was opened is in the map, so a pane at
    // the neutral colour keeps nothing. The binding is built as in openPane, which compares the
    // two.
    if (const auto set = m_paneColours.constFind(window); set != m_paneColours.cend()) {
        ReturnColour kept{long(uint32_t(channel) << 24 | uint32_t(device)), {}};
        std::copy(set->begin(), set->end(), kept.values);
        m_returnColours.insert(window, kept);
    }
    CGlobalData::instance()->removePlayingByWnd(window);
    // The library is called directly, because stopPreviewByWnd would throw away the colour stored
    // just above.
    Kalvo_Client_StopPreviewByWnd(window);
    PlayWndRecord r;
    r.DeviceID = device;
    r.Channel = channel;
    r.WndNo = window;
    r.Stream = stream;
    CGlobalData::instance()->addReconnect(r);
}

bool CGlobalLogic::returnColour(int32_t window, long binding, int32_t* values) const
{
    const auto kept = m_returnColours.constFind(window);
    // The binding must match too, since the window may have been given to another channel. On
    // false, values is left as it was; on true, four numbers are written.
    if (kept == m_returnColours.cend() || kept->binding != binding)
        return false;
    std::copy(std::begin(kept->values), std::end(kept->values), values);
    return true;
}

// ---- Enumerations into signals ----

int32_t CGlobalLogic::getAllDevices()
{
    // Receivers empty their lists first, then get each group followed by its devices, so a
    // device's group is known when the device arrives.
    emit clearAddedDevice();
    std::vector<Kalvo_DeviceGroupInfo> groups(kMaxGroups);
    std::memset(groups.data(), 0, groups.size() * sizeof(Kalvo_DeviceGroupInfo));
    int32_t groupCount = kMaxGroups;
    if (Kalvo_Client_GetGroupList(groups.data(), &groupCount) < 0)
        groupCount = 0;
    std::vector<Kalvo_DeviceInfo> devices(kMaxDevicesPerGroup);
    for (int32_t g = 0; g < std::min(groupCount, kMaxGroups); ++g) {
        emit groupAdded(groups[size_t(g)]);
        // Set anew for each group, because the call replaces the capacity with the number it
        // found.
        int32_t count = kMaxDevicesPerGroup;
        // The group itself has been announced already and simply stays without devices.
        if (Kalvo_Client_GetLocalDeviceList(groups[size_t(g)].ID, devices.data(), &count) < 0)
            continue;
        for (int32_t d = 0; d < std::min(count, kMaxDevicesPerGroup); ++d)
            emit deviceAdded(devices[size_t(d)]);
    }
    return 0;
}

int32_t CGlobalLogic::getAllViewProjects()
{
    emit clearViewProjects();
    auto project = std::make_unique<Kalvo_ProjectInfo>();
    std::memset(project.get(), 0, sizeof(Kalvo_ProjectInfo));
    // The same record is refilled at each step, so the signal gets the id and a text made from it
    // instead of the record.
    for (int32_t r = Kalvo_Client_GetFirstViewProject(project.get()); r >= 1;
         r = Kalvo_Client_GetNextViewProject(project.get()))
        emit viewProjectAdded(project->ProjectID, recordtext::Text(project->Name));
    return 1;
}

void CGlobalLogic::getAllTourProjects()
{
    auto project = std::make_unique<TourProjectInfo>();
    std::memset(project.get(), 0, sizeof(TourProjectInfo));
    for (int32_t r = Kalvo_Client_GetFirstTourProject(project.get()); r > 0;
         r = Kalvo_Client_GetNextTourProject(project.get()))
        emit projectAdded(*project);
}

int32_t CGlobalLogic::getAllUsers()
{
    Kalvo_UserInfo user;
    std::memset(&user, 0, sizeof user);
    // Returns 0 and sends nothing when there is no first user. The loop tests at its end because
    // that first record is already filled.
    if (Kalvo_Client_GetFirstUser(&user) <= 0)
        return 0;
    do {
        emit userAdded(user);
    } while (Kalvo_Client_GetNextUser(&user) > 0);
    return 1;
}

void CGlobalLogic::searchDevice(int32_t waitMs, uint8_t flag, int32_t tag)
{
    // The search is complete before the first signal goes out, so the started, found and ended
    // signals follow each other directly.
    const std::vector<Kalvo_LanDeviceInfo> records = lanSearch(waitMs, flag, tag);
    emit searchDeviceStarted();
    for (const Kalvo_LanDeviceInfo& record : records)
        emit searchedOneDevice(record, tag);
    emit searchDeviceEnded();
}

std::vector<Kalvo_LanDeviceInfo> CGlobalLogic::findLanDevices(int32_t waitMs)
{
    return lanSearch(waitMs, 1, 0);
}

std::vector<Kalvo_LanDeviceInfo> CGlobalLogic::lanSearch(int32_t waitMs, uint8_t includeKnown, int32_t mode)
{
    std::vector<Kalvo_LanDeviceInfo> records(kMaxLanDevices);
    int32_t count = kMaxLanDevices;
    Kalvo_Client_SearchDevice(records.data(), &count, includeKnown, waitMs, mode);
    // The count is brought into range before the vector is cut to it: 1500 would give 1024 records
    // and -1 none.
    records.resize(size_t(std::clamp(count, 0, kMaxLanDevices)));
    return records;
}

int32_t CGlobalLogic::queryLocalRecordByChannel(int32_t device, int32_t channel, const QDateTime& start,
                                                const QDateTime& end, int32_t type)
{
    std::vector<Kalvo_RecordInfo> records(kMaxLocalRecords);
    std::memset(records.data(), 0, records.size() * sizeof(Kalvo_RecordInfo));
    int32_t count = kMaxLocalRecords;
    const int32_t result = Kalvo_Client_QureyLocalRecordByChannel(
        device, channel, int64_t(uint32_t(start.toSecsSinceEpoch())), int64_t(uint32_t(end.toSecsSinceEpoch())), type,
        records.data(), &count);
    // No hits and a failure are reported alike, by one zeroed record with -1 as the last argument,
    // so a receiver that waits for this channel hears of it in any case. Real records come with 0.
    if (result <= 0) {
        Kalvo_RecordInfo none;
        std::memset(&none, 0, sizeof none);
        emit recordSearched(device, channel, none, -1);
        return result;
    }
    for (int32_t i = 0; i < std::min(count, kMaxLocalRecords); ++i)
        emit recordSearched(device, channel, records[size_t(i)], 0);
    return result;
}

// ---- Adding and removing ----

int32_t CGlobalLogic::addUser(const QString& name, const QString& password, int32_t rights)
{
    const QByteArray n = name.toLocal8Bit();
    const QByteArray p = password.toLocal8Bit();
    const int32_t result = Kalvo_Client_AddUser(n.constData(), p.constData(), rights);
    if (result > 0) {
        Kalvo_UserInfo user;
        std::memset(&user, 0, sizeof user);
        // A positive answer is the new user's id, which together with the arguments makes up the
        // record. It is not read back from the library.
        user.ID = result;
        recordtext::Set(user.Name, n);
        recordtext::Set(user.Password, p);
        user.Type = 1;
        user.Right = rights;
        emit userAdded(user);
        // Wiped after the signal, so receivers called directly still see the password and it does
        // not stay on the stack afterwards.
        std::memset(user.Password, 0, sizeof user.Password);
    }
    return result;
}

int32_t CGlobalLogic::addGroup(const QString& name)
{
    const QByteArray n = name.toLocal8Bit();
    const int32_t result = Kalvo_Client_AddGroup(n.constData());
    if (result >= 1) {
        Kalvo_DeviceGroupInfo group;
        std::memset(&group, 0, sizeof group);
        group.ID = result;
        recordtext::Set(group.Name, n);
        emit groupAdded(group);
    }
    return result;
}

int32_t CGlobalLogic::removeGroup(int32_t group)
{
    const int32_t result = Kalvo_Client_RemoveGroup(group);
    if (result < 1)
        return result;
    std::vector<Kalvo_DeviceInfo> devices(kMaxDevicesPerGroup);
    int32_t count = kMaxDevicesPerGroup;
    if (Kalvo_Client_GetLocalDeviceList(group, devices.data(), &count) >= 0) {
        for (int32_t d = 0; d < std::min(count, kMaxDevicesPerGroup); ++d)
            removeDevice(devices[size_t(d)].ID);
    }
    // Sent after removeDevice has announced the devices, so a receiver takes them out while their
    // group is still there.
    emit groupRemoved(group);
    return result;
}

int32_t CGlobalLogic::removeDevice(int32_t device)
{
    // Read before the removal, since the signal carries the whole record. A device that cannot be
    // read is not removed.
    Kalvo_DeviceInfo record;
    const int32_t read = Kalvo_Client_GetDeviceInfo(device, &record);
    if (read <= 0)
        return read;
    const int32_t result = Kalvo_Client_RemoveDevice(device);
    // 0 counts as success here, unlike in removeGroup, where the answer has to be at least 1.
    if (result >= 0)
        emit deviceRemoved(record);
    return result;
}

int32_t CGlobalLogic::addDevice(int32_t group, int32_t loginType, const QString& address, int32_t port,
                                const QString& serial, const QString& user, const QString& password,
                                const QString& name, int32_t vendor)
{
    const QByteArray a = address.toLocal8Bit();
    const QByteArray s = serial.toLocal8Bit();
    const QByteArray u = user.toLocal8Bit();
    const QByteArray p = password.toLocal8Bit();
    const QByteArray n = name.toLocal8Bit();
    int32_t result;
    // A vendor other than 0 goes by address whatever the login type says: type 4 with vendor 3
    // ends up here, not in the UUID branch. For vendor 0, types 0 and 5 go by address, 4 by UUID
    // and the rest by ID.
    if (loginType == 0 || loginType == 5 || vendor != 0)
        result = Kalvo_Client_AddDeviceByIP(a.constData(), port, u.constData(), p.constData(), vendor, n.constData(),
                                            group);
    else if (loginType == 4)
        result = Kalvo_Client_AddDeviceByUUID(s.constData(), u.constData(), p.constData(), 0, n.constData(), group);
    else
        result = Kalvo_Client_AddDeviceByID(s.constData(), u.constData(), p.constData(), 0, n.constData(), group);
    if (result <= 0)
        return result;
    // Read back so that the signal carries the device as the library stored it.
    Kalvo_DeviceInfo record;
    const int32_t read = Kalvo_Client_GetDeviceInfo(result, &record);
    if (read <= 0)
        return read;
    emit deviceAdded(record);
    return result;
}

int32_t CGlobalLogic::editDevice(int32_t device, const Kalvo_DeviceInfo* record)
{
    // Comes before the edit because stopDevice takes the channel count from the stored record,
    // which the edit may change.
    stopDevice(device);
    return Kalvo_Client_EditDevice(device, record);
}

int32_t CGlobalLogic::appendTourProject(TourProjectInfo* record)
{
    const int32_t result = Kalvo_Client_AppendTourProject(record);
    // record is not const in the call above, so receivers get it as the library left it.
    if (result > 0 && record)
        emit projectAdded(*record);
    return result;
}

int32_t CGlobalLogic::removeTourProject(int32_t id)
{
    const int32_t result = Kalvo_Client_RemoveTourProject(id);
    if (result >= 1)
        emit projectRemoved(id);
    return result;
}

namespace {

QString ViewInfo(const QString& name)
{
    // Both parts are put in by one arg call, so a view name that itself contains %1 or %2 is not
    // expanded.
    return QStringLiteral("%1 : %2").arg(CGlobalLogic::tr("View Name"), name);
}

}  // namespace

int32_t CGlobalLogic::createViewProject(const QString& name, int32_t firstWindow, int32_t count)
{
    const QByteArray n = name.toLocal8Bit();
    const int32_t result = Kalvo_Client_CreateViewProject(n.constData(), firstWindow, count);
    if (result < 1)
        return result;
    // Announced before the log entry is written, so the view appears even when writeLog has no
    // account to write for.
    emit viewProjectAdded(result, name);
    Kalvo_LogInfo r = operationRecord(-1, -1, 16);
    recordtext::Set(r.Info, sizeof r.Info, ViewInfo(name), kInfoBytes);
    writeLog(r);
    return result;
}

int32_t CGlobalLogic::getViewProject(int32_t id, Kalvo_ProjectInfo* record)
{
    const int32_t result = Kalvo_Client_GetViewProject(id, record);
    if (result < 1)
        return result;
    // Reading a view is itself logged, so this is not a plain getter: calling it in a loop fills
    // the log. record must not be null, as its name is used here.
    Kalvo_LogInfo r = operationRecord(-1, -1, 18);
    recordtext::Set(r.Info, sizeof r.Info, ViewInfo(recordtext::Text(record->Name)), kShortInfoBytes);
    writeLog(r);
    return result;
}

// ---- Operation log ----

Kalvo_LogInfo CGlobalLogic::operationRecord(int32_t device, int32_t channel, int32_t subType)
{
    Kalvo_LogInfo r;
    std::memset(&r, 0, sizeof r);
    // Read once, so that date and time belong together even when midnight passes in between.
    const QDateTime now = QDateTime::currentDateTime();
    r.LogType = 0;
    r.SubLogType = subType;
    r.Year = now.date().year();
    r.Month = now.date().month();
    r.Day = now.date().day();
    r.Hour = now.time().hour();
    r.Minute = now.time().minute();
    r.Second = now.time().second();
    r.DeviceID = device;
    r.ChannelID = channel;
    // Stays -1 unless the caller puts the device id here, as the playback, PTZ, sound and colour
    // entries do.
    r.ID = -1;
    return r;
}

void CGlobalLogic::writeLog(const Kalvo_LogInfo& record)
{
    // The log lives in the account's data folder: nothing to write it to before a login.
    Kalvo_UserInfo user;
    // Zeroed first, so an unfilled record has an empty name and fails the test below.
    std::memset(&user, 0, sizeof user);
    if (Kalvo_Client_GetLoginedUser(&user) != 1 || user.Name[0] == 0)
        return;
    CSqlLogManager::instance()->addLog(record);
}

void CGlobalLogic::logPlayback(int32_t device, int32_t channel, int32_t kind, int32_t origin)
{
    if (device <= 0)
        return;
    // Remembered even when writeLog then drops the entry for want of a login. A device id of 0 or
    // less leaves the last values as they were.
    m_lastPlaybackDevice = device;
    m_lastPlaybackChannel = channel;
    Kalvo_LogInfo r = operationRecord(device, channel, kind == 0 ? 7 : 8);
    r.ID = device;
    const QString info = origin == 0 ? tr("Local Playback") : origin == 1 ? tr("Device Playback") : tr("Unknow");
    recordtext::Set(r.Info, sizeof r.Info, info, kShortInfoBytes);
    writeLog(r);
}

void CGlobalLogic::logPtzCommand(int32_t device, int32_t channel, int32_t, int32_t)
{
    Kalvo_LogInfo r = operationRecord(device, channel, 14);
    r.ID = device;
    writeLog(r);
}

void CGlobalLogic::logSound(int32_t device, int32_t channel, int32_t on, int32_t)
{
    // Values other than 0 and 1 leave no entry.
    if (on != 0 && on != 1)
        return;
    Kalvo_LogInfo r = operationRecord(device, channel, on == 1 ? 10 : 11);
    r.ID = device;
    writeLog(r);
}

void CGlobalLogic::logVideoColor(int32_t device, int32_t channel, int32_t)
{
    Kalvo_LogInfo r = operationRecord(device, channel, 15);
    r.ID = device;
    writeLog(r);
}

// Has to be called after the login: before it writeLog drops the entry and there is no user name
// to find the folder by.
void CGlobalLogic::logLogin()
{
    writeLog(operationRecord(-1, -1, 1));
    Kalvo_UserInfo user;
    std::memset(&user, 0, sizeof user);
    Kalvo_Client_GetLoginedUser(&user);
    const QString folder = torvik::UserDataFolder(recordtext::Text(user.Name), 0);
    int days = 0;
    if (!folder.isEmpty())
        days = CIniSettings(folder + QStringLiteral("/config.ini")).Value(QStringLiteral("System/LogSavingdays"), 0).toInt();
    // A setting of 7, an absent one and one that is no number all end up as 30; a setting of 90
    // stays 90. Without a folder the log manager keeps what it had.
    if (!folder.isEmpty())
        CSqlLogManager::instance()->setLogSavingDays(std::max(days, kMinLogSavingDays));
}

void CGlobalLogic::logRemoveView(const Kalvo_ProjectInfo& view)
{
    Kalvo_LogInfo r = operationRecord(-1, -1, 17);
    recordtext::Set(r.Info, sizeof r.Info, ViewInfo(recordtext::Text(view.Name)), kShortInfoBytes);
    writeLog(r);
}

void CGlobalLogic::logOperation(int32_t device, int32_t channel, int32_t subType, int32_t)
{
    writeLog(operationRecord(device, channel, subType));
}

void CGlobalLogic::setSoundPlayer(IAlarmSoundPlayer* player)
{
    // The player is not owned here and has to outlive its use. Passing null makes the next alarm
    // fall back to the built-in player.
    m_soundPlayer = player;
}

void CGlobalLogic::playAlarmSound(const QString& file)
{
    if (!m_soundPlayer) {
        // Made at the first alarm that needs it and kept in its own member, so switching to
        // another player and back does not create a second one. As a child of this object it is
        // deleted with it.
        if (!m_ownSoundPlayer)
            m_ownSoundPlayer = new CAlarmSoundPlayer(this);
        m_soundPlayer = m_ownSoundPlayer;
    }
    // The two are joined without a separator, so the sound folder has to end in a slash or file
    // begin with one.
    m_soundPlayer->play(CGlobalData::instance()->getSoundPath() + file);
}
