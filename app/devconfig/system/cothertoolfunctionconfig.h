#pragma once

#include <QString>

#include <memory>

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QToolButton;

// Automatic maintenance, firmware upgrade, and the export and import of the device's
// whole configuration as a file.
class COtherToolFunctionConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // AUTOMAINTAIN_CONFIG, then UPGRADE_CONFIG from byte 96.
    static constexpr int32_t kType = ConfigType::kMaintain;
    static constexpr int32_t kAutoUpgradeFlag1 = 0;
    static constexpr int32_t kRebootDay = 4;
    static constexpr int32_t kRebootHour = 8;
    static constexpr int32_t kDeleteDays = 12;
    static constexpr int32_t kAutoUpgradeFlag2 = 16;
    static constexpr int32_t kAutoUpgrade = 84;
    static constexpr int32_t kHardwareId = 96;
    static constexpr int32_t kHardwareIdWidth = 64;
    static constexpr int32_t kBuildYear = 160;
    static constexpr int32_t kBuildMonth = 164;
    static constexpr int32_t kBuildDay = 168;
    static constexpr int32_t kOnlineState = 192;
    static constexpr int32_t kOnlineUpgradeEnable = 196;
    static constexpr int32_t kNewVersionState = 200;
    static constexpr int32_t kUpgradeEntry = 204;
    static constexpr int32_t kUpgradeEntrySize = 144;
    static constexpr int32_t kVersionName = 204;
    static constexpr int32_t kVersionNameWidth = 128;
    static constexpr int32_t kVersionDate = 332;
    static constexpr int32_t kVersionDateWidth = 16;
    static_assert(configrecord::kFits<kType, kUpgradeEntry, kUpgradeEntrySize>);

    // DEVICEIMPORTANDEXPORT_CONFIG
    static constexpr int32_t kTransferType = ConfigType::kConfigFile;
    static constexpr int32_t kDataLength = 0;
    static constexpr int32_t kExportName = 4;
    static constexpr int32_t kExportNameWidth = 64;
    static constexpr int32_t kData = 68;
    static constexpr int32_t kDataMax = 65536;
    static_assert(configrecord::kFits<kTransferType, kData, kDataMax>);

    static constexpr int kPathMax = 256;

    explicit COtherToolFunctionConfig(QWidget* parent = nullptr);
    ~COtherToolFunctionConfig() override;

    // The export's file name: "Cfg_", the device's name made one safe component, "_",
    // the time as yyyyMMddhhmm, "_.cfg".
    static QString exportFileName(const QString& exportName, const QDateTime& when);
    // A device-given name that cannot lead out of the chosen folder.
    static QString safeComponent(const QString& name);
    // At most 65,536 bytes of the file into data; false when it cannot be opened.
    static bool readConfigFile(const QString& path, char* data, int& count);
    // A new file with the bytes; false when it cannot be made or fully written, and no
    // earlier file is touched.
    static bool writeConfigFile(const QString& path, const char* data, int length);

signals:
    void returnToMainPanel();
    void startUpgrade(char* data, int length, int mode);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onNotifyUpdateResult(int type, int result) override;
    void onAutoRebootDayChanged(int index);
    void onAutoDeleteChanged(int index);
    void onDaysAgoChanged(QString text);
    void onBtnImportConfig();
    void onBtnExportConfig();
    void onUpdateExportDeviceConfig(long lDeviceID, int nChannel, int nType, char* pConfig, int nResult);
    void onUpdateDeviceImportConfigResult(long lDeviceID, int nChannel, int nType, int nResult);
    void onBtnLocalUpgradeBrowse();
    void onBtnLocalUpgradeUpgrade();
    void onBtnOnlineUpgradeUpgrade();

private:
    void updateTransferButtons();
    void exportFailed();
    // An import's end: its words (a device not shown named) and the restart it asks for.
    void importEnded(long device, const CSaveQueue::Outcome& outcome);

    char* m_pAutoMaintainConfig = nullptr;
    // The record of the export under way and its device; the request holds it too.
    std::shared_ptr<char[]> m_pImportExportConfig;
    bool m_exportPending = false;
    long m_transferDevice = 0;
    int m_transferChannel = 0;
    bool m_importPending = false;  // the buttons wait for an import's end
    char m_pUpgradeEntry[kUpgradeEntrySize] = {};
    QString m_strExportDir;

    QGroupBox* m_groupUpgrade = nullptr;
    QLabel* m_labelLocalUpgrade = nullptr;
    QLabel* m_labelFileName = nullptr;
    QLineEdit* m_filePath = nullptr;
    QToolButton* m_browse = nullptr;
    QToolButton* m_localUpgrade = nullptr;
    QLabel* m_labelOnline = nullptr;
    QLabel* m_onlineVersion = nullptr;
    QToolButton* m_onlineUpgrade = nullptr;
    QComboBox* m_autoReboot = nullptr;
    QLabel* m_labelAt = nullptr;
    QComboBox* m_atTime = nullptr;
    QComboBox* m_autoDelete = nullptr;
    QLineEdit* m_daysAgo = nullptr;
    QLabel* m_labelDaysAgo = nullptr;
    QLabel* m_labelAutoUpgrade = nullptr;
    QCheckBox* m_autoUpgrade = nullptr;
    QToolButton* m_import = nullptr;
    QToolButton* m_export = nullptr;
};
