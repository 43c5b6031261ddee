#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"
#include "cweekscheduleeditor.h"

class QLineEdit;

// How the device takes snapshots of the bound channel on its own: by the week plan,
// by hand or not at all, and how many pictures before the event.
class CSnapConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // SDK_SnapshotConfig
    static constexpr int32_t kType = ConfigType::kSnapshotPlan;
    static constexpr int32_t kPreSnap = 0;
    static constexpr int32_t kPlan = 8;
    static_assert(configrecord::kFits<kType, kPlan, CWeekScheduleEditor::kBlockSize>);

    explicit CSnapConfig(QWidget* parent = nullptr);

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
    void onPrePictureChanged(QString text);

private:
    char* m_record = nullptr;
    CWeekScheduleEditor m_editor;
    QLineEdit* m_preSnap = nullptr;
};
