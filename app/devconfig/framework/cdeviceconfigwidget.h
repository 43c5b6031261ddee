#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class CConfigPageBase;
class CDeviceConfigPanel;
class CSaveRecords;
class CDeviceTreeWidget;
class QStackedLayout;

// Function page 13, device configuration: a device tree beside one page at a time,
// the panel or a configuration page. It holds the device and channel chosen in the
// tree and is the pages' only way to the library: it adds them to every read and
// save, checks the answers and hands them to the pages.
//
// The host knows no page: each page folder registers a maker by panel button id, and
// a function without a maker is not offered.
class CDeviceConfigWidget : public QWidget
{
    Q_OBJECT
public:
    using PageMaker = std::function<QWidget*(QWidget* host)>;
    static void registerPage(int functionId, PageMaker maker);
    static bool hasPage(int functionId);

    explicit CDeviceConfigWidget(QWidget* parent = nullptr);

    CDeviceConfigPanel* panel() const { return m_panel; }
    CDeviceTreeWidget* deviceTree() const { return m_tree; }
    // The page of a function id, or null when none was registered.
    QWidget* page(int functionId) const;
    QWidget* currentPage() const;
    long currentDevice() const { return m_device; }
    // The links between the host and its pages that found no end (each named).
    QStringList unwiredLinks() const { return m_unwired; }
    int currentChannel() const { return m_channel; }

signals:
    void updateConfig(int type, long device, int channel, char* config);
    void updateEncodeBitRateValue(int a, char* buffer, int b);
    void updateQualifiedRate(int streamType, char* rates);
    void notifySaveConfigResult(int type, int result);
    void notifyUpdateConfigResult(int type, int result);
    void getSeviceWifiDevices(char* buffer);
    void updateCapturePic(QString path);
    void updateNetPMSClearPhoneInfoNum(int result);
    void updateUserManagerResult(long device, int channel, int type, int result);
    void updateUserManagerInfo(long device, int channel, int type, char* buffer, int result);
    void updateNetEmailTestResult(long device, int channel, int result);
    void deviceChanged(long device, int channel);
    void updateDigRemoteChannelConfig(long device, int channel, int type, char* buffer, int result);
    void updateDigRemoteChannelSearchDevice(long device, int channel, int type, char* buffer, int result, int size);
    void updateDigitalChannelModifyDeviceIP(long device, int channel, int type, int result);
    void updateDeviceExportConfig(long device, int channel, int type, char* buffer, int result);
    void updateDeviceImportConfigResult(long device, int channel, int type, int result);
    void updateSaveOpertionStorageInfoResult(long device, int channel, int type, int result);
    void bindDeviceChannel(long device, int channel);
    // A save answered "takes effect after a restart", once the operator chose whether
    // the device restarts now.
    void restartAnswered(long device, int channel, int type, bool restarting);

public slots:
    void selectDevice(long deviceId);
    void onFunctionSelected(int id);
    void onReturnMainPanel();
    void onGetDeviceConfig(int type, char* buffer, int size);
    void onSaveDeviceConfig(int type, char* buffer, int size);
    void onDeviceConfigUpdate(long device, int channel, int type, const char* buffer, int size, int result);
    void onDeviceConfigSaved(long device, int channel, int type, int result);
    void onBindDeviceChannel(long deviceId, int channel);
    void onDeviceConfigGetEncodeBitRateValue(long device, int channel, int a, char* buffer, int b);
    void onUpdateQualifiedRate(long lDeviceID, int nChannelID, int nStreamType, char* pQualifiedRate);
    void onUpdateCurrentConfigPage();
    void ongetCodeStearmValue(char* a, int b, int c, int* d);
    void ongetCodeStearmValueByFrameChanged(char* a, int b, char* c, int d, int* e);
    void onSearchWifiDevices(char* buffer);
    void onClearPboneInfoNum(int type, char* buffer, int size);
    void onCatchPicture();
    void onCapturePictureByDeviceConfig(long device, int channel, int n, QString path);
    void onGetCurrentDeviceID(long& out);
    void onStartUpgrade(char* path, int a, int b);
    void onUpdateDeviceDisconnectStatus(long lDeviceID, int nStatus);
    // A save answered after its deadline "saved, in force after a restart".
    void onLateRestartNeeded(long device, int channel, int type);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void wirePage(int id, QWidget* page);
    // Whether the device restarts now, for a save it takes at its next restart.
    void askRestart(long device, int channel, int type);
    // The record a request of the sending page names, shared with the page.
    std::shared_ptr<char[]> senderRecord(char* buffer) const;
    // A page's read goes into a record of its own; the page's record takes it only
    // when it answers the page's latest read. An earlier read's answer is stale.
    struct Taken {
        bool stale = false;
        CConfigPageBase* page = nullptr;  // the page whose latest read it answers
        int size = 0;
    };
    Taken takeRead(const char* buffer);
    // Whether a page's record holds what the device and channel answered for its type:
    // only such a record is saved, whatever the page does.
    bool readFrom(const CConfigPageBase* page, long device, int channel, int type) const;
    static std::map<int, PageMaker>& makers();

    QStackedLayout* m_stack = nullptr;
    CDeviceTreeWidget* m_tree = nullptr;
    CDeviceConfigPanel* m_panel = nullptr;
    std::map<int, QWidget*> m_pages;
    QStringList m_unwired;
    struct Read {
        QPointer<CConfigPageBase> page;
        int size = 0;
    };
    std::map<const char*, Read> m_reads;                  // every read of a page not yet answered
    std::map<const QObject*, const char*> m_latestRead;  // each page's latest read
    std::map<const QObject*, std::shared_ptr<CSaveRecords>> m_saveRecords;  // by page
    struct Origin {
        QPointer<CConfigPageBase> page;
        long device = 0;
        int channel = 0;
        int type = -1;
    };
    std::map<const QObject*, Origin> m_readFrom;  // by page: the answer its record took last
    long m_device = 0;
    int m_channel = 0;
    long m_offlineDevice = 0;
    int m_offlineChannel = 0;
};
