/*
 * Edits one channel's motion detection record in place, at the byte offsets below, on top of the
 * load and save handling in CDetectionPage. Pressing the region button emits catchPicture, which
 * CVideoDetectConfig passes on. The picture comes back through onUpdateCapturePic, and the region
 * dialog opens over it only if this page had asked.
 */
#pragma once

#include "cdetectionpage.h"

class CAreaSelect;
class QLineEdit;
class QToolButton;

// Motion detection of one channel: sensitivity, the watched region over a fresh
// picture of the channel, an interval, and the shared linkage and period.
class CVDMotionDetect : public CDetectionPage
{
    Q_OBJECT
public:
    // MOTION_ALARM_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kMotionDetect;
    static constexpr int32_t kRegionRows = 20;
    static constexpr int32_t kRegionColumns = 24;
    static constexpr int32_t kEnable = 28;
    static constexpr int32_t kSensitivity = 32;
    // One 32-bit word per grid row, one bit per column, with room for 32 rows: 36 + 4 * 32 = 164,
    // so the words end exactly where the linkage begins.
    static constexpr int32_t kRegionWords = 36;
    static constexpr int32_t kLinkage = 164;
    static constexpr int32_t kInterval = kLinkage + CAlarmLinkage::kInterval;
    static constexpr int32_t kRegionAvailable = 2716;
    static_assert(kRegionWords + 4 * 32 <= kLinkage);
    static_assert(configrecord::kFits<kType, kRegionAvailable, 1>);

    explicit CVDMotionDetect(QWidget* parent = nullptr);

    CAreaSelect* regionDialog() const { return m_region; }

signals:
    void catchPicture();

public slots:
    void onEnableCheckStatusChanged(int state) override;
    void onBtnRegionSetting();
    void onUpdateCapturePic(QString path);

protected:
    void loadOwn() override;
    void saveOwn() override;
    void savedLinkage() override;

private:
    bool regionUsable() const;

    CAreaSelect* m_region = nullptr;
    bool m_pictureAsked = false;
    QToolButton* m_regionButton = nullptr;
    QLineEdit* m_interval = nullptr;
};
