#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>

class IMainWindowPages;

// One pane of the live view: the device channel it shows.
struct PlayWndRecord
{
    int32_t DeviceID = 0;
    int32_t Channel = 0;
    int32_t WndNo = 0;   // 0 to 255; live-view page k holds 64k to 64k + 63
    int32_t Stream = 0;  // 0 main, 1 sub
    bool Record = false; // carried from preview.xml only
    bool Audio = false;
};

// What the device tree needs to know of a device beyond the models.
struct DeviceStateRecord
{
    int32_t Vendor = 0;
    int32_t DeviceID = 0;
    bool Talking = false;
};

// The folder of the skin in use; the skin loader sets it. Any thread.
QString getSkinPath();
void setSkinPath(const QString& folder);

// The live view's run-time state that several parts of the GUI share: which pane
// shows what, which panes wait for their device to come back (from preview.xml or
// after a drop), per-device state, the talk device, the snapshot of the live-view
// pages and the alarm sound folder. It starts and stops no video itself.
// GUI thread only.
class CGlobalData : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLivePages = 4;
    static constexpr int kPanesPerPage = 64;

    // Created on the first call; lives until the process ends.
    static CGlobalData* instance();

    explicit CGlobalData(QObject* parent = nullptr);

    QString getSoundPath() const { return m_soundPath; }
    void setSoundPath(const QString& folder) { m_soundPath = folder; }

    void addPlaying(int32_t device, int32_t channel, int32_t window, int32_t stream, bool record, bool audio);
    void removePlayingByWnd(int32_t window);
    void removePlayingByChannel(int32_t device, int32_t channel);
    QList<PlayWndRecord> playingList() const { return m_playing; }

    // Takes the first remembered pane of that device channel out of the resume list.
    bool takeResume(int32_t device, int32_t channel, int32_t* window, int32_t* stream);
    QList<PlayWndRecord> resumeList() const { return m_resume; }

    void addReconnect(const PlayWndRecord& record);
    bool findReconnect(int32_t device, int32_t channel, int32_t* window, int32_t* stream) const;
    void removeReconnect(int32_t device, int32_t channel);
    QList<PlayWndRecord> reconnectList() const { return m_reconnect; }

    // An id already held keeps its record.
    void insertDeviceState(const DeviceStateRecord& record);
    void removeDeviceState(int32_t device);
    // The held record, to change in place; null when none. Valid until it is removed.
    DeviceStateRecord* findDeviceState(int32_t device);

    int32_t getTalkDevice() const { return m_talkDevice; }
    void setTalkDevice(int32_t device) { m_talkDevice = device; }

    void setResumeEnabled(bool on) { m_resumeEnabled = on; }
    bool isResumeEnabled() const { return m_resumeEnabled; }

    // page 0 to 3; other pages are ignored (false / 0 when read).
    void setPageOpened(int page, bool opened);
    bool isPageOpened(int page) const;
    void setPageWndCount(int page, int count);
    int getPageWndCount(int page) const;

    // Reads folder/preview.xml: opens each remembered live-view page (function id
    // PageNo + 2) in the main window, sets its pane count, and queues its panes in
    // the resume list, where they wait for their device. mainWindow may be null.
    void loadPreviewXml(const QString& folder, IMainWindowPages* mainWindow);
    // Writes the playing panes of the pages marked opened to folder/preview.xml.
    // false when the file cannot be written (an older file then stays as it was).
    bool savePreviewXml(const QString& folder) const;

    // Opens the first live-view page and starts its preview tour.
    void startTourOnFirstPage(IMainWindowPages* mainWindow);

private:
    QString m_soundPath;
    QList<PlayWndRecord> m_playing;
    QList<PlayWndRecord> m_resume;
    QList<PlayWndRecord> m_reconnect;
    std::map<int32_t, DeviceStateRecord> m_deviceStates;
    bool m_resumeEnabled = false;
    bool m_pageOpened[kLivePages] = {};
    int m_pageWndCount[kLivePages] = {};
    int32_t m_talkDevice = -1;
};
