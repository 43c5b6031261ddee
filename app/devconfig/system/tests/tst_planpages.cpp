/*
 * Drives the record plan and snapshot plan pages against the simulator and compares what the
 * widgets show with the bytes that end up stored. A test typically builds a plan as raw bytes,
 * stores it in the device, opens the page, edits through the widgets, applies, and reads the
 * record back. Both plans share the same byte builders and differ there only in the base offset.
 * One ConfigFlow lives for the whole run, so the pages are registered and the device bound before
 * the first test, and the fault, the stored records and the shown page are put back after each
 * test or data row.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

#include "configflow.h"
#include "crecordconfig.h"
#include "csnapconfig.h"
#include "functionids.h"
#include "systempages.h"

using namespace DeviceConfig;

namespace {

// Offset of the mode word in the record; sections and masks are counted from here, so one set of
// helpers serves both plans.
constexpr int kRecordPlanBase = 20;
constexpr int kSnapPlanBase = 8;
const QString kSaved = QStringLiteral("Record Config Save Config Success");
// Toasts are compared character for character, so the leading space belongs to the expected text.
const QString kSnapSaved = QStringLiteral(" Save Config Success");
const QString kTimeCheck = QStringLiteral("begin time bigger than or equal to the end time");

// Byte offset of one section. A section is seven 4-byte words (28 bytes) and a day is six sections
// (168 bytes), after the 4-byte mode word. Record plan, day 3, row 0: 20 + 4 + 504 = 528. Day 0 is
// Sunday.
int SectionAt(int base, int day, int row)
{
    return base + 4 + 168 * day + 28 * row;
}

// The kind masks follow the last section: 4 + 7 * 168 = 1180. Each is one word, six to a day, so
// record plan day 1, row 1 lies at 20 + 1180 + 24 + 4 = 1228.
int MaskAt(int base, int day, int row)
{
    return base + 1180 + 24 * day + 4 * row;
}

void Put(QByteArray& r, int offset, int32_t v)
{
    // Replaces four bytes by four, so the record keeps its size and later offsets stay valid.
    r.replace(offset, 4, I32Bytes(v));
}

// Row (0-5) of a day: begin, end and kind mask.
void Section(QByteArray& r, int base, int day, int row, QTime begin, int endHour, int endMinute, uint32_t mask)
{
    // The words of a section are enable, begin hour, minute, second, end hour, minute, second.
    // Only hours and minutes are written here, so the enable and second words keep what the caller
    // put there. The end comes as two numbers because QTime cannot hold 24:00.
    const int s = SectionAt(base, day, row);
    Put(r, s + 4, begin.hour());
    Put(r, s + 8, begin.minute());
    Put(r, s + 16, endHour);
    Put(r, s + 20, endMinute);
    Put(r, MaskAt(base, day, row), int32_t(mask));
}

// A plan whose days all differ (so the page opens on today), with the enable and
// second words filled so that a move of them shows.
QByteArray DistinctPlan(int size, int base, int mode)
{
    QByteArray r(size, '\0');
    // Filler that differs from byte to byte, so a field written to the wrong place or lost shows
    // up. The mask keeps each byte within 0 to 127.
    for (int i = 0; i < size; ++i)
        r[i] = char((i * 7 + 3) & 0x7F);
    Put(r, base, mode);
    for (int d = 0; d < 7; ++d)
        for (int n = 0; n < 6; ++n) {
            // Row n of day d runs from 3n:d to 3n+2:30, so day 1, row 0 is 00:01 to 02:30. The
            // begin minute tells the days apart. The kind mask is 0, so no row counts as a section
            // until a test gives it a kind.
            const int s = SectionAt(base, d, n);
            Put(r, s, 1);
            Put(r, s + 12, 17);
            Put(r, s + 24, 42);
            Section(r, base, d, n, QTime(n * 3, d), n * 3 + 2, 30, 0);
        }
    return r;
}

}  // namespace

// Qt Test runs the private slots as tests and uses each _data slot to feed its namesake. The two
// openers sit in the plain private part so that they are not run as tests.
class TestPlanPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registration comes before start and bind so that the host knows the pages when a test
        // opens one. A failed check here ends the run before any test.
        RegisterSystemConfigPages();
        QVERIFY(m_flow.start());
        QVERIFY(m_flow.bind(0, 0));
    }
    void cleanupTestCase() { m_flow.stop(); }
    void cleanup()
    {
        // Runs after each data row too. A fault left armed would make the next save fail, and a
        // plan left stored would be the next row's starting point.
        m_flow.control(QStringLiteral("FAULT 0 off"));
        m_flow.control(QStringLiteral("BLOBRESET 0"));
        m_flow.host()->onReturnMainPanel();
    }

    void wholeWeekKeepsEndOfDay();
    void timeCheck_data();
    void timeCheck();
    void recordLength_data();
    void recordLength();
    void offersHiddenStillSent();
    void daysKeepTheirEdits();
    void modeRadios();
    void snapshotPreSnap_data();
    void snapshotPreSnap();
    void snapshotLoad();
    void saveRefused_data();
    void saveRefused();

private:
    // Stores the given plan first, because the page is filled from the device when it opens; an
    // empty record means the stored one is used as it is. Going back to the main panel first makes
    // the open a fresh one even if the page is already showing. Returns null if storing fails, so
    // callers check the result before using it.
    CRecordConfig* openRecord(const QByteArray& record = QByteArray())
    {
        if (!record.isEmpty() && !m_flow.setStored(0, kCmdRecordPlan, 0, 0, record))
            return nullptr;
        m_flow.host()->onReturnMainPanel();
        return m_flow.open<CRecordConfig>(ConfigFunctionId::RecordConfig);
    }
    // Works as openRecord does, with the snapshot plan's command.
    CSnapConfig* openSnap(const QByteArray& record = QByteArray())
    {
        if (!record.isEmpty() && !m_flow.setStored(0, kCmdSnapshotPlan, 0, 0, record))
            return nullptr;
        m_flow.host()->onReturnMainPanel();
        return m_flow.open<CSnapConfig>(ConfigFunctionId::SnapConfig);
    }
    ConfigFlow m_flow;
};

void TestPlanPages::wholeWeekKeepsEndOfDay()
{
    // The simulator's plan: every day one General section from 00:00 to 24:00.
    const QByteArray device = m_flow.stored(0, kCmdRecordPlan, 0);
    // Guards the premise of the test: without a stored 24:00 the later comparisons would prove
    // nothing. The end hour lies 16 bytes into the section, here at 544.
    QCOMPARE(I32(device, SectionAt(kRecordPlanBase, 3, 0) + 16), 24);
    CRecordConfig* page = openRecord();
    QVERIFY(page);
    auto* week = Child<QComboBox>(page, "comboBoxWeek");
    QCOMPARE(week->currentText(), QStringLiteral("All days"));
    QCOMPARE(Child<QTimeEdit>(page, "timeEditEndTime1")->time(), QTime(23, 59));
    QVERIFY(Child<QCheckBox>(page, "checkBoxGeneral1")->isChecked());
    QVERIFY(!Child<QCheckBox>(page, "checkBoxDetect1")->isChecked());
    QVERIFY(Child<QRadioButton>(page, "radioButtonAuto")->isChecked());
    // The record holds six sections a day but the page offers four; the fifth row's widgets exist
    // and stay hidden. isHidden is used since it does not depend on whether the parent window is
    // visible.
    QVERIFY(Child<QWidget>(page, "timeEditBeginTime5")->isHidden());
    QCOMPARE(Child<QLineEdit>(page, "lineEditRecordLen")->text(), QStringLiteral("60"));
    QCOMPARE(Child<QLineEdit>(page, "lineEditPreRecord")->text(), QStringLiteral("5"));
    ConfigFlow::picture(page, "record-plan-all-days");

    // Viewing is not editing: the buffer still holds 24:00 after the fill.
    QCOMPARE(I32(QByteArray(page->configBuffer(), page->configSize()), SectionAt(kRecordPlanBase, 0, 0) + 16), 24);
    QCOMPARE(ApplyToast(page, kSaved), kSaved);
    // diff lists the offsets of differing bytes, so an empty list means a save without edits
    // returned the whole record unchanged.
    QCOMPARE(ConfigFlow::diff(m_flow.stored(0, kCmdRecordPlan, 0), device), QList<int>());

    // One day chosen and saved: its 24:00 survives, although the editor shows 23:59.
    week->setCurrentIndex(1);
    QCOMPARE(week->currentText(), QStringLiteral("Monday"));
    QCOMPARE(ApplyToast(page, kSaved), kSaved);
    QCOMPARE(ConfigFlow::diff(m_flow.stored(0, kCmdRecordPlan, 0), device), QList<int>());

    // An end the operator sets to 23:59 is sent as 23:59.
    Child<QTimeEdit>(page, "timeEditEndTime2")->setTime(QTime(23, 59));
    // Row 2 on screen is row 1 in the record. It needs a kind as well as a time, since a row with
    // no kind ticked is not a section.
    Child<QCheckBox>(page, "checkBoxAlarm2")->setChecked(true);
    QCOMPARE(ApplyToast(page, kSaved), kSaved);
    const QByteArray after = m_flow.stored(0, kCmdRecordPlan, 0);
    // Monday's second row starts at 20 + 4 + 168 + 28 = 220, so its end hour is at 236 and its end
    // minute at 240.
    QCOMPARE(I32(after, SectionAt(kRecordPlanBase, 1, 1) + 16), 23);
    QCOMPARE(I32(after, SectionAt(kRecordPlanBase, 1, 1) + 20), 59);
    QCOMPARE(I32(after, MaskAt(kRecordPlanBase, 1, 1)), 2);
    // The first row of the same day was written by the same save and still holds 24, so 24:00 is
    // kept row by row and not for the day as a whole.
    QCOMPARE(I32(after, SectionAt(kRecordPlanBase, 1, 0) + 16), 24);
}

void TestPlanPages::timeCheck_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("choose");  // the day on screen at the save
    QTest::addColumn<QString>("toast");
    const int size = ConfigType::recordSize(ConfigType::kRecordPlan);
    const int b = kRecordPlanBase;
    QByteArray r = DistinctPlan(size, b, 2);
    // 10:00 to 09:00 with kind General (0x1). The kinds used here are 0x1 General, 0x2 Alarm and
    // 0x4 Detect.
    Section(r, b, 1, 0, QTime(10, 0), 9, 0, 0x1);
    QTest::newRow("Monday wrong, Tuesday on screen: named, nothing sent") << r << 2 << kTimeCheck + ": Monday";
    QTest::newRow("Monday wrong and on screen") << r << 1 << kTimeCheck + ": Monday";
    r = DistinctPlan(size, b, 2);
    // 08:00 to 08:00 is refused as well: an end must be later than its begin, not merely not
    // earlier.
    Section(r, b, 3, 1, QTime(8, 0), 8, 0, 0x4);
    QTest::newRow("begin equal to end, Detect") << r << 0 << kTimeCheck + ": Wednesday";
    r = DistinctPlan(size, b, 2);
    // Rows 4 and 5 are the fifth and sixth sections, which the page does not show. The operator
    // could not correct them, so they must not stop a save.
    Section(r, b, 1, 4, QTime(10, 0), 9, 0, 0x1);
    Section(r, b, 1, 5, QTime(23, 0), 1, 0, 0x2);
    QTest::newRow("hidden rows never block") << r << 1 << kSaved;
    r = DistinctPlan(size, b, 2);
    // Bit 0x8 has no check box. With no other bit set the row counts as empty, and its reversed
    // times are ignored.
    Section(r, b, 1, 0, QTime(10, 0), 9, 0, 0x8);
    QTest::newRow("no kind shown: not a section") << r << 1 << kSaved;
    r = DistinctPlan(size, b, 2);
    // 02:00 to 03:00 lies wholly inside 01:00 to 05:00; each row is checked by itself and not
    // against the others.
    Section(r, b, 5, 0, QTime(1, 0), 5, 0, 0x1);
    Section(r, b, 5, 1, QTime(2, 0), 3, 0, 0x1);
    QTest::newRow("overlapping sections pass") << r << 5 << kSaved;
    // Mode 1 is manual. The same wrong Monday that is refused in mode 2 is saved here.
    r = DistinctPlan(size, b, 1);
    Section(r, b, 1, 0, QTime(10, 0), 9, 0, 0x1);
    QTest::newRow("manual: no check") << r << 1 << kSaved;
}

void TestPlanPages::timeCheck()
{
    QFETCH(QByteArray, record);
    QFETCH(int, choose);
    QFETCH(QString, toast);
    CRecordConfig* page = openRecord(record);
    QVERIFY(page);
    Child<QComboBox>(page, "comboBoxWeek")->setCurrentIndex(choose);
    // Read after the record is stored and the day chosen, so any later difference comes from the
    // save alone.
    const QByteArray before = m_flow.stored(0, kCmdRecordPlan, 0);
    QCOMPARE(ApplyToast(page, toast), toast);
    if (toast != kSaved) {
        QCOMPARE(m_flow.stored(0, kCmdRecordPlan, 0), before);
        // OK refuses the same way and stays on the page.
        QSignalSpy back(page, &CRecordConfig::returnToMainPanel);
        QTest::mouseClick(CommandButton(page, "toolButtonOK"), Qt::LeftButton);
        QCOMPARE(back.count(), 0);
        // Only one row chooses day 2, so the picture is taken once, with the wrong day off screen.
        if (choose == 2)
            ConfigFlow::picture(page, "record-plan-time-check");
    }
}

void TestPlanPages::recordLength_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("toast");
    QTest::newRow("empty") << "" << "" << "record length can't empty";
    QTest::newRow("0") << "0" << "0" << "record length can't  equal zero";
    // Zero is judged by value, not by comparing the text with a single 0.
    QTest::newRow("00") << "00" << "00" << "record length can't  equal zero";
    QTest::newRow("120") << "120" << "120" << kSaved;
    // The third digit would make 121, above the limit of 120, so the field drops that key and 12
    // is what gets saved.
    QTest::newRow("121 cannot be typed") << "121" << "12" << kSaved;
}

void TestPlanPages::recordLength()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, toast);
    CRecordConfig* page = openRecord();
    QVERIFY(page);
    auto* length = Child<QLineEdit>(page, "lineEditRecordLen");
    length->clear();
    // Keys are sent one at a time because setText would bypass the field's input limits, which are
    // under test here.
    QTest::keyClicks(length, typed);
    QCOMPARE(length->text(), shown);
    // The pre-record field is not checked: empty sends 0.
    Child<QLineEdit>(page, "lineEditPreRecord")->clear();
    const QByteArray before = m_flow.stored(0, kCmdRecordPlan, 0);
    QCOMPARE(ApplyToast(page, toast), toast);
    const QByteArray after = m_flow.stored(0, kCmdRecordPlan, 0);
    if (toast == kSaved) {
        QCOMPARE(I32(after, CRecordConfig::kRecordLength), shown.toInt());
        QCOMPARE(I32(after, CRecordConfig::kPreRecord), 0);
    } else {
        QCOMPARE(after, before);
    }
}

void TestPlanPages::offersHiddenStillSent()
{
    // Starts from the stored plan so that only the bytes set below are unusual.
    QByteArray r = m_flow.stored(0, kCmdRecordPlan, 0);
    // With these three bytes at 0 the page hides the Alarm, SD and USB widgets.
    r[0] = r[1] = r[2] = 0;
    // The masks end at 20 + 1180 + 168 = 1368, so these flags lie behind them. They are set
    // although their boxes are hidden, so that a save which dropped them would show in the diff.
    r[1369] = 1;
    r[1370] = 1;
    r[12] = 0;
    Put(r, CRecordConfig::kRecordLength, 200);  // beyond the field's range: shown and sent as is
    for (int d = 0; d < 7; ++d)
        Put(r, MaskAt(kRecordPlanBase, d, 0), 0x3);
    CRecordConfig* page = openRecord(r);
    QVERIFY(page);
    for (const char* name : {"labelAlarm", "checkBoxAlarm1", "checkBoxAlarm4", "checkBoxEnableSD", "checkBoxEnableUSB"})
        QVERIFY2(Child<QWidget>(page, name)->isHidden(), name);
    QVERIFY(!Child<QWidget>(page, "checkBoxGeneral1")->isHidden());
    QCOMPARE(Child<QLineEdit>(page, "lineEditRecordLen")->text(), QStringLiteral("200"));
    ConfigFlow::picture(page, "record-plan-no-alarm-sd-usb");
    Child<QCheckBox>(page, "checkBoxEnableReduce")->setChecked(true);
    QCOMPARE(ApplyToast(page, kSaved), kSaved);
    const QByteArray after = m_flow.stored(0, kCmdRecordPlan, 0);
    // Byte 12 is the single change, from the Reduce box. The hidden Alarm bit in each 0x3 mask,
    // both flags behind the masks and the length of 200 therefore came back untouched.
    QCOMPARE(ConfigFlow::diff(after, r), QList<int>{12});
    QCOMPARE(int(after[12]), 1);
    // A record that offers them shows them again: the page outlives the bound device.
    m_flow.control(QStringLiteral("BLOBRESET 0"));
    page = openRecord();
    for (const char* name : {"labelAlarm", "checkBoxAlarm1", "checkBoxAlarm4", "checkBoxEnableSD", "checkBoxEnableUSB"})
        QVERIFY2(!Child<QWidget>(page, name)->isHidden(), name);
    // Offering Alarm again must not bring out the rows beyond the fourth.
    QVERIFY(Child<QWidget>(page, "checkBoxAlarm5")->isHidden());
}

void TestPlanPages::daysKeepTheirEdits()
{
    const int size = ConfigType::recordSize(ConfigType::kRecordPlan);
    QByteArray r = DistinctPlan(size, kRecordPlanBase, 2);
    for (int d = 0; d < 7; ++d)
        Put(r, MaskAt(kRecordPlanBase, d, 0), 0x9);
    // The page opens on today; a run across midnight may open it on either day.
    const int dayBefore = QDate::currentDate().dayOfWeek() % 7;
    CRecordConfig* page = openRecord(r);
    QVERIFY(page);
    auto* week = Child<QComboBox>(page, "comboBoxWeek");
    // Read from the page and not from the clock, because the expected masks below depend on the
    // day the page really opened on.
    const int today = week->currentIndex();
    QVERIFY2(today == dayBefore || today == QDate::currentDate().dayOfWeek() % 7, qPrintable(QString::number(today)));
    auto* begin = Child<QTimeEdit>(page, "timeEditBeginTime1");
    week->setCurrentIndex(1);
    QCOMPARE(begin->time(), QTime(0, 1));  // Monday's own values
    begin->setTime(QTime(0, 11));
    week->setCurrentIndex(2);
    QCOMPARE(begin->time(), QTime(0, 2));
    // An edit on Tuesday that is never applied while Tuesday shows; leaving the day must carry it
    // into the buffer.
    Child<QCheckBox>(page, "checkBoxDetect3")->setChecked(true);
    week->setCurrentIndex(3);
    QCOMPARE(ApplyToast(page, kSaved), kSaved);
    const QByteArray after = m_flow.stored(0, kCmdRecordPlan, 0);
    // Monday's begin minute is at 20 + 4 + 168 + 8 = 200 and must be the typed 11, not the 1 it
    // started with.
    QCOMPARE(I32(after, SectionAt(kRecordPlanBase, 1, 0) + 8), 11);
    QCOMPARE(I32(after, MaskAt(kRecordPlanBase, 2, 2)), 0x4);
    // A day the editor wrote loses the bit it cannot show; the others keep it.
    QList<int> masks;
    for (int d = 0; d < 7; ++d)
        masks << I32(after, MaskAt(kRecordPlanBase, d, 0));
    // Written: the day the page opened on, Monday and Tuesday (left), Wednesday (saved).
    QList<int> expected{0x9, 0x1, 0x1, 0x1, 0x9, 0x9, 0x9};
    // If the page opened on Monday, Tuesday or Wednesday this changes nothing; on another day that
    // one joins the written ones. 0x9 without the unshown bit 0x8 leaves 0x1.
    expected[today] = 0x1;
    QCOMPARE(masks, expected);
    // Enable and second words go back as received.
    for (int d = 0; d < 7; ++d)
        for (int n = 0; n < 6; ++n) {
            const int s = SectionAt(kRecordPlanBase, d, n);
            QCOMPARE(I32(after, s), 1);
            QCOMPARE(I32(after, s + 12), 17);
            QCOMPARE(I32(after, s + 24), 42);
        }
}

void TestPlanPages::modeRadios()
{
    QByteArray r = m_flow.stored(0, kCmdRecordPlan, 0);
    Put(r, kRecordPlanBase, 3);  // unknown: no radio, sent unchanged
    CRecordConfig* page = openRecord(r);
    QVERIFY(page);
    for (const char* name : {"radioButtonAuto", "radioButtonManual", "radioButtonClosed"})
        QVERIFY(!Child<QRadioButton>(page, name)->isChecked());
    QCOMPARE(ApplyToast(page, kSaved), kSaved);
    QCOMPARE(I32(m_flow.stored(0, kCmdRecordPlan, 0), kRecordPlanBase), 3);

    QTest::mouseClick(Child<QRadioButton>(page, "radioButtonManual"), Qt::LeftButton);
    // The radio changes the page's buffer at once, while the stored plan keeps its mode until a
    // save.
    QCOMPARE(I32(QByteArray(page->configBuffer(), page->configSize()), kRecordPlanBase), 1);
    for (const char* name : {"comboBoxWeek", "labelWeek", "labelGeneral", "timeEditBeginTime1", "checkBoxGeneral4"})
        QVERIFY2(!Child<QWidget>(page, name)->isEnabled(), name);
    ConfigFlow::picture(page, "record-plan-manual");
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    QSignalSpy back(page, &CRecordConfig::returnToMainPanel);
    // Cancel must leave without asking for a save, so the stored mode is still 3 although the
    // buffer already held 1.
    QTest::mouseClick(CommandButton(page, "toolButtonCancel"), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    QCOMPARE(saves.count(), 0);
    QCOMPARE(I32(m_flow.stored(0, kCmdRecordPlan, 0), kRecordPlanBase), 3);
    // Shown again: the device's mode, and after a fill with mode 1 only the rows are off.
    Put(r, kRecordPlanBase, 1);
    page = openRecord(r);
    QVERIFY(Child<QRadioButton>(page, "radioButtonManual")->isChecked());
    QVERIFY(!Child<QWidget>(page, "timeEditBeginTime1")->isEnabled());
    QTest::mouseClick(Child<QRadioButton>(page, "radioButtonAuto"), Qt::LeftButton);
    QVERIFY(Child<QWidget>(page, "comboBoxWeek")->isEnabled());
    QVERIFY(Child<QWidget>(page, "timeEditBeginTime1")->isEnabled());
    QTest::mouseClick(CommandButton(page, "toolButtonOK"), Qt::LeftButton);
    // The spy was set on the page before it was opened again. Reaching 2 shows that the same page
    // object is reused, counting Cancel first and OK now.
    QCOMPARE(back.count(), 2);
    QCOMPARE(m_flow.host()->currentPage(), static_cast<QWidget*>(m_flow.host()->panel()));
    // OK leaves the page without waiting for the save to finish, so the stored mode is polled for
    // up to 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(I32(m_flow.stored(0, kCmdRecordPlan, 0), kRecordPlanBase), 2, 10000);
}

void TestPlanPages::snapshotPreSnap_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Whatever is typed, the field ends between 1 and 3: too much becomes 3 and zero becomes 1.
    QTest::newRow("4") << "4" << "3";
    QTest::newRow("30") << "30" << "3";
    QTest::newRow("0") << "0" << "1";
    QTest::newRow("2") << "2" << "2";
    QTest::newRow("31 cannot be typed") << "31" << "3";
}

void TestPlanPages::snapshotPreSnap()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    CSnapConfig* page = openSnap();
    QVERIFY(page);
    auto* field = Child<QLineEdit>(page, "lineEditPreRecord");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(field->text(), QStringLiteral("1"));  // an erased digit leaves 1
    // The 1 that took the place of the erased digit must be selected again, or the typed digits
    // would be added to it instead of replacing it.
    field->selectAll();
    QTest::keyClicks(field, typed);
    QCOMPARE(field->text(), shown);
    QCOMPARE(ApplyToast(page, kSnapSaved), kSnapSaved);
    QCOMPARE(I32(m_flow.stored(0, kCmdSnapshotPlan, 0), CSnapConfig::kPreSnap), shown.toInt());
}

void TestPlanPages::snapshotLoad()
{
    const int size = ConfigType::recordSize(ConfigType::kSnapshotPlan);
    QByteArray r = DistinctPlan(size, kSnapPlanBase, 2);
    Put(r, 0, 0);
    // A pattern in the word after the picture count, which has to come back unchanged.
    Put(r, 4, 0x5A5A1234);
    Section(r, kSnapPlanBase, 1, 5, QTime(12, 0), 11, 0, 0x1);  // hidden row: no block
    CSnapConfig* page = openSnap(r);
    QVERIFY(page);
    QCOMPARE(Child<QLineEdit>(page, "lineEditPreRecord")->text(), QStringLiteral("1"));
    QCOMPARE(Child<QLabel>(page, "labelSeconds")->text(), QStringLiteral("Pictures"));
    ConfigFlow::picture(page, "snapshot-plan");
    QCOMPARE(ApplyToast(page, kSnapSaved), kSnapSaved);
    const QByteArray after = m_flow.stored(0, kCmdSnapshotPlan, 0);
    // The stored 0 was shown as 1 and is sent as 1, so here an out-of-range value is corrected by
    // a save, unlike the record length of 200.
    QCOMPARE(I32(after, 0), 1);
    QCOMPARE(I32(after, 4), 0x5A5A1234);

    Put(r, 0, 5);
    // Tuesday is wrong while Thursday is chosen below, so the check has to look at days that are
    // not on screen.
    Section(r, kSnapPlanBase, 2, 0, QTime(12, 0), 11, 0, 0x1);
    page = openSnap(r);
    QCOMPARE(Child<QLineEdit>(page, "lineEditPreRecord")->text(), QStringLiteral("3"));
    Child<QComboBox>(page, "comboBoxWeek")->setCurrentIndex(4);
    QCOMPARE(ApplyToast(page, kTimeCheck + ": Tuesday"), kTimeCheck + ": Tuesday");
}

void TestPlanPages::saveRefused_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("toast");
    // Both rows get the same error code; the text depends on the page, and the snapshot page falls
    // back to its general message.
    QTest::newRow("record plan, a zero time") << int(ConfigFunctionId::RecordConfig) << int(kCmdRecordPlan)
                                              << "this time  must be greater than 0 seconds";
    QTest::newRow("snapshot plan: no text of its own") << int(ConfigFunctionId::SnapConfig) << int(kCmdSnapshotPlan)
                                                       << " Save Config Unknow Error";
}

void TestPlanPages::saveRefused()
{
    QFETCH(int, function);
    QFETCH(int, command);
    QFETCH(QString, toast);
    // The fault is limited to the page's save command, and the reply is checked because an unarmed
    // fault would let the save succeed. It stays armed until cleanup turns it off.
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 save fail code=-11404 cmd=%1").arg(command)).value(0),
             QStringLiteral("OK"));
    m_flow.host()->onReturnMainPanel();
    // Opened through the common base class, since the row decides which of the two pages it is.
    auto* page = m_flow.open<CConfigPageBase>(function);
    QVERIFY(page);
    QCOMPARE(ApplyToast(page, toast), toast);
}

QTEST_MAIN(TestPlanPages)
#include "tst_planpages.moc"
