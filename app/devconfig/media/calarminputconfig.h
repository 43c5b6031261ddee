#pragma once

#include "calarmlinkage.h"
#include "cconfigpagebase.h"
#include "configrecord.h"

class CAlarmPeriod;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// One alarm input of the device: a local input (the channel's number) or the input
// of the network camera on a digital channel, armed or not, its contact type, an
// interval, and the shared linkage and period.
class CAlarmInputConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // ALARM_IN_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kAlarmInput;
    static constexpr int32_t kLocalInputs = 12;
    static constexpr int32_t kDigitalChannels = 16;
    static constexpr int32_t kAnalogChannels = 20;
    static constexpr int32_t kAlarmOutputs = 24;
    static constexpr int32_t kNetworkEntries = 28;
    static constexpr int32_t kEntrySize = 2560;
    static constexpr int kNetworkEntryCount = 64;
    static constexpr int32_t kLocalEntry = kNetworkEntries + kEntrySize * kNetworkEntryCount;
    // Inside an entry
    static constexpr int32_t kEnabled = 0;
    static constexpr int32_t kContactType = 4;
    static constexpr int32_t kLinkage = 8;
    static_assert(kLocalEntry == 163868 && configrecord::kFits<kType, kLocalEntry, kEntrySize + 4>);
    static_assert(kLinkage + CAlarmLinkage::kSize == kEntrySize);

    explicit CAlarmInputConfig(QWidget* parent = nullptr);

    CAlarmLinkage* linkage() const { return m_linkage; }
    CAlarmPeriod* period() const { return m_alarmPeriod; }
    int ipcIndex() const { return _ipcIndex; }

signals:
    void returnToMainPanel();

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onAlarmTypeSelected(int index);
    void onEnableCheckStatusChanged(int state);
    void onApply();
    void onOK();

private:
    // The entry the selector stands for, or -1 when none is shown.
    int32_t shownEntry() const;
    bool networkUsable() const { return _ipcIndex >= 0 && _ipcIndex < kNetworkEntryCount; }
    void fill(int32_t entry, int kind);
    CAlarmLinkage::Header header() const;

    char* m_record = nullptr;
    CAlarmPeriod* m_alarmPeriod = nullptr;
    CAlarmLinkage* m_linkage = nullptr;
    QLabel* m_alarmTypeLabel = nullptr;
    QComboBox* m_alarmType = nullptr;
    QCheckBox* m_enable = nullptr;
    QComboBox* m_contactType = nullptr;
    QLineEdit* m_interval = nullptr;
    QComboBox* m_mobileMessage = nullptr;
    QComboBox* m_multiMedia = nullptr;
    QList<QWidget*> m_hiddenMessages;
    bool _hasLocalAlarm = false;
    bool _hasIPCAlarm = false;
    int32_t _ipcIndex = 0;
    int32_t _ipcShown = 0;
};
