// The library's callbacks: what arrives on its threads, how it reaches the GUI thread,
// and the facade's own slots that follow from it.
#include "cgloballogic.h"

#include <QThread>

#include <atomic>
#include <cstring>

#include "appsettings.h"
#include "calarmsoundplayer.h"
#include "callevent.h"
#include "cglobaldata.h"
#include "cmodelmanager.h"
#include "configtypes.h"
#include "csqllogmanager.h"
#include "ctoastentry.h"
#include "recordtext.h"

namespace {

// Texts the library hands over have no stated size; none of them is longer.
constexpr std::size_t kMaxCallbackText = 4096;
// Replaces kMaxCallbackText as the limit on both texts of a by-file download progress report.
constexpr std::size_t kDownloadTextBytes = 255;
// Limit given to recordtext::Set for the stream type text of a log row, on top of the size of the
// Info field itself.
constexpr std::size_t kShortInfoBytes = 64;
// A picture of (3, 23) larger than this is not a picture.
constexpr intptr_t kMaxPictureBytes = 64 * 1024 * 1024;

// The facade the callbacks may reach, and how many callbacks are inside it. The
// facade clears the first and waits for the second to drop to zero before it goes,
// so a callback that raced its destruction never touches freed memory.
std::atomic<CGlobalLogic*> g_live{nullptr};
// Raised before g_live is read. With sequentially consistent atomics, either the callback sees the
// cleared pointer and does nothing, or the destructor sees a count above zero and waits for it.
std::atomic<int> g_inCallback{0};

// Counts its callback for as long as the object lives, so leaving by any path lowers the count
// again. It has to be the first local of a callback: built after g_live is read, it would leave a
// gap in which the facade could go while the callback already holds its pointer.
class CallbackScope
{
public:
    CallbackScope() { g_inCallback.fetch_add(1); }
    ~CallbackScope() { g_inCallback.fetch_sub(1); }
};

// A null pointer gives an empty array, so callers can pass a parameter on without testing it
// first.
QByteArray CallbackBytes(intptr_t p, std::size_t max = kMaxCallbackText)
{
    return p ? recordtext::Bytes(reinterpret_cast<const char*>(p), max) : QByteArray();
}

// A bit-rate answer's 32 integers.
QByteArray BitRateList(intptr_t p)
{
    // 128 bytes, copied as a block without looking at the content, so a non-null pointer must have
    // that many readable bytes behind it.
    constexpr int kListBytes = 32 * 4;
    // An empty array stands for "no list"; dispatch turns it back into a null pointer for the
    // receivers.
    return p ? QByteArray(reinterpret_cast<const char*>(p), kListBytes) : QByteArray();
}

// Copies a library record byte by byte while its pointer is still valid, so T must be a plain
// structure without members that own anything. A null pointer gives a record of zeros instead of
// uninitialised memory.
template <typename T>
T CopyOrZero(intptr_t p)
{
    T out;
    if (p)
        std::memcpy(static_cast<void*>(&out), reinterpret_cast<const void*>(p), sizeof(T));
    else
        std::memset(static_cast<void*>(&out), 0, sizeof(T));
    return out;
}

// Channel in the top 8 bits, device below.
long Binding(intptr_t device, intptr_t channel)
{
    // Channel 2 of device 5 becomes 0x02000005. The device must stay below 2^24, or its upper bits
    // would mix with the channel's. The shift is done unsigned, so a channel of 128 or more does
    // not run into a sign bit.
    return long((uint32_t(channel) << 24) | uint32_t(device));
}

// The camera as the device tree names it: a recorder's channel with its recorder.
QString CameraName(int device, int channel)
{
    // Reads the tree's items directly, so it is called from work already queued to the GUI thread
    // and not from a callback. An unknown device still gets a text, made from its number.
    CModelManager* models = CModelManager::instance();
    const QStandardItem* owner = models->findDeviceItem(CModelManager::DeviceTree, device);
    if (!owner)
        return CGlobalLogic::tr("device %1").arg(device);
    const QStandardItem* camera = models->findChannelItem(CModelManager::DeviceTree, device, channel, 2);
    // The search may find no channel item, or the device's own item. The device's name then stands
    // alone, which avoids a text such as "Door of Door".
    if (!camera || camera == owner)
        return owner->text();
    return CGlobalLogic::tr("%1 of %2").arg(camera->text(), owner->text());
}

}  // namespace

// Prepares everything a callback's signal may need before the library is started, because reports
// can arrive as soon as it runs.
CGlobalLogic::CGlobalLogic()
    : QObject(nullptr)
{
    // Qt needs these types registered by name before a queued connection can carry them as
    // arguments.
    qRegisterMetaType<Kalvo_LanDeviceInfo>("Kalvo_LanDeviceInfo");
    qRegisterMetaType<Kalvo_DeviceInfo>("Kalvo_DeviceInfo");
    qRegisterMetaType<Kalvo_DeviceGroupInfo>("Kalvo_DeviceGroupInfo");
    qRegisterMetaType<Kalvo_UserInfo>("Kalvo_UserInfo");
    qRegisterMetaType<TourProjectInfo>("TourProjectInfo");
    qRegisterMetaType<Kalvo_AIFaceInfo_CV_Face*>("Kalvo_AIFaceInfo_CV_Face*");
    // Connected while the facade is being built, so these slots come before those of any receiver
    // that connects later: Qt calls slots in the order of connection.
    connect(this, &CGlobalLogic::updateDeviceStatus, this, &CGlobalLogic::onUpdateDeviceStatus);
    connect(this, &CGlobalLogic::updateRealPlayStatus, this, &CGlobalLogic::onUpdateRealPlayStatus);
    connect(this, &CGlobalLogic::closeVideoByDeviceDisConnect, this, &CGlobalLogic::onCloseVideoByDeviceDisConnect);
    qRegisterMetaType<Kalvo_LogInfo>("Kalvo_LogInfo");
    qRegisterMetaType<Kalvo_RecordInfo>("Kalvo_RecordInfo");
    connect(this, &CGlobalLogic::alarmInfo, this, &CGlobalLogic::onAlarmInfo);
    connect(this, &CGlobalLogic::notifyRebootResult, this, &CGlobalLogic::onNotifyRebootResult);

    // Published before the library starts, since messageCallback drops whatever arrives while the
    // pointer is null. The same pointer goes to the library as user data, which the callbacks
    // compare with this one.
    g_live.store(this);
    Kalvo_Client_Init(0, &CGlobalLogic::messageCallback, this, 0);
}

CGlobalLogic::~CGlobalLogic()
{
    // The order matters. The library is shut down while callbacks can still get through, then the
    // pointer is cleared so no new one gets in, and then those already inside are waited for.
    // Waiting before clearing would let another callback enter after the count was seen at zero.
    Kalvo_Client_UnInit();
    g_live.store(nullptr);
    // Never ends if the facade is destroyed from inside one of its own callbacks, as that callback
    // keeps the count above zero. A callback must not wait for this thread either.
    while (g_inCallback.load() != 0)
        QThread::yieldCurrentThread();
    CSqlLogManager::release();
    // What the callbacks queued for this object is dropped with it.
}

// Entry point for the library's messages, on whatever thread it uses. It enters the count, checks
// the facade and leaves the decoding to dispatch. The library gets 0 back in every case.
int CGlobalLogic::messageCallback(int32_t type, int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4,
                                  intptr_t p5, intptr_t p6, void* user)
{
    CallbackScope scope;
    // Read once into a local, so the pointer that is tested is the one that is used. Comparing it
    // with user drops a message registered for another object.
    CGlobalLogic* self = g_live.load();
    if (self && self == user)
        self->dispatch(type, code, p1, p2, p3, p4, p5, p6);
    return 0;
}

// Guarded like messageCallback, because position reports race with the facade's destruction in the
// same way.
void CGlobalLogic::playbackPosCallback(int32_t v1, int32_t v2, int32_t v3, int32_t v4, void* user)
{
    CallbackScope scope;
    CGlobalLogic* self = g_live.load();
    if (self && self == user)
        self->positionChanged(v1, v2, v3, v4);
}

// The call runs after the library's callback has returned, so whatever it captures must own its
// data or be kept alive by something captured with it.
template <typename F>
void CGlobalLogic::onGuiThread(F&& f)
{
    // Queued even from the GUI thread: a library call that reports on its caller's
    // thread must not re-enter the pages from inside that call.
    PostCall(this, std::forward<F>(f));
}

// Receiving end of onGuiThread: a posted call is run here, and an event Run does not accept goes
// on to QObject.
void CGlobalLogic::customEvent(QEvent* event)
{
    if (!CCallEvent::Run(event))
        QObject::customEvent(event);
}

// Runs on the library's thread. It turns the raw parameters into typed values, copies what the
// library may take back, and queues the signal or log entry. The members touched by the queued
// calls, such as the recording marks and the playback log state, therefore need no lock.
void CGlobalLogic::dispatch(int32_t type, int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4,
                            intptr_t p5, intptr_t p6)
{
    const long device = long(p1);
    const int channel = int(p2);
    const int v3 = int(p3);
    // For an alarm the code is the kind of alarm, so it is sorted out before type and code are
    // combined into a pair.
    if (type == KALVO_CB_TYPE_ALARM) {
        dispatchAlarm(code, p1, p2, p3, p4);
        return;
    }
    const int32_t pair = KALVO_CB_PAIR(type, code);
    switch (pair) {
    case KALVO_CB_DEVICE_EDITED:
        // The record is read when the queued call runs, so receivers get the state of that moment.
        // If it can't be read by then, no signal goes out.
        onGuiThread([this, device] {
            Kalvo_DeviceInfo record;
            if (getDeviceInfo(int32_t(device), &record) > 0)
                emit updateDeviceInfo(record);
        });
        break;
    case KALVO_CB_LOGIN_RESULT: {
        // Any positive answer becomes 1, the one value onUpdateDeviceStatus takes as connected;
        // zero and negative codes pass unchanged. So 7 gives 1, while -3 stays -3.
        const int status = v3 > 0 ? 1 : v3;
        onGuiThread([this, device, status] {
            emit updateDeviceStatus(device, status);
            Kalvo_DeviceInfo record;
            if (getDeviceInfo(int32_t(device), &record) > 0)
                emit updateDeviceInfo(record);
        });
        break;
    }
    case KALVO_CB_DEVICE_DROPPED:
        // Takes the same path as a failed login: status 0 ends in the disconnected branch of
        // onUpdateDeviceStatus.
        onGuiThread([this, device] { emit updateDeviceStatus(device, 0); });
        break;
    case KALVO_CB_TALK_STARTED:
    case KALVO_CB_TALK_STOPPED: {
        const int status = pair == KALVO_CB_TALK_STARTED ? 1 : 0;
        onGuiThread([this, device, status] { onUpdateTalkStatus(device, status); });
        break;
    }
    case KALVO_CB_REBOOT_RESULT:
        onGuiThread([this, device, v3] { emit notifyRebootResult(device, v3); });
        break;
    case KALVO_CB_DEVICE_LOG_RECORD: {
        // A null p4 still sends a record of zeros, so receivers get v3 even when there is no entry
        // to show.
        const Kalvo_LogInfo record = CopyOrZero<Kalvo_LogInfo>(p4);
        onGuiThread([this, record, v3] { emit deviceLogInfoSearch(record, v3); });
        break;
    }
    case KALVO_CB_DEVICE_LOG_STATE:
        onGuiThread([this, device, channel, v3] { emit emitLoginfoDeviceBtnState(device, channel, v3); });
        break;
    case KALVO_CB_RECORD_FILE_ENTRY: {
        const Kalvo_RecordInfo record = CopyOrZero<Kalvo_RecordInfo>(p4);
        onGuiThread([this, device, channel, record, v3] { emit recordSearched(device, channel, record, v3); });
        break;
    }
    case KALVO_CB_PLAN_RECORD_STARTED:
    case KALVO_CB_PLAN_RECORD_STOPPED: {
        const int subType = pair == KALVO_CB_PLAN_RECORD_STARTED ? 5 : 6;
        onGuiThread([this, device, channel, subType, v3] { logOperation(device, channel, subType, v3); });
        break;
    }
    case KALVO_CB_PLAY_STATUS: {
        // A negative p6 overrides the stream in v3: v3 = 1 with p6 = -4 gives -1.
        // onUpdateRealPlayStatus neither logs nor forwards -1, but other receivers of the signal
        // still get it.
        const int status = p6 < 0 ? -1 : v3;
        onGuiThread([this, device, channel, status] { emit updateRealPlayStatus(device, channel, status); });
        break;
    }
    case KALVO_CB_CHANNEL_CLOSED:
        // 2 is the status onUpdateRealPlayStatus treats as the end of a preview.
        onGuiThread([this, device, channel] { emit updateRealPlayStatus(device, channel, 2); });
        break;
    case KALVO_CB_CLOSED_BY_DISCONNECT: {
        const int stream = int(p6);
        onGuiThread([this, device, channel, v3, stream] {
            emit closeVideoByDeviceDisConnect(device, channel, v3, stream);
        });
        break;
    }
    case KALVO_CB_WINDOW_OPENED:
    case KALVO_CB_WINDOW_CLOSED: {
        const long binding = Binding(p1, p2);
        const bool opened = pair == KALVO_CB_WINDOW_OPENED;
        onGuiThread([this, device, channel, v3, binding, opened] {
            if (opened) {
                // Back from waiting for its device: as the operator had set it.
                int32_t back[4];
                // The array is read only when returnColour reports success; otherwise it holds
                // nothing defined.
                if (returnColour(v3, binding, back))
                    setColorInfo(v3, back);
                emit showVideoRsp(v3, binding);
                // Dropped after any opening, whether or not the colour was used, so a later
                // opening of the same window does not bring back an old setting.
                m_returnColours.remove(v3);
            } else {
                forgetRecordings(v3);
                emit closeVideoRsp(v3);
            }
            emit showFishEyeEnable(v3, device, channel);
        });
        break;
    }
    case KALVO_CB_CAPTURE_DONE: {
        // Without a path there is no picture to report, so the capture ends in a message and no
        // signal. Code on the library's thread uses postMessage; calls already queued to the GUI
        // thread use showMessage.
        if (!p4) {
            CToastEntry::postMessage(tr("Capture Failed!"));
            break;
        }
        const QString path = QString::fromLocal8Bit(CallbackBytes(p4));
        onGuiThread([this, device, channel, v3, path] {
            // A negative v3 is no window: such a capture was asked for by the device configuration
            // and has its own signal.
            if (v3 >= 0)
                emit capturePicture(device, channel, v3, path);
            else
                emit capturePictureByDeviceConfig(device, channel, v3, path);
        });
        break;
    }
    case KALVO_CB_RECORDING_STARTED:
    case KALVO_CB_RECORDING_STOPPED: {
        const bool started = pair == KALVO_CB_RECORDING_STARTED;
        // p4 says whether the request succeeded. A start with p4 = 1 means recording, with p4 = 0
        // not; a stop with p4 = 1 means not recording, with p4 = 0 the recording goes on.
        const bool recording = started ? p4 != 0 : p4 == 0;
        const bool byHand = p5 != 0;
        // Recordings by hand and by plan are marked separately for each window, and the status
        // sent is true while either mark is left. If window 3 has both and the plan's ends,
        // receivers are still told it is recording.
        onGuiThread([this, device, channel, v3, recording, started, byHand] {
            if (byHand)
                onRecordingByHand(v3, recording, started);
            else if (recording)
                m_recordingByPlan.insert(v3);
            else
                m_recordingByPlan.remove(v3);
            // Either recording's end leaves the mark of the other.
            emit updateRecordStatus(device, channel, v3,
                                    m_recordingByHand.contains(v3) || m_recordingByPlan.contains(v3));
        });
        break;
    }
    case KALVO_CB_PICTURE_SIZE:
        onGuiThread([this, device, channel, v3] { emit resolutionChanged(int(device), channel, v3); });
        break;
    case KALVO_CB_PLAYBACK_OPENED: {
        const long binding = Binding(p1, p2);
        onGuiThread([this, v3, binding] { emit openPlaybackRsp(v3, binding); });
        break;
    }
    case KALVO_CB_PLAYBACK_CLOSED:
        onGuiThread([this, v3] { emit closePlayBackRsp(v3); });
        break;
    case KALVO_CB_DOWNLOAD_BY_FILE_PROGRESS: {
        // Each report carries its own copies; they live until every receiver has run.
        QByteArray file = CallbackBytes(p4, kDownloadTextBytes);
        QByteArray name = CallbackBytes(p5, kDownloadTextBytes);
        const long task = long(p6);
        // Mutable because the signal takes writable char pointers, which a const capture could not
        // give. A missing text arrives as an empty string, not as null, since data() of an empty
        // array points at a terminator.
        onGuiThread([this, device, channel, v3, file, name, task]() mutable {
            emit updateDownloadFilesPos(device, channel, v3, file.data(), name.data(), task);
        });
        break;
    }
    case KALVO_CB_DOWNLOAD_BY_TIME_PROGRESS: {
        const QString file = QString::fromLocal8Bit(CallbackBytes(p5));
        const QString name = QString::fromLocal8Bit(CallbackBytes(p4));
        const long task = long(p6);
        onGuiThread([this, device, channel, v3, file, name, task] {
            emit downloadByTimePosChanged(device, channel, v3, file, name, task);
        });
        break;
    }
    case KALVO_CB_DOWNLOAD_BY_FILE_STATE: {
        // The name is the library's only during this call.
        const QByteArray name = CallbackBytes(p4);
        onGuiThread([this, device, channel, name, v3] {
            emit updateDownloadFileState(device, channel, name.constData(), v3);
        });
        break;
    }
    case KALVO_CB_DOWNLOAD_BY_TIME_STATE: {
        const QString name = QString::fromLocal8Bit(CallbackBytes(p4));
        onGuiThread([this, device, channel, name, v3] { emit downloadByTimeState(device, channel, name, v3); });
        break;
    }
    case KALVO_CB_PLAYBACK_PAUSED: {
        const bool local = p6 == 0;
        // The log state says which end row positionChanged has to write: 0 none, 1 for a playback
        // that is not local, 2 for a local one. A local report raises 1 to 2, and a later one that
        // is not local leaves 2 as it is.
        onGuiThread([this, local] {
            if (m_playbackLogState == 0)
                m_playbackLogState = 1;
            if (local)
                m_playbackLogState = 2;
        });
        break;
    }
    case KALVO_CB_PLAYBACK_STARTED: {
        const int window = int(p5);
        const int origin = int(p6);
        onGuiThread([this, device, channel, v3, window, origin] {
            // v3 = 0 means playing: it sends false here and true to the paused style below. Any
            // other value sends the opposite pair.
            emit playbackStoped(v3 != 0, device, channel, window);
            emit emitChangedPausedStyle(v3 == 0);
            logPlayback(int32_t(device), channel, v3, origin);
            if (m_playbackLogState == 0)
                m_playbackLogState = 1;
            if (origin == 0)
                m_playbackLogState = 2;
        });
        break;
    }
    case KALVO_CB_PLAYBACK_SPEED:
        onGuiThread([this, v3] {
            // A report gives the new speed but not the direction of the change, so both signals
            // carry it.
            emit playbackFastedSpeed(v3);
            emit playbackSlowedSpeed(v3);
        });
        break;
    case KALVO_CB_TOUR_STEP:
        onGuiThread([this, v3] {
            // Tested when the call runs, not when the report arrives, so a tour page closed in
            // between changes no windows.
            if (m_tourPage)
                emit tourChangeWindowMode(v3);
        });
        break;
    case KALVO_CB_PTZ_DONE: {
        const int value = int(p4);
        onGuiThread([this, device, channel, v3, value] {
            // Each result is logged first; only the two errors below also tell the operator. Other
            // failures show no message here.
            logPtzCommand(device, channel, v3, value);
            // As the configuration pages tell a record the device's maker does not have.
            if (value == KALVO_ERR_UNSUPPORTED)
                CToastEntry::showMessage(tr("PTZ") + QLatin1Char(' ') + errorString(value));
            // The library tells a press its device kept silent on once its own wait has passed.
            else if (value == KALVO_ERR_TIMEOUT)
                CToastEntry::showMessage(tr("PTZ: %1 did not answer").arg(CameraName(device, channel)));
        });
        break;
    }
    case KALVO_CB_MANUAL_RECORD_STATE: {
        const int value = int(p4);
        onGuiThread([this, device, channel, v3, value] { logSound(device, channel, v3, value); });
        break;
    }
    case KALVO_CB_PICTURE_CAPTURED:
        onGuiThread([this, device, channel, v3] { logVideoColor(device, channel, v3); });
        break;
    case KALVO_CB_STORES_LOADED:
        onGuiThread([this] { logLogin(); });
        break;
    case KALVO_CB_VIEW_PROJECT_REMOVED: {
        // Checked before the copy, so a missing project is not logged as a view of zeros.
        if (!p4)
            break;
        const Kalvo_ProjectInfo view = CopyOrZero<Kalvo_ProjectInfo>(p4);
        onGuiThread([this, view] { logRemoveView(view); });
        break;
    }
    case KALVO_CB_VIDEO_PICTURE: {
        QByteArray picture;
        // Sizes from 1 to 67108864 bytes are copied. Anything else leaves the array empty, and the
        // signal still goes out, with a null pointer and size 0.
        if (p4 && p6 > 0 && p6 <= kMaxPictureBytes)
            picture = QByteArray(reinterpret_cast<const char*>(p4), qsizetype(p6));
        const int width = int(p5);
        // The pointer belongs to the captured copy and is valid only while the signal is being
        // delivered; a receiver that needs the picture longer must copy it.
        onGuiThread([this, device, channel, v3, width, picture]() mutable {
            emit showVideoPicture(int(device), picture.isEmpty() ? nullptr : picture.data(),
                                  ulong(picture.size()), channel, width, v3);
        });
        break;
    }
    case KALVO_CB_CONFIG_READ: {
        const char* buffer = reinterpret_cast<const char*>(p4);
        const int size = int(p5), result = int(p6);
        // The answer carries the read's record until it has been handed out.
        const Pending read{false, p4, 0, v3};
        // release runs now, on the library's thread, and its result moves into the queued call.
        // That keeps the memory behind buffer valid until the signal has been delivered, although
        // only the pointer is passed. Dropping this capture, which looks unused, would leave
        // receivers with a dangling pointer.
        onGuiThread([this, device, channel, v3, buffer, size, result, record = release(read)] {
            emit deviceConfigUpdated(device, channel, v3, buffer, size, result);
        });
        break;
    }
    case KALVO_CB_CONFIG_SAVED: {
        const int result = int(p4);
        // A save is found by device, channel and type, whereas a read is found by the address of
        // its buffer. Nothing is kept for the queued call, as the saved signal carries no buffer.
        release(Pending{true, p1, channel, v3});  // the library is done with the record
        onGuiThread([this, device, channel, v3, result] {
            if (v3 == ConfigType::kOutputMode)
                emit outputModeConfigChanged(device, channel);
            emit deviceConfigSaved(device, channel, v3, result);
        });
        break;
    }
    case KALVO_CB_BIT_RATE_VALUES: {
        // The library's list lives only during the callback; the pages read it later.
        QByteArray list = BitRateList(p4);
        const int result = int(p6);
        onGuiThread([this, device, channel, result, list]() mutable {
            emit getQualifiedRate(device, channel, result, list.isEmpty() ? nullptr : list.data());
        });
        break;
    }
    case KALVO_CB_ENCODER_BIT_RATES: {
        QByteArray list = BitRateList(p4);
        const int result = int(p6);
        onGuiThread([this, device, channel, v3, list, result]() mutable {
            emit deviceConfigGetEncodeBitRateValue(device, channel, v3, list.isEmpty() ? nullptr : list.data(), result);
        });
        break;
    }
    case KALVO_CB_CHANNEL_NAMES_READ: {
        char* names = reinterpret_cast<char*>(p4);
        onGuiThread([this, device, names, v3] { emit updateChannelNames(device, names, v3); });
        break;
    }
    case KALVO_CB_FISH_EYE_MODE: {
        const bool enabled = p6 != 0;
        onGuiThread([this, device, enabled, channel, v3] { emit updateFishEyeEnable(device, enabled, channel, v3); });
        break;
    }
    case KALVO_CB_UPGRADE_PROGRESS: {
        const long handle = long(p6);
        // In this report the second parameter is the upgrade's mode, not a channel; mode 2 is the
        // batch upgrade with its own signal.
        const int mode = channel, percent = v3, state = int(p4), error = int(p5);
        onGuiThread([this, device, handle, mode, percent, state, error] {
            if (mode == 2)
                emit updateDeviceBatchUpgradeProgress(device, handle, mode, percent, state, error);
            else
                emit updateDeviceUpgradeProgress(device, handle, mode, percent, state, error);
        });
        break;
    }
    case KALVO_CB_LOCAL_FAILURE:
        if (p4) {
            // p3 is the text's length when positive, and is capped: 100 stays 100, 10000 becomes
            // 4096. Zero or a negative value means the length is not given, and the general limit
            // applies.
            const std::size_t length = p3 > 0 ? std::min<std::size_t>(std::size_t(p3), kMaxCallbackText)
                                              : kMaxCallbackText;
            const QString text = QString::fromLocal8Bit(CallbackBytes(p4, length));
            if (!text.isEmpty())
                CToastEntry::postMessage(text);
        }
        break;
    // Pairs not listed above are ignored.
    default:
        break;
    }
}

// Still on the library's thread. An alarm that passes its filter becomes a log record, which
// onAlarmInfo later stores and sounds.
void CGlobalLogic::dispatchAlarm(int32_t kind, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4)
{
    // The filters are atomic flags of the settings store.
    const bool taken = (kind == 2 && AppSettings::getMotionDetectAlarm()) ||
                       (kind == 0 && AppSettings::getVideoLossAlarm()) ||
                       (kind == 4 && AppSettings::getBlindDetectAlarm()) || (kind == 1 && AppSettings::getIOAlarm());
    // An alarm that is switched off, or of a kind not listed above, stops here: no signal, no log
    // row and no sound.
    if (!taken)
        return;
    Kalvo_LogInfo r;
    // Clears the fields not set below, so the record carries no leftover stack content into the
    // log.
    std::memset(&r, 0, sizeof r);
    // Going through uint32_t keeps times after January 2038 positive: 2147483648 seconds stays in
    // 2038 instead of turning into a date in 1901. The date and time parts are local time.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(uint32_t(p3)));
    r.LogType = 1;
    r.SubLogType = kind;
    r.Year = when.date().year();
    r.Month = when.date().month();
    r.Day = when.date().day();
    r.Hour = when.time().hour();
    r.Minute = when.time().minute();
    r.Second = when.time().second();
    r.DeviceID = int32_t(p1);
    r.ChannelID = int32_t(p2);
    r.ID = -1;
    r.Status = int32_t(p4);
    onGuiThread([this, r] { emit alarmInfo(r); });
}

// Passes each position on, and also notices the end of a playback to write its closing log row.
void CGlobalLogic::positionChanged(int32_t v1, int32_t v2, int32_t v3, int32_t)
{
    onGuiThread([this, v1, v2, v3] {
        emit playbackTimePos(v1, v2, v3);
        // A v2 of -1 marks the end; any other value is just a position and needs no log.
        if (v2 != -1)
            return;
        if (m_playbackLogState == 2)
            logPlayback(m_lastPlaybackDevice, m_lastPlaybackChannel, 1, 0);
        else if (m_playbackLogState == 1)
            logPlayback(m_lastPlaybackDevice, m_lastPlaybackChannel, 1, 1);
        else
            return;
        // Cleared once the row is written, so a second end report for the same playback adds no
        // other row.
        m_playbackLogState = 0;
    });
}

// ---- Slots ----

void CGlobalLogic::onUpdateDeviceStatus(long device, int status)
{
    // Only 1 counts as connected. Zero and the negative login errors take the other branch, so a
    // failed login is announced like a lost device.
    if (status == 1) {
        emit deviceConnected(device);
        reconnectPreview(int32_t(device));
    } else {
        emit deviceDisconected(device);
    }
    emit updateDeviceDisconnectStatus(device, status);
}

void CGlobalLogic::onUpdateRealPlayStatus(long device, int channel, int status)
{
    // 0 and 1 name the stream that started, main or sub, and 2 is a stop. Other values, such as
    // the -1 dispatch makes of a failure, write no row.
    if (status == 0 || status == 1) {
        emit realPlayStarted(device, channel, status);
        Kalvo_LogInfo r = operationRecord(int32_t(device), channel, 3);
        const QString info = tr("Stream Type:") + (status == 0 ? tr("Main Stream") : tr("Sub Stream"));
        recordtext::Set(r.Info, sizeof r.Info, info, kShortInfoBytes);
        writeLog(r);
    } else if (status == 2) {
        emit realPlayStoped(device, channel);
        writeLog(operationRecord(int32_t(device), channel, 4));
    }
}

void CGlobalLogic::onCloseVideoByDeviceDisConnect(long device, int channel, int window, int stream)
{
    awaitReturn(int32_t(device), channel, window, stream);
}

void CGlobalLogic::onAlarmInfo(Kalvo_LogInfo record)
{
    // Motion comes often and is not worth a log row.
    if (record.SubLogType != 2)
        writeLog(record);
    // The sound settings are separate from the filters in dispatchAlarm: switching a sound off
    // keeps the log row, while switching the alarm off stops both.
    switch (record.SubLogType) {
    case 0:
        if (AppSettings::getSoundVL())
            playAlarmSound(QStringLiteral("lost.wav"));
        break;
    case 1:
        if (AppSettings::getSoundIOAlarm())
            playAlarmSound(QStringLiteral("outAlarm.wav"));
        break;
    case 2:
        if (AppSettings::getSoundMD())
            playAlarmSound(QStringLiteral("motion.wav"));
        break;
    case 4:
        if (AppSettings::getSoundBD())
            playAlarmSound(QStringLiteral("cover.wav"));
        break;
    default:
        break;
    }
}

void CGlobalLogic::onNotifyRebootResult(long, int result)
{
    // Zero counts as a failure too, and its text comes from errorString like that of the negative
    // codes.
    if (result > 0)
        CToastEntry::showMessage(tr("Reboot device success"));
    else
        CToastEntry::showMessage(tr("Reboot error") + QLatin1Char(',') + errorString(result));
}

void CGlobalLogic::onUpdateTalkStatus(long device, int status)
{
    if (status != 0 && status != 1)
        return;
    // Talk belongs to the device as a whole, so the row is written with channel 0; 12 is the start
    // and 13 the end.
    writeLog(operationRecord(int32_t(device), 0, status == 1 ? 12 : 13));
}
