#pragma once

#include <QList>

#include "cconfigpagebase.h"
#include "configrecord.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QRadioButton;

// The alarm outputs of the device: Auto, Manual or Closed for each, singly or all at
// once, and each output's status.
class CAlarmOutputConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // ALARM_OUT_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kAlarmOutput;
    static constexpr int32_t kCount = 12;
    static constexpr int32_t kEntries = 16;
    static constexpr int32_t kEntrySize = 8;
    static constexpr int kShown = 8;
    static_assert(configrecord::kFits<kType, kEntries + kShown * kEntrySize - 4, 4>);

    explicit CAlarmOutputConfig(QWidget* parent = nullptr);

signals:
    void returnToMainPanel();

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onOK();
    void onApply();
    void onAutoAllToggled(bool checked);
    void onManualAllToggled(bool checked);
    void onCloseAllToggled(bool checked);
    void onAutoBtnToggled(bool checked);
    void onManualBtnToggled(bool checked);
    void onCloseBtnToggled(bool checked);

private:
    int count() const;
    void allToggled(int mode, bool checked);
    void recount(int mode);

    char* m_record = nullptr;
    QList<QRadioButton*> m_modes[3];  // Auto, Manual, Closed of outputs 1 to 8
    QList<QCheckBox*> m_status;
    QList<QLabel*> m_numbers;
    QRadioButton* m_all[3] = {};
    QLabel* m_allLabel = nullptr;
    bool m_loaded = false;  // the last answer was one the page could show
};
