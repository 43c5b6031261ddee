#pragma once

#include "calarmlinkage.h"
#include "cconfigpagebase.h"
#include "configrecord.h"

class CAlarmPeriod;
class QCheckBox;
class QComboBox;
class QGridLayout;

// What the video detection pages share: the enable switch that all other widgets
// follow, an optional sensitivity, the period dialog and the linkage block.
class CDetectionPage : public CConfigPageBase
{
    Q_OBJECT
public:
    struct Layout {
        int32_t type;
        int32_t enable;
        int32_t sensitivity;  // -1: none
        int32_t linkage;
        CAlarmLinkage::Names names;
    };

    CAlarmLinkage* linkage() const { return m_linkage; }
    CAlarmPeriod* period() const { return m_period; }

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    virtual void onEnableCheckStatusChanged(int state);

protected:
    CDetectionPage(QWidget* parent, const Layout& layout);
    // The page's own fields around the shared ones.
    virtual void loadOwn() {}
    virtual void saveOwn() {}
    virtual void savedLinkage() {}

    QGridLayout* grid() const { return m_grid; }
    configrecord::RecordView record() const { return configrecord::RecordView(m_record, configSize()); }
    char* m_record = nullptr;
    QCheckBox* m_enable = nullptr;
    QComboBox* m_sensitivity = nullptr;

private:
    Layout m_layout;
    QGridLayout* m_grid = nullptr;
    CAlarmPeriod* m_period = nullptr;
    CAlarmLinkage* m_linkage = nullptr;
};

// Video loss detection of one channel.
class CVDVideoLoss : public CDetectionPage
{
    Q_OBJECT
public:
    // VIDEO_LOSS_ALARM_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kVideoLoss;
    static constexpr int32_t kEnable = 20;
    static constexpr int32_t kLinkage = 24;
    static_assert(configrecord::kFits<kType, kLinkage, CAlarmLinkage::kSize>);

    explicit CVDVideoLoss(QWidget* parent = nullptr);
};

// Camera masking detection of one channel, with its sensitivity.
class CVDBlindDetect : public CDetectionPage
{
    Q_OBJECT
public:
    // SHELTER_ALARM_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kCameraMasking;
    static constexpr int32_t kEnable = 20;
    static constexpr int32_t kSensitivity = 24;
    static constexpr int32_t kLinkage = 28;
    static_assert(configrecord::kFits<kType, kLinkage, CAlarmLinkage::kSize>);

    explicit CVDBlindDetect(QWidget* parent = nullptr);
};
