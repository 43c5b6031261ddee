/*
 * Fixes where each camera setting lies in the device record and declares the page that edits it.
 * The constants are byte offsets into m_record, used for both loading and saving, so one wrong
 * offset would read and overwrite another setting. Compile-time checks keep the level table clear
 * of the field after it and the last field inside the record.
 */
#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;

// The image and exposure settings of one camera channel.
class CCameraParamConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // CAMERA_PARAM_INFO
    static constexpr int32_t kType = ConfigType::kCameraParam;
    // The two support flags and kClearFog are read as single bytes; the other settings are 32-bit
    // numbers.
    static constexpr int32_t kClearFogSupported = 2;
    static constexpr int32_t kFisheyeSupported = 4;
    static constexpr int32_t kWideDynamicLevel = 8;
    static constexpr int32_t kWideDynamic = 12;
    static constexpr int32_t kVideoProfile = 16;
    static constexpr int32_t kScene = 16904;
    static constexpr int32_t kDayNight = 16908;
    static constexpr int32_t kAeReference = 16912;
    static constexpr int32_t kAutoIris = 16916;
    static constexpr int32_t kBacklight = 16920;
    // 0 is Auto; 1 and up pick an entry of the level table as sorted by onUpdateConfig.
    static constexpr int32_t kExposureMode = 16924;
    // Both times are in microseconds, while the page shows milliseconds.
    static constexpr int32_t kTimeLower = 16928;
    static constexpr int32_t kTimeUpper = 16932;
    static constexpr int32_t kAgcUpper = 16936;
    static constexpr int32_t kAgc = 16940;
    static constexpr int32_t kFlip = 16944;
    static constexpr int32_t kMirror = 16948;
    static constexpr int32_t kAntiFlashing = 16952;
    // Holds twice the list index, unlike the other list settings.
    static constexpr int32_t kSlowShutter = 16956;
    static constexpr int32_t kIrCut = 16960;
    static constexpr int32_t kDncThreshold = 16964;
    static constexpr int32_t kAeSensitivity = 16968;
    static constexpr int32_t kDayNtLevel = 16972;
    static constexpr int32_t kNightNtLevel = 16976;
    static constexpr int32_t kIrSwap = 16980;
    static constexpr int32_t kLevelCount = 22280;
    static constexpr int32_t kLevels = 22284;
    // 43 levels of 4 bytes from 22284 end at 22456, exactly where kClearFog starts, so one more
    // would overlap it.
    static constexpr int kMaxLevels = 43;
    static constexpr int32_t kClearFog = 22456;
    static constexpr int32_t kClearFogLevel = 22460;
    static constexpr int32_t kFisheyeMount = 23224;
    static constexpr int32_t kFisheyeScene = 23228;
    static_assert(kLevels + 4 * kMaxLevels <= kClearFog);
    // The scene has the highest offset, so if its 4 bytes fit, the fields before it fit too.
    static_assert(configrecord::kFits<kType, kFisheyeScene, 4>);

    explicit CCameraParamConfig(QWidget* parent = nullptr);

    // The way from the widgets to the record. This class does not override onSaveConfig, so
    // calling that alone would save without reading the fields.
    bool applyConfig();

signals:
    void returnToMainPanel();

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onApply();
    void onOK();
    void onSliderValueChangedDNCT(int value);
    void onSliderValueChangedAE(int value);
    void onCurrentIndexChangedScene(int index);
    void onCurrentIndexAGC(int index);
    void onCurrentIndexWideDynamic(int index);
    void onCurrentIndexClearFogChanged(int index);
    void onLeExposureModeTimeChanged();

private:
    void setCombo(QComboBox* box, int32_t offset);
    void saveCombo(QComboBox* box, int32_t offset);

    // Set through initConfig in the constructor and not freed by this class. Both onUpdateConfig
    // and applyConfig work on it in place.
    char* m_record = nullptr;
    QComboBox* m_exposureMode = nullptr;
    QList<QWidget*> m_timeGroup;
    QLineEdit* m_timeLower = nullptr;
    QLineEdit* m_timeUpper = nullptr;
    QComboBox* m_dayNight = nullptr;
    QComboBox* m_scene = nullptr;
    QComboBox* m_videoProfile = nullptr;
    QComboBox* m_slowShutter = nullptr;
    QComboBox* m_dayNt = nullptr;
    QComboBox* m_nightNt = nullptr;
    QComboBox* m_agc = nullptr;
    QLineEdit* m_agcUpper = nullptr;
    QComboBox* m_wideDynamic = nullptr;
    QLineEdit* m_wideDynamicUpper = nullptr;
    QLineEdit* m_aeReference = nullptr;
    QSlider* m_dnc = nullptr;
    QLabel* m_dncValue = nullptr;
    QSlider* m_ae = nullptr;
    QLabel* m_aeValue = nullptr;
    QComboBox* m_irCut = nullptr;
    // Shown or hidden as a whole by the support flag in the record, like m_fisheyeRow.
    QList<QWidget*> m_clearFogRow;
    QComboBox* m_clearFog = nullptr;
    QLineEdit* m_clearFogLevel = nullptr;
    QList<QWidget*> m_fisheyeRow;
    QComboBox* m_fisheyeScene = nullptr;
    // Disabled: it shows the mounting but cannot change it.
    QComboBox* m_fisheyeApp = nullptr;
    QComboBox* m_backlight = nullptr;
    QComboBox* m_mirror = nullptr;
    QComboBox* m_antiFlashing = nullptr;
    QComboBox* m_autoIris = nullptr;
    QComboBox* m_flip = nullptr;
    QComboBox* m_irSwap = nullptr;
};
