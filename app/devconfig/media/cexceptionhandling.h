/*
 * Declares the page and the table that maps each event to its byte offsets in the record, so one
 * set of widgets can serve five events. The position in that table is the event number the page
 * stores in its list and branches on.
 */
#pragma once

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// How the device reacts to storage and network abnormalities, event by event.
class CExceptionHandling : public CConfigPageBase
{
    Q_OBJECT
public:
    // ABNORMAL_ALARM_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kAbnormality;
    static constexpr int kEvents = 5;
    static constexpr int32_t kLowerLimit = 5144;
    // One byte per channel, counted from 0: channel index 5 lies at 7725, and the last byte at
    // 7847.
    static constexpr int32_t kRecordMask = 7720;
    static constexpr int kMaskBytes = 128;
    struct Event {
        int listedBy;  // the head byte that offers it
        int32_t enable, screenTip, sendEmail, phoneReport, buzzer, writeLog;
    };
    // The order is significant: event 1 has the lower limit, 3 and 4 hide mail and phone, and 4
    // alone has the channel mask. It does not follow the offsets, as event 1 starts at 5140 and
    // event 2 at 2572.
    static constexpr Event kEvent[kEvents] = {
        {9, 16, 2365, 2366, 2367, 2368, 2372},
        {8, 5140, 7493, 7494, 7495, 7496, 7500},
        {7, 2572, 4921, 4922, 4923, 4924, 4928},
        {5, 10272, 12621, 12622, 12623, 12624, 12628},
        {6, 7716, 10065, 10066, 10067, 10068, 10072},
    };
    // 12628 is the highest offset used by the page, so this one check covers the whole table, the
    // lower limit and the mask.
    static_assert(configrecord::kFits<kType, 12628, 1>);

    explicit CExceptionHandling(QWidget* parent = nullptr);

signals:
    void returnToMainPanel();

public slots:
    void onSaveConfig() override;
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onEventSelected(int index);
    void onSelectRecordChannel(int index);
    void onEnableChannelRecord(int state);
    void onEnableFunction(int state);
    void onOK();
    void onApply();

private:
    bool recordOffered() const;
    QString channelText(int index, bool on) const;

    char* m_record = nullptr;
    QLabel* m_eventLabel = nullptr;
    QComboBox* m_events = nullptr;
    QCheckBox* m_enable = nullptr;
    QList<QWidget*> m_lowerLimitRow;
    QLineEdit* m_lowerLimit = nullptr;
    QCheckBox* m_screenTip = nullptr;
    QCheckBox* m_buzzer = nullptr;
    QCheckBox* m_writeLog = nullptr;
    QCheckBox* m_sendEmail = nullptr;
    QCheckBox* m_phoneReport = nullptr;
    QLabel* m_recordLabel = nullptr;
    QComboBox* m_channels = nullptr;
    QCheckBox* m_channelRecord = nullptr;
    // Left enabled when the event is switched off.
    QList<QWidget*> m_buttons;
};
