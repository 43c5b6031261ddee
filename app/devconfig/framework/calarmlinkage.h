#pragma once

#include <QObject>

#include <cstdint>

class CAlarmPeriod;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

// What an alarm sets off (recording, alarm outputs, snapshots, a tour, PTZ actions,
// notifications) and when it is armed: the widgets of the linkage sub-record that the
// alarm pages embed in their records, with the loading and saving of that sub-record.
// The widgets are the page's own children; the page places the block's layout.
class CAlarmLinkage : public QObject
{
    Q_OBJECT
public:
    // ALARM_LINKAGE_INFO, offsets from its start
    static constexpr int32_t kSize = 2552;
    static constexpr int32_t kRecordFlags = 0;
    static constexpr int32_t kRecordDelay = 128;
    static constexpr int32_t kTourFlags = 132;
    static constexpr int32_t kSnapshotFlags = 260;
    static constexpr int32_t kAlarmOutFlags = 388;
    static constexpr int32_t kInterval = 644;
    static constexpr int32_t kAlarmOutDelay = 648;
    static constexpr int32_t kPtzTable = 652;
    static constexpr int32_t kPeriod = 1164;
    static constexpr int32_t kAnyRecord = 2340;
    static constexpr int32_t kAnyTour = 2341;
    static constexpr int32_t kAnySnapshot = 2342;
    static constexpr int32_t kAnyAlarmOut = 2343;
    static constexpr int32_t kPtzSwitch = 2344;
    static constexpr int32_t kShowMessage = 2345;
    static constexpr int32_t kSendEmail = 2346;
    static constexpr int32_t kPhoneReport = 2347;
    static constexpr int32_t kBuzzer = 2348;
    static constexpr int32_t kFtp = 2350;
    static constexpr int32_t kWriteLog = 2352;
    static constexpr int32_t kMobileMessage = 2547;
    static constexpr int32_t kMultiMedia = 2548;
    static constexpr int kFlagEntries = 128;
    static constexpr int kPtzEntries = 64;
    static_assert(kPtzTable + 8 * kPtzEntries <= kPeriod && kPeriod + 1176 <= kAnyRecord);

    // The availability bytes and counts the block takes from the page's record.
    struct Header {
        bool phoneReport = false;
        bool record = false;
        bool snapshot = false;
        bool ftp = false;
        bool ptz = false;
        bool writeLog = false;
        int32_t channels = 0;
        int32_t outputs = 0;
    };
    // The head of the motion, masking and video loss records.
    static Header detectHeader(const char* record, int32_t size);
    // The two channel counts of a record's head as one, saturated: they are the device's.
    static int32_t channelSum(int32_t first, int32_t second);

    // Object names where the pages' forms differ.
    struct Names {
        const char* periodButton = "toolButtoPeriodSetting";
        const char* periodLabel = "label";
        const char* secondsAlarmOut = "labelSecondAlarmOut";
        const char* secondsRecord = "labelSecondRecord";
    };

    CAlarmLinkage(QWidget* page, CAlarmPeriod* period, bool modalPeriod, const Names& names);

    // The block's rows; the page adds it to its own layout.
    QGridLayout* layout() const { return m_grid; }

    // Fills the widgets from a sub-record of the page's record (kSize bytes).
    void load(char* sub, const Header& header);
    // Writes the widgets into the sub-record last loaded; false (with a toast) when a
    // delay is out of range, and then the page sends nothing.
    bool save();
    char* subRecord() const { return m_sub; }
    // Another sub-record of the same record becomes the block's (the alarm input page's
    // entries).
    void setSubRecord(char* sub) { m_sub = sub; }

    // Every direct child of the page but one follows the enable box.
    static void enableChildren(QWidget* page, QWidget* except, bool enabled);

    QComboBox* recordList() const { return m_recordList; }
    QComboBox* alarmOutList() const { return m_alarmOutList; }
    QComboBox* ptzList() const { return m_ptzList; }
    QComboBox* ptzOperation() const { return m_ptzOperation; }
    QLineEdit* ptzNumber() const { return m_ptzNumber; }

public slots:
    void onRecordChannelSelected(int index);
    void onAlarmOutChannelSelected(int index);
    void onSnapshotChannelSelected(int index);
    void onTourChannelSelected(int index);
    void onPTZActivitionChannelSelected(int index);
    void onPTZActiveOprSelected(int operation);
    void onRecordEnableStatusChanged(int state);
    void onAlarmOutEnableStatusChanged(int state);
    void onSnapshotEnableStatusChanged(int state);
    void onTourEnableStatusChanged(int state);
    void onPTZActivitionParamEdit(const QString& text);
    void onBtnPeriodSetting();
    void onGetAlarmPeriod();

private:
    QString flagText(int index, bool on) const;
    QString ptzText(int index, int operation, const QString& number) const;
    void fillFlags(QComboBox* list, int count, int32_t offset);
    uint8_t collect(QComboBox* list, int32_t offset);
    void selected(QComboBox* list, QCheckBox* box, int index);
    void enableChanged(QComboBox* list, int state);

    QWidget* m_page;
    CAlarmPeriod* m_period;
    bool m_modal;
    char* m_sub = nullptr;
    QGridLayout* m_grid = nullptr;
    QComboBox* m_alarmOutList = nullptr;
    QCheckBox* m_alarmOutEnable = nullptr;
    QLineEdit* m_alarmOutDelay = nullptr;
    QComboBox* m_recordList = nullptr;
    QCheckBox* m_recordEnable = nullptr;
    QLineEdit* m_recordDelay = nullptr;
    QComboBox* m_snapshotList = nullptr;
    QCheckBox* m_snapshotEnable = nullptr;
    QComboBox* m_tourList = nullptr;
    QCheckBox* m_tourEnable = nullptr;
    QComboBox* m_ptzList = nullptr;
    QComboBox* m_ptzOperation = nullptr;
    QLineEdit* m_ptzNumber = nullptr;
    QComboBox* m_writeLog = nullptr;
    QComboBox* m_showMessage = nullptr;
    QComboBox* m_sendEmail = nullptr;
    QComboBox* m_buzzer = nullptr;
    QComboBox* m_ftp = nullptr;
    QComboBox* m_phoneReport = nullptr;
    QList<QWidget*> m_alarmOutRow, m_recordRow, m_snapshotRow, m_tourRow, m_ptzRow;
    QList<QWidget*> m_writeLogPair, m_showMessagePair, m_ftpPair, m_phoneReportPair;
};
