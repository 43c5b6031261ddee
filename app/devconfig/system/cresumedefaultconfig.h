/*
 * Declares the restore-defaults page and the byte layout of its record, which the page reads for
 * what the device offers and writes with what the operator ticked.
 */
#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;

// Which groups of the device's settings go back to their factory values.
class CResumeDefaultConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // RESUME_DEFAULT_INFO: three offered flags, then one byte per group.
    static constexpr int32_t kType = ConfigType::kDefaults;
    // A nonzero byte at one of these three offsets shows the matching box; the other seven groups
    // have no such flag and stay shown.
    static constexpr int32_t kCommOffered = 0;
    static constexpr int32_t kCameraOffered = 1;
    static constexpr int32_t kEncodeOffered = 2;
    static constexpr int32_t kFirstChoice = 3;
    // Sizes m_boxes and the handler table, so it has to equal the number of Box values in the
    // source file.
    static constexpr int kCategories = 10;
    static_assert(configrecord::kFits<kType, kFirstChoice, kCategories>);

    explicit CResumeDefaultConfig(QWidget* parent = nullptr);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onStateChangedAllDefault(bool checked);
    void onStateChangedGeneralConfig(int state);
    void onStateChangedEncodeConfig(int state);
    void onStateChangedRecordConfig(int state);
    void onStateChangedAlarmConfig(int state);
    void onStateChangedNetCommonConfig(int state);
    void onStateChangedNetService(int state);
    void onStateChangedDisplayConfig(int state);
    void onStateChangedUserManager(int state);
    void onStateChangedCommConfig(int state);
    void onStateChangedCameraPara(int state);

private:
    void followCategory(QCheckBox* box, int state);

    char* m_record = nullptr;
    QCheckBox* m_all = nullptr;
    // In record order, bytes 3 to 12.
    QCheckBox* m_boxes[kCategories] = {};
};
