#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kalvometatypes.h"

class IAlarmSoundPlayer;

// The main program's one door to the client library. It starts the library with its
// callback before anybody logs in and stops it when it goes; it offers a method per
// library function the pages use (texts in and out in the local 8-bit encoding,
// times as seconds since 1970), keeps CGlobalData's playing list in step with every
// preview it starts or stops, turns enumerations into one signal per item, and
// writes the operation-log records of what it does.
//
// Lives on the GUI thread. The library's callbacks arrive on its threads; each is
// converted and copied there and its signals are emitted on the GUI thread, so every
// receiver runs there and pointers that a signal carries are valid for the whole
// emission. Nothing reaches a receiver once the facade has gone.
class CGlobalLogic : public QObject
{
    Q_OBJECT
public:
    // Created on the first call, on the GUI thread; that starts the library.
    static CGlobalLogic* instance();
    // Stops the library and deletes the facade (program end).
    static void destroy();
    // The facade, or null before instance() and after destroy(). Any thread.
    static CGlobalLogic* current();

    // ---- Result code texts and IPv6 texts (static, any thread) ----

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

    // ---- The library's callbacks (library threads) ----

    static int messageCallback(int32_t type, int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4,
                               intptr_t p5, intptr_t p6, void* user);
    // Playback and download position: (window, position, time low, time high).
    static void playbackPosCallback(int32_t v1, int32_t v2, int32_t v3, int32_t v4, void* user);

    // ---- Plain forwarders ----

    int32_t createPlayWindow(int32_t window, void* handle, int32_t kind);
    int32_t getWndChannelInfo(int32_t window, int32_t* device, int32_t* channel);
    int32_t getLoginedUser(Kalvo_UserInfo* user);
    bool getUserPower(int32_t right);
    int32_t getVendorCap();
    int32_t getPlatformCap();
    int32_t captureByWnd(int32_t window, int32_t unused, const char* path);
    int32_t isRecording(int32_t window);
    int32_t stopAllRecord();
    int32_t openSound(int32_t window);
    int32_t closeSound(int32_t window);
    int32_t sendPTZCommand(int32_t window, int32_t command, int32_t speed, int32_t value);
    int32_t startTalk(int32_t device);
    int32_t stopTalk(int32_t device);
    int32_t rebootDevice(int32_t device);
    int32_t sycDeviceTime(int32_t device);
    int32_t getAlarmArmConfig(int32_t device, int32_t number, int32_t source, void* record);
    int32_t setAlarmArmConfig(int32_t device, int32_t number, int32_t source, void* record);
    int32_t getFirstDevice(Kalvo_DeviceInfo* device, int32_t unused = 0);
    int32_t getNextDevice(Kalvo_DeviceInfo* device, int32_t unused = 0);
    int32_t getTourProjectsCount();
    int32_t getTourProject(int32_t index, TourProjectInfo* project);
    int32_t editTourProject(int32_t index, const TourProjectInfo* project);
    int32_t startTour(int32_t firstWindow);
    int32_t stopTour();
    int32_t isTouring();
    int32_t removeViewProject(int32_t id);
    int32_t enableAutoModDeviceIP(int32_t flag);
    int32_t modifyIPWithoutLogin(const char* key, const char* address, int32_t port, const char* netmask,
                                 const char* gateway, const char* user, const char* password);
    int32_t getRecordSettings(RecordSettingsInfo* settings);
    int32_t startDeviceUpgrade(int32_t device, const char* file, int32_t option, int32_t mode);
    int32_t startDeviceBatchUpgrade(const char* file, int32_t option, const int32_t* devices, int32_t count);
    int32_t getAllRecordPlanDevices(int32_t a, int32_t b);
    int32_t addRecordPlanTime(int32_t a);
    int32_t getRecordPlanTimeByIDandChannel(int32_t a, int32_t b, int32_t c);
    int32_t fastPlayback(int32_t window);
    int32_t slowPlayback(int32_t window);
    int32_t seekPlayback(int32_t window, int32_t position);
    int32_t getPlaybackStatus(int32_t window);
    int32_t playbackNextFrame(int32_t window);
    int32_t playbackPreFrame(int32_t window);
    int32_t getPlayStatus(int32_t window, int32_t* state);
    int32_t getPlaySpeed(int32_t window);
    int32_t stopDownloadRecordFile(int32_t id);

    // ---- Record search, playback and downloads ----

    int32_t queryDeviceRecord(int32_t device, int32_t channel, const QDateTime& start, const QDateTime& end,
                              int32_t type, int32_t queryId);
    int32_t playbackByFile(int32_t window, const QList<Kalvo_RecordInfo>& records, const QDateTime& start);
    int32_t stopPlayback(int32_t window);
    int32_t pausePlayback(int32_t window);
    int32_t startDownloadRecordFile(const Kalvo_RecordInfo* record);
    int32_t downloadByTime(const DownloadByTimeRequest* request);
    int32_t setDownloadPath(const QString& path);
    QString getDownloadPath();

    // Device configuration. The library writes a read's answer into the record, and reads a
    // save's record, on its own thread: the facade holds the record until the answer has
    // been handed out (or the library is shut down), so its owner may go meanwhile.
    int32_t getDeviceConfig(int32_t device, int32_t channel, int32_t type, std::shared_ptr<char[]> record,
                            int32_t size, int32_t extra);
    int32_t setDeviceConfig(int32_t device, int32_t channel, int32_t type, std::shared_ptr<char[]> record,
                            int32_t size);
    // Whether the library has begun the device's last save of that channel and type, or
    // has answered it: the library runs a device's requests one after another, in the
    // order they came, whoever asked for them.
    bool saveBegun(int32_t device, int32_t channel, int32_t type) const;
    // How long ago the library began the last save of the device's record, in ms; -1 while
    // one waits for its turn or none began.
    qint64 saveBegunMs(int32_t device, int32_t channel, int32_t type) const;
    int32_t getDeviceConfig_V2(int32_t handle, int32_t channel, int32_t type, void* buffer, int32_t size,
                               int32_t extra);
    int32_t setDeviceConfig_V2(int32_t handle, int32_t channel, int32_t type, const void* buffer, int32_t size);
    int32_t getDeviceEncodeConfigBitRateValue(int32_t device, int32_t reserved, const void* record, int32_t channel,
                                              int32_t stream, const int32_t* options);
    int32_t getDeviceEncodeConfigBitRateValueByFrameChanged(int32_t device, int32_t reserved, const void* record,
                                                            int32_t channel, const int32_t* frameValues,
                                                            int32_t stream, int32_t reserved2);
    int32_t searchWifiDevices(int32_t device, int32_t channel, void* buffer);
    // ---- Converting wrappers ----

    int32_t userLogin(const QString& user, const QString& password, int32_t accountType, const QString& server);
    int32_t editUser(const QString& name, const QString& newName, const QString& password, int32_t rights);
    // true only when the library removed the user.
    bool removeUser(const QString& name);
    int32_t displayRegion(int32_t window, int32_t v1, int32_t v2, int32_t v3, int32_t v4, int32_t v5, int32_t v6,
                          uint8_t enable);
    int32_t getGroupList(Kalvo_DeviceGroupInfo* groups, int32_t* count);
    int32_t getGroupInfo(int32_t group, Kalvo_DeviceGroupInfo* record);
    // Any thread.
    int32_t getDeviceInfo(int32_t device, Kalvo_DeviceInfo* record);
    int32_t captureByChannel(int32_t device, int32_t channel, int32_t value);
    int32_t setColorInfo(int32_t window, const int32_t* values);
    int32_t getColorInfo(int32_t window, int32_t* values);
    int32_t setCapturePath(const QString& path);
    QString getCapturePath();
    int32_t changeRecordFormatToAvi(const QString& source, const QString& target);
    // The fish-eye mode of the device channel that a window shows (0, 0 when none).
    int32_t setFishEyeMode(int32_t window, int32_t mode);
    // A page of the log kept on the named device: operation 0 new search, 1 previous, 2 next.
    int32_t queryDeviceLogInfo(const QString& deviceName, int32_t reserved, int32_t logType, const QDateTime& start,
                               const QDateTime& end, int32_t operation);
    // The device's display split for a pane count; the record stays here until the
    // library has read it, the next call reuses it.
    int32_t setDeviceSplitMode(int32_t device, int32_t paneCount, int32_t value);
    int32_t setAiFaceInfo(int count, Kalvo_AIFaceInfo_CV_Face* faces, unsigned char* image, int width, int height);
    int32_t setPlayRenderStatus(int32_t firstWindow, int32_t endWindow, int32_t flag);
    int32_t addRecordPlanDevice(Kalvo_RecordPlanDevice record);
    // Any thread; blocks until the update service answers. true when an update is offered.
    static bool checkAppUpdate(char* buffer);
    int32_t startAlarmRecord(int32_t device, int32_t channel, int32_t alarmKind);
    int32_t stopAlarmRecord(int32_t device, int32_t channel, int32_t alarmKind);
    int32_t switchSound(int32_t window);
    int32_t enableRecordPlan(int32_t window);
    int32_t disableRecordPlan(int32_t window);
    // The record button (GUI thread): a window recording by hand stops, one recording by
    // plan has its plan switched off, any other records by hand now, whatever its plan's
    // days. The library's result; a start refused later is told to the operator.
    int32_t switchRecord(int32_t window);

    // ---- Previews and the playing list of CGlobalData ----

    int32_t startPreview(int32_t device, int32_t channel, int32_t window, int32_t stream);
    int32_t stopPreviewByWnd(int32_t window);
    int32_t stopPreview(int32_t device, int32_t channel);
    int32_t stopDevice(int32_t device);
    // Every channel of a device in consecutive panes from startWindow, up to the end
    // of the page that begins at firstWindow and shows paneCount panes.
    int32_t playDevice(int32_t device, int32_t startWindow, int32_t paneCount, int32_t stream, int32_t firstWindow);
    // The device is connected again: reopen its remembered and dropped panes.
    void reconnectPreview(int32_t device);
    // The device is followed to a new place: its panes close and wait for its login
    // there, as panes its drop closed do.
    void awaitDevice(int32_t device);
    // The colour of a pane that opens again after waiting for its device, while its
    // opening is told; false for any other opening.
    bool returnColour(int32_t window, long binding, int32_t* values) const;

    // ---- Enumerations into signals ----

    int32_t getAllDevices();
    int32_t getAllViewProjects();
    void getAllTourProjects();
    int32_t getAllUsers();
    // Runs on the LAN search thread; blocks for about waitMs.
    void searchDevice(int32_t waitMs, uint8_t flag, int32_t tag);
    // The devices a LAN search finds within waitMs, known ones included, with no signal:
    // for a look of the program's own. Blocks; any thread.
    static std::vector<Kalvo_LanDeviceInfo> findLanDevices(int32_t waitMs);
    // The answers of one LAN search, at most as many as a search shows.
    static std::vector<Kalvo_LanDeviceInfo> lanSearch(int32_t waitMs, uint8_t includeKnown, int32_t mode);
    int32_t queryLocalRecordByChannel(int32_t device, int32_t channel, const QDateTime& start,
                                      const QDateTime& end, int32_t type);

    // ---- Adding and removing ----

    int32_t addUser(const QString& name, const QString& password, int32_t rights);
    int32_t addGroup(const QString& name);
    int32_t removeGroup(int32_t group);
    int32_t removeDevice(int32_t device);
    int32_t addDevice(int32_t group, int32_t loginType, const QString& address, int32_t port, const QString& serial,
                      const QString& user, const QString& password, const QString& name, int32_t vendor);
    int32_t editDevice(int32_t device, const Kalvo_DeviceInfo* record);
    int32_t appendTourProject(TourProjectInfo* record);
    int32_t removeTourProject(int32_t id);
    int32_t createViewProject(const QString& name, int32_t firstWindow, int32_t count);
    int32_t getViewProject(int32_t id, Kalvo_ProjectInfo* record);

    // ---- Operation-log writers (GUI thread) ----

    void logPlayback(int32_t device, int32_t channel, int32_t kind, int32_t origin);
    void logPtzCommand(int32_t device, int32_t channel, int32_t command, int32_t value);
    void logSound(int32_t device, int32_t channel, int32_t on, int32_t value);
    void logVideoColor(int32_t device, int32_t channel, int32_t value);
    void logLogin();
    void logRemoveView(const Kalvo_ProjectInfo& view);
    void logOperation(int32_t device, int32_t channel, int32_t subType, int32_t value);

    // The live-view page running a preview tour; set and cleared by that page.
    QObject* m_tourPage = nullptr;

    // 0 no playback to log, 1 a device playback runs, 2 a local playback runs.
    int32_t playbackLogState() const { return m_playbackLogState; }

    // The player of alarm sounds; the facade's own unless a test gives one (not owned).
    void setSoundPlayer(IAlarmSoundPlayer* player);

public slots:
    // Forwards to the library: the device's channel names into the caller's 4096 bytes.
    int32_t onGetChannelName(long device, char* buffer);
    void onUpdateDeviceStatus(long device, int status);
    void onUpdateRealPlayStatus(long device, int channel, int status);
    void onCloseVideoByDeviceDisConnect(long device, int channel, int window, int stream);
    void onAlarmInfo(Kalvo_LogInfo record);
    void onNotifyRebootResult(long device, int result);
    void onUpdateTalkStatus(long device, int status);

signals:
    void searchDeviceStarted();
    void searchedOneDevice(Kalvo_LanDeviceInfo device, int tag);
    void searchDeviceEnded();
    void clearAddedDevice();
    void groupAdded(Kalvo_DeviceGroupInfo group);
    void deviceAdded(Kalvo_DeviceInfo device);
    void deviceRemoved(Kalvo_DeviceInfo device);
    void updateDeviceInfo(Kalvo_DeviceInfo device);
    void updateDeviceStatus(long device, int status);
    void playbackTimePos(long window, long position, long time);
    void playbackStateChanged();
    void playSound(QString file);
    void maximazeWindow(int window);
    void resolutionChanged(int device, int channel, int window);
    void updateRealPlayStatus(long device, int channel, int status);
    void closeVideoByDeviceDisConnect(long device, int channel, int window, int stream);
    void deviceConnected(long device);
    void deviceDisconected(long device);
    void realPlayStarted(long device, int channel, int stream);
    void realPlayStoped(long device, int channel);
    void showVideoRsp(int window, long binding);
    void closeVideoRsp(int window);
    void recordSearched(long device, long channel, Kalvo_RecordInfo record, int result);
    void playbackStoped(bool stopped, long device = 0, int channel = 0, int window = 0);
    void emitChangedNextFramedStyle(bool on);
    void emitChangedPreFramedStyle(bool on);
    void emitChangedFastedStyle(bool on);
    void emitChangedSlowedStyle(bool on);
    void emitChangedPausedStyle(bool on);
    void emitChangedStopedStyle(bool on);
    void playbackSlowedSpeed(int speed);
    void playbackFastedSpeed(int speed);
    void capturePicture(long device, int channel, int window, QString path);
    void capturePictureByDeviceConfig(long device, int channel, int window, QString path);
    void alarmMessage(long device, int channel, int kind, bool on, QDateTime time);
    void deviceLogInfoSearch(Kalvo_LogInfo record, int result);
    void userAdded(Kalvo_UserInfo user);
    void projectAdded(TourProjectInfo project);
    void projectRemoved(int id);
    void openPlaybackRsp(int window, long binding);
    void closePlayBackRsp(int window);
    void deviceConfigUpdated(long device, int channel, int type, const char* buffer, int size, int result);
    void deviceConfigSaved(long device, int channel, int type, int result);
    void outputModeConfigChanged(long device, int channel);
    void alarmInfo(Kalvo_LogInfo record);
    void getQualifiedRate(long device, int channel, int result, char* buffer);
    void deviceConfigGetEncodeBitRateValue(long device, int channel, int type, char* buffer, int result);
    void viewProjectAdded(int id, QString name);
    void clearViewProjects();
    void emitLoginfoDeviceBtnState(long device, int previous, int next);
    void notifyRebootResult(long device, int result);
    // A restart of the device was asked for; notifyRebootResult tells how it went.
    void rebootAsked(long device);
    // Another user of the client logged in: the device list is that user's now.
    void accountChanged();
    void tourChangeWindowMode(int mode);
    void groupRemoved(long group);
    void updateRecordStatus(long device, int channel, int window, bool recording);
    void updateDownloadFilesPos(long device, int channel, int position, char* file, char* name, long task);
    void downloadByTimePosChanged(long device, int channel, int position, QString file, QString name, long task);
    void updateDownloadFileState(long device, int channel, const char* name, int state);
    void downloadByTimeState(long device, int channel, QString name, int state);
    void updateChannelNames(long device, char* names, int result);
    void updateFishEyeEnable(long device, bool enabled, int value, int status);
    void config(long device);
    void updateDeviceUpgradeProgress(long device, long handle, int mode, int percent, int state, int error);
    void updateDeviceBatchUpgradeProgress(long device, long handle, int mode, int percent, int state, int error);
    void updateDeviceDisconnectStatus(long device, int status);
    void showFishEyeEnable(int window, long device, int channel);
    void showVideoPicture(int device, char* picture, ulong size, int channel, int width, int height);
    void emitSetAiFaceInfo(int count, Kalvo_AIFaceInfo_CV_Face* faces, unsigned char* image, int width, int height);

protected:
    void customEvent(QEvent* event) override;

private:
    CGlobalLogic();
    ~CGlobalLogic() override;

    // Library thread: converts and copies one callback, then hands it to the GUI thread.
    void dispatch(int32_t type, int32_t code, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4, intptr_t p5,
                  intptr_t p6);
    void dispatchAlarm(int32_t kind, intptr_t p1, intptr_t p2, intptr_t p3, intptr_t p4);
    void positionChanged(int32_t v1, int32_t v2, int32_t v3, int32_t v4);
    // Any thread: runs f on the GUI thread, unless the facade has gone by then.
    template <typename F>
    void onGuiThread(F&& f);

    // A zeroed operation record of now: LogType 0, the sub-type, device, channel, row id -1.
    static Kalvo_LogInfo operationRecord(int32_t device, int32_t channel, int32_t subType);
    void writeLog(const Kalvo_LogInfo& record);
    // Removes the window's entry, adds the new one and asks the library.
    int32_t openPane(int32_t device, int32_t channel, int32_t window, int32_t stream, uint8_t keep);
    void playAlarmSound(const QString& file);
    // A pane closed while its device is away waits for it in the reconnect list, and
    // opens again with its stream and the colour it showed.
    void awaitReturn(int32_t device, int32_t channel, int32_t window, int32_t stream);

    // GUI thread: the library's recording by hand of a window began or ended; started
    // is its answer to a start.
    void onRecordingByHand(int32_t window, bool recording, bool started);
    void forgetRecordings(int32_t window);

    QSet<int32_t> m_recordingByHand;  // windows, as the library last told
    QSet<int32_t> m_recordingByPlan;  // windows, as the library last told
    QSet<int32_t> m_startsByHand;     // windows whose start by the button waits for its answer
    // The colour a pane waiting for its device showed, by window, until that pane opens again.
    struct ReturnColour {
        long binding;
        int32_t values[4];
    };
    QHash<int32_t, ReturnColour> m_returnColours;
    // The colour last set for the video a window shows, by window.
    QHash<int32_t, std::array<int32_t, 4>> m_paneColours;
    int32_t m_lastPlaybackDevice = 0;
    int32_t m_lastPlaybackChannel = 0;
    int32_t m_playbackLogState = 0;
    IAlarmSoundPlayer* m_soundPlayer = nullptr;
    IAlarmSoundPlayer* m_ownSoundPlayer = nullptr;
    int32_t m_splitRecord[2] = {0, 0};  // setDeviceSplitMode's {mode, value}
    QString m_account;  // the account whose devices the library loaded last: "type:name"
    // The records of the requests the library has not answered yet, one entry a request:
    // a read by its record's address and type (its answer names the record), a save by
    // device, channel and type (answered in the order asked).
    struct Pending {
        bool save;
        intptr_t key;  // a read's record, a save's device
        int32_t channel, type;
        auto operator<=>(const Pending&) const = default;
    };
    std::mutex m_pendingMutex;
    std::multimap<Pending, std::shared_ptr<char[]>> m_pending;
    void hold(const Pending& request, std::shared_ptr<char[]> record);
    // A request the library refused: its own record, the newest of its key.
    void refused(const Pending& request);
    // The oldest request's record, or null.
    std::shared_ptr<char[]> release(const Pending& request);
};
