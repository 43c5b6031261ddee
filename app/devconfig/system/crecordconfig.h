#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"
#include "cweekscheduleeditor.h"

class QCheckBox;
class QLabel;
class QLineEdit;

// How the device records the bound channel on its own storage: by the week plan, by
// hand or not at all, the length of one recording, pre-recording, redundancy and the
// SD and USB switches.
class CRecordConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // RECORDSETTING_CONFIG
    static constexpr int32_t kType = ConfigType::kRecordPlan;
    static constexpr int32_t kAlarmOffered = 0;
    static constexpr int32_t kSdOffered = 1;
    static constexpr int32_t kUsbOffered = 2;
    static constexpr int32_t kPreRecord = 8;
    static constexpr int32_t kRedundancy = 12;
    static constexpr int32_t kRecordLength = 16;
    static constexpr int32_t kPlan = 20;
    static constexpr int32_t kUsb = 1369;
    static constexpr int32_t kSd = 1370;
    static_assert(configrecord::kFits<kType, kPlan, CWeekScheduleEditor::kBlockSize>);
    static_assert(configrecord::kFits<kType, kSd, 1>);

    explicit CRecordConfig(QWidget* parent = nullptr);

    CWeekScheduleEditor& editor() { return m_editor; }

signals:
    void returnToMainPanel();

public slots:
    void onSaveConfig() override;
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onWeekChanged(int index);
    void onModeChanged();
    void onOK();
    void onApply();

private:
    bool check();

    char* m_record = nullptr;
    CWeekScheduleEditor m_editor;
    QCheckBox* m_redundancy = nullptr;
    QCheckBox* m_sd = nullptr;
    QCheckBox* m_usb = nullptr;
    QLineEdit* m_length = nullptr;
    QLineEdit* m_preRecord = nullptr;
};
