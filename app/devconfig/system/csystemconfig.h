#pragma once

#include <QDateTime>

#include <functional>
#include <optional>

#include "cconfigpagebase.h"
#include "configrecord.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTimeEdit;
class QToolButton;

// The device's general settings: its clock, time zone, date and time formats,
// language, video standard, standby time, what it does on a full disk, and daylight
// saving with its rule.
class CSystemConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    // GENERAL_CONFIG_INFO
    static constexpr int32_t kType = ConfigType::kSystemGeneral;
    static constexpr int32_t kTimeZoneSupport = 0;
    static constexpr int32_t kTimeZoneHide = 1;
    static constexpr int32_t kTimeZone = 220;
    static constexpr int32_t kLanguageCount = 228;
    static constexpr int32_t kLanguages = 232;
    static constexpr int32_t kNameWidth = 64;
    static constexpr int kLanguageMax = 128;
    static constexpr int32_t kVideoStandardCount = 8424;
    static constexpr int32_t kVideoStandards = 8428;
    static constexpr int kVideoStandardMax = 3;
    static constexpr int32_t kYear = 8620;
    static constexpr int32_t kMonth = 8624;
    static constexpr int32_t kDay = 8628;
    static constexpr int32_t kHour = 8636;
    static constexpr int32_t kMinute = 8640;
    static constexpr int32_t kSecond = 8644;
    static constexpr int32_t kDiskFullAction = 8656;
    static constexpr int32_t kStandbyTime = 8732;
    static constexpr int32_t kVideoStandard = 8736;
    static constexpr int32_t kLanguage = 8740;
    static constexpr int32_t kDateFormat = 8744;
    static constexpr int32_t kDateSeparator = 8748;
    static constexpr int32_t kTimeFormat = 8752;
    static constexpr int32_t kDstEnable = 8756;
    static constexpr int32_t kDstBegin = 8764;
    static constexpr int32_t kDstEnd = 8788;
    static constexpr int32_t kDstPointSize = 24;
    static_assert(configrecord::kFits<kType, kLanguages, kLanguageMax * kNameWidth>);
    static_assert(configrecord::kFits<kType, kVideoStandards, kVideoStandardMax * kNameWidth>);
    static_assert(configrecord::kFits<kType, kDstEnd, kDstPointSize>);

    explicit CSystemConfig(QWidget* parent = nullptr);

    // A zone's item value (signed hours x 100 + minutes) and the record's bias in minutes;
    // a bias far beyond any zone's gives a value no zone carries.
    static int32_t biasOfZone(int zoneValue);
    static int zoneOfBias(int32_t bias);

    // Milliseconds of a clock that never jumps; the device's clock as read, or as a save
    // set it, is carried forward by it. An empty one stands for the system's.
    using SteadyClock = std::function<qint64()>;
    void setSteadyClock(SteadyClock clock);

signals:
    void returnToMainPanel();

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onBtnDstSetting();
    void onEnableDst(int state);
    void onOK();
    void onApply();

private:
    void markClockEdited()
    {
        m_clockEdited = true;
        ++m_edits;
    }

    // What the page takes the device's clock to be.
    struct Clock {
        // The device's clock at `at`, invalid when the record's is.
        QDateTime clock;
        qint64 at = 0;
    };
    // A save's clock: a time the operator typed (as shown at Apply), or its device's clock
    // run on until the moment the save goes: the page's, while the page still shows what
    // the save was made from, else the one known at Apply. A typed time that went holds
    // what the device's clock was before, to go back to if the device refuses it.
    struct ClockSave {
        bool typed = false;
        QDateTime time;
        int edits = 0;
        int reads = 0;  // at Apply
        int token = 0;
        bool sent = false;
        Clock known;
        Clock before;
    };
    // Just before the save goes, and at its end (the save queue's steps).
    void prepareClock(CSaveQueue::Save& save, ClockSave& clock);
    void clockSaveEnded(const ClockSave& clock, const CSaveQueue::Outcome& outcome);
    QDateTime runningClock() const { return runOn({m_deviceClock, m_readAt}); }
    QDateTime runOn(const Clock& clock) const;
    static void writeClock(configrecord::RecordView& r, const QDateTime& clock);

    char* m_record = nullptr;
    SteadyClock m_steadyClock;
    QDateTime m_deviceClock;
    qint64 m_readAt = 0;
    bool m_clockEdited = false;
    int m_edits = 0;
    // Reads taken: a refused save goes back only to what no later read replaced.
    int m_reads = 0;
    int m_saves = 0;
    // The save whose typed time is the device's clock now.
    int m_clockOwner = 0;
    // A typed time the device refused, still the operator's to send: the next save to go
    // carries it.
    std::optional<QDateTime> m_refused;
    QLabel* m_zoneLabel = nullptr;
    QComboBox* m_zone = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    QCheckBox* m_dst = nullptr;
    QToolButton* m_dstSetting = nullptr;
    QComboBox* m_dateFormat = nullptr;
    QComboBox* m_dateSeparator = nullptr;
    QComboBox* m_timeFormat = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_diskFull = nullptr;
    QComboBox* m_videoStandard = nullptr;
    QLineEdit* m_standby = nullptr;
};
