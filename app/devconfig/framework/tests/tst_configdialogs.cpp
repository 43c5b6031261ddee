/*
 * Drives two configuration dialogs, the weekly alarm period editor and the motion region grid,
 * through their real child widgets and mouse events, and checks what they store, show and emit.
 * Each test builds its own dialog, hands it a block of data, edits through fields or the grid,
 * then presses OK or Cancel and reads the data back. The state that outlives a dialog is the day
 * set by setTodayForTest, which each period test sets before constructing the dialog, and the text
 * of the shared message box, which is emptied after each test.
 */
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "calarmperiod.h"
#include "careaselect.h"
#include "fancymessagebox.h"
#include "gallery.h"

namespace {

// Takes the seconds last so that callers can leave them out, while the structure itself wants them
// straight after each minute. Section(1, 8, 30, 17, 9) gives 8:30:00 to 17:09:00, enabled.
TIME_SECTION Section(int enable, int h1, int m1, int h2, int m2, int s1 = 0, int s2 = 0)
{
    return TIME_SECTION{enable, h1, m1, s1, h2, m2, s2};
}

// Sections count from 1 in the widget names but from 0 in the data, so Field(d, "lineEditEndHour",
// 1) edits what day[...][0] stores. A name that matches no line edit gives a null pointer.
QLineEdit* Field(CAlarmPeriod& d, const char* name, int section)
{
    return d.findChild<QLineEdit*>(QString::fromLatin1(name) + QString::number(section));
}

// The text stays until something replaces it, so a test sees the last message raised since the
// previous cleanup.
QString Toast()
{
    return FancyMessageBox::instance()->text();
}

void Click(QWidget* parent, const char* name)
{
    QTest::mouseClick(parent->findChild<QToolButton*>(QLatin1String(name)), Qt::LeftButton);
}

// A press on one cell, a drag to another, a release; pixel centres of the cells.
void Drag(CMotionDetectArea* area, QPoint from, QPoint to)
{
    // Cells travel as QPoint with x as the row and y as the column, the reverse of pixel points;
    // QPoint(2, 6) is row 2, column 6.
    auto centre = [&](QPoint cell) { return area->cellRect(cell.x(), cell.y()).center(); };
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, centre(from));
    // No button causes a move, so the held left button goes in the buttons argument, where a
    // widget looks for a drag in progress. Only one move is sent, straight to the last cell, so
    // the cells between must be filled without the pointer visiting them.
    QMouseEvent move(QEvent::MouseMove, centre(to), area->mapToGlobal(centre(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    // sendEvent delivers at once, so the area has handled the move before the release follows.
    QApplication::sendEvent(area, &move);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, centre(to));
}

// Takes a pixel position in the area, not a cell, and leaves press and release to the caller, so
// that a test can check the grid in the middle of a drag.
void MoveTo(CMotionDetectArea* area, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, area->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
}

}  // namespace

// Qt Test runs the private slots in order of declaration; a slot ending in _data fills the table
// for the test of the same name, which then runs once per row.
class TestConfigDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { FancyMessageBox::instance(); }
    // Runs after each data row too. Without it the message of the refused row in periodCheck would
    // still be there for the next row, which expects none.
    void cleanup() { FancyMessageBox::instance()->setText(QString()); }

    void periodToday_data();
    void periodToday();
    void periodNormalises_data();
    void periodNormalises();
    void periodKeepsWhatItDoesNotEdit();
    void periodAllDays();
    void periodCheck_data();
    void periodCheck();
    void periodRefusedSwitch();
    void periodCancel();
    void periodTimeLine();

    void regionGeometry();
    void regionBits();
    void regionSelectAll_data();
    void regionSelectAll();
    void regionCancel();
    void regionDrag_data();
    void regionDrag();
    void regionMoveThreshold();
};

// Weekday 0 is Sunday and 6 is Saturday, the two ends of the range.
void TestConfigDialogs::periodToday_data()
{
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QString>("shown");
    QTest::newRow("sunday") << 0 << "Sunday";
    QTest::newRow("saturday") << 6 << "Saturday";
}

void TestConfigDialogs::periodToday()
{
    QFETCH(int, weekday);
    QFETCH(QString, shown);
    CAlarmPeriod::setTodayForTest(weekday);
    CAlarmPeriod d;
    WEEK_TIME_SECTIONS block{};
    // Only the chosen weekday holds times, so the fields can match only if the dialog opens on
    // that day. Hour 7 must show as "7", without a leading zero.
    block.day[weekday][0] = Section(1, 7, 5, 19, 45);
    d.setTimePreiod(&block);
    QCOMPARE(d.findChild<QComboBox*>("comboBoxWeek")->currentText(), shown);
    QCOMPARE(Field(d, "lineEditBeginHour", 1)->text(), QStringLiteral("7"));
    QCOMPARE(Field(d, "lineEditEndMinter", 1)->text(), QStringLiteral("45"));
    QVERIFY(d.findChild<QCheckBox*>("checkBoxTime1")->isChecked());
}

// What a field turns into as it is typed, and what the field after it does.
void TestConfigDialogs::periodNormalises_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("nextShown");
    // The starting section is 8:30 to 17:09. Hours are capped at 24, and reaching 24 clears the
    // minutes beside them: 30 becomes 24 and the minute field goes from 30 to 0.
    QTest::newRow("hour 30") << "lineEditBeginHour" << "30" << "24" << "0";
    QTest::newRow("hour 24") << "lineEditEndHour" << "24" << "24" << "0";
    // Minutes are capped at 59 and leave the next field, the end hour 17, alone.
    QTest::newRow("minute 75") << "lineEditBeginMinter" << "75" << "59" << "17";
    // The minus sign is dropped and the digit kept; 5 is below 24, so the minutes stay at 30.
    QTest::newRow("no sign") << "lineEditBeginHour" << "-5" << "5" << "30";
}

void TestConfigDialogs::periodNormalises()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, nextShown);
    CAlarmPeriod::setTodayForTest(2);
    CAlarmPeriod d;
    WEEK_TIME_SECTIONS block{};
    block.day[2][0] = Section(1, 8, 30, 17, 9);
    d.setTimePreiod(&block);
    QLineEdit* edit = Field(d, field.toLatin1().constData(), 1);
    edit->clear();
    QCOMPARE(edit->text(), QStringLiteral("0"));  // emptied: 0 at once
    // The selection makes the first key replace the 0 left by clear() instead of joining it.
    edit->selectAll();
    QTest::keyClicks(edit, typed);
    QCOMPARE(edit->text(), shown);
    // Relies on the first section's four line edits being the first ones found, in the order begin
    // hour, begin minute, end hour, end minute. The field after the edited one is then the next
    // index, and indexes 0 to 3 can be compared with the stored section.
    const QList<QLineEdit*> fields = d.findChildren<QLineEdit*>();
    const int at = fields.indexOf(edit);
    QCOMPARE(fields.at(at + 1)->text(), nextShown);
    // Stored into the day shown, as the fields say.
    const TIME_SECTION& t = d.alarmPeriod().day[2][0];
    QCOMPARE(QList<int>({t.startHour, t.startMinute, t.endHour, t.endMinute}),
             QList<int>({fields[0]->text().toInt(), fields[1]->text().toInt(), fields[2]->text().toInt(),
                         fields[3]->text().toInt()}));
}

void TestConfigDialogs::periodKeepsWhatItDoesNotEdit()
{
    CAlarmPeriod::setTodayForTest(1);
    CAlarmPeriod d;
    WEEK_TIME_SECTIONS block{};
    // Gives all 42 sections a value, with seconds 33 and 44 that the hour and minute fields cannot
    // show, so a loss anywhere in the week is noticed.
    for (int day = 0; day < 7; ++day)
        for (int s = 0; s < 6; ++s)
            block.day[day][s] = Section(s % 2, s, 10, s + 10, 20, 33, 44);
    d.setTimePreiod(&block);
    QSignalSpy taken(&d, &CAlarmPeriod::getAlarmPeriod);
    Field(d, "lineEditEndHour", 1)->setText(QStringLiteral("12"));
    Click(&d, "toolButtonOK");
    QCOMPARE(taken.count(), 1);
    WEEK_TIME_SECTIONS expected = block;
    expected.day[1][0].endHour = 12;
    // Compares raw bytes so that seconds, the enable values and the other days count as well: 7
    // days x 6 sections x 28 bytes is 1176. Only the end hour of Monday's first section may
    // differ, 12 instead of 10.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&d.alarmPeriod()), 1176),
             QByteArray(reinterpret_cast<const char*>(&expected), 1176));
}

void TestConfigDialogs::periodAllDays()
{
    CAlarmPeriod::setTodayForTest(3);
    CAlarmPeriod d;
    WEEK_TIME_SECTIONS block{};
    for (int s = 0; s < 6; ++s)
        block.day[0][s] = Section(1, s, 0, s + 1, 0);
    // A marker in the fifth section of day 4, which tells whether that section gets overwritten.
    block.day[4][4] = Section(1, 20, 0, 21, 0);
    d.setTimePreiod(&block);
    // Index 7 follows the seven weekdays and stands for all days. Today is day 3, whose sections
    // are empty, so the 1 expected below can come only from Sunday.
    d.findChild<QComboBox*>("comboBoxWeek")->setCurrentIndex(7);
    QCOMPARE(Field(d, "lineEditBeginHour", 2)->text(), QStringLiteral("1"));  // Sunday's
    Click(&d, "toolButtonOK");
    // With no edit made, OK copies just the first four sections of Sunday to the other days. The
    // fifth keeps what each day had: 20 on day 4, 0 elsewhere.
    for (int day = 1; day < 7; ++day) {
        for (int s = 0; s < 4; ++s)
            QCOMPARE(d.alarmPeriod().day[day][s].startHour, s);
        QCOMPARE(d.alarmPeriod().day[day][4].startHour, day == 4 ? 20 : 0);
    }
    // A change in "All days" stores every section's fields into every day.
    d.setTimePreiod(&block);
    d.findChild<QComboBox*>("comboBoxWeek")->setCurrentIndex(7);
    // The edit is stored at once, before any OK, and takes all six sections along: the marker 20
    // on day 4 becomes Sunday's 4.
    Field(d, "lineEditEndMinter", 1)->setText(QStringLiteral("30"));
    QCOMPARE(d.alarmPeriod().day[4][4].startHour, 4);
    QCOMPARE(d.alarmPeriod().day[6][0].endMinute, 30);
}

void TestConfigDialogs::periodCheck_data()
{
    QTest::addColumn<int>("enable");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<bool>("passes");
    // Equal begin and end times pass, a range running past midnight is refused, and a disabled
    // section is not checked at all.
    QTest::newRow("08:00 to 08:00") << 1 << QList<int>{8, 0, 8, 0} << true;
    QTest::newRow("22:00 to 06:00") << 1 << QList<int>{22, 0, 6, 0} << false;
    QTest::newRow("22:00 to 06:00 off") << 0 << QList<int>{22, 0, 6, 0} << true;
}

void TestConfigDialogs::periodCheck()
{
    QFETCH(int, enable);
    QFETCH(QList<int>, times);
    QFETCH(bool, passes);
    CAlarmPeriod::setTodayForTest(0);
    CAlarmPeriod d;
    WEEK_TIME_SECTIONS block{};
    // A hidden section counts as much as a shown one.
    block.day[0][5] = Section(enable, times[0], times[1], times[2], times[3]);
    d.setTimePreiod(&block);
    // The dialog must be visible first, since the test tells an accepted OK from a refused one by
    // whether it closes.
    d.show();
    QSignalSpy taken(&d, &CAlarmPeriod::getAlarmPeriod);
    Click(&d, "toolButtonOK");
    QCOMPARE(taken.count(), passes ? 1 : 0);
    QCOMPARE(d.isVisible(), !passes);
    QCOMPARE(Toast(), passes ? QString() : QStringLiteral("begin time bigger than the end time"));
}

// A refused switch leaves the selector on the day the fields show: nothing of that day
// lands in another.
void TestConfigDialogs::periodRefusedSwitch()
{
    CAlarmPeriod::setTodayForTest(1);
    CAlarmPeriod d;
    WEEK_TIME_SECTIONS block{};
    block.day[1][0] = Section(1, 8, 0, 9, 0);
    block.day[2][0] = Section(1, 1, 0, 2, 0);
    d.setTimePreiod(&block);
    Field(d, "lineEditBeginHour", 1)->setText(QStringLiteral("10"));  // 10:00 to 9:00
    auto* week = d.findChild<QComboBox*>("comboBoxWeek");
    // The range is now 10:00 to 9:00, so the dialog refuses to leave Monday and puts the selector
    // back to 1.
    week->setCurrentIndex(2);
    QCOMPARE(week->currentIndex(), 1);
    QCOMPARE(Toast(), QStringLiteral("begin time bigger than the end time"));
    // Makes the range valid again, 10:00 to 11:00. Had the selector stayed on day 2, this edit
    // would have changed that day's 1:00 to 2:00.
    Field(d, "lineEditEndHour", 1)->setText(QStringLiteral("11"));
    QCOMPARE(d.alarmPeriod().day[1][0].endHour, 11);
    QCOMPARE(d.alarmPeriod().day[2][0].startHour, 1);
    QCOMPARE(d.alarmPeriod().day[2][0].endHour, 2);
    week->setCurrentIndex(2);
    QCOMPARE(Field(d, "lineEditBeginHour", 1)->text(), QStringLiteral("1"));
}

void TestConfigDialogs::periodCancel()
{
    CAlarmPeriod::setTodayForTest(0);
    CAlarmPeriod d;
    WEEK_TIME_SECTIONS block{};
    block.day[0][0] = Section(1, 8, 0, 9, 0);
    d.setTimePreiod(&block);
    d.show();
    Field(d, "lineEditEndHour", 1)->setText(QStringLiteral("20"));
    d.findChild<QCheckBox*>("checkBoxTime2")->setChecked(true);
    QSignalSpy taken(&d, &CAlarmPeriod::getAlarmPeriod);
    Click(&d, "toolButtonCancel");
    QCOMPARE(taken.count(), 0);
    QVERIFY(!d.isVisible());
    // Edits reach the stored week as they are typed, so Cancel has to bring back the block handed
    // in, byte for byte, not merely close without emitting.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&d.alarmPeriod()), 1176),
             QByteArray(reinterpret_cast<const char*>(&block), 1176));
}

void TestConfigDialogs::periodTimeLine()
{
    CAlarmPeriod::setTodayForTest(0);
    CAlarmPeriod d;
    WEEK_TIME_SECTIONS block{};
    block.day[0][0] = Section(1, 8, 0, 8, 0);     // one pixel wide
    block.day[1][0] = Section(1, 12, 0, 24, 0);   // to the right edge
    block.day[2][0] = Section(0, 0, 0, 24, 0);    // off: never drawn
    block.day[3][1] = Section(1, 6, 0, 18, 30);
    d.setTimePreiod(&block);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(d.timeLine(), QRect(120, 250, 541, 201));
    const QImage image = Picture(&d);
    Save(image, "period-dialog");
    const QColor green(0, 128, 0);
    auto at = [&](int x, int y) { return image.pixelColor(x, y); };
    // A day's 1440 minutes spread over 541 pixels from x = 120: 8:00 is minute 480, 480 * 541 /
    // 1440 = 180, so x = 300. An empty range still paints that one column, and its neighbours must
    // stay free.
    const int x8 = 120 + 480 * 541 / 1440;
    QCOMPARE(at(x8, 265), green);
    QVERIFY(at(x8 - 1, 265) != green && at(x8 + 1, 265) != green);
    // Days lie 28 pixels apart, so day 1 is probed at y = 293. The line's last column is 120 + 541
    // - 1 = 660, which a range ending at 24:00 must reach.
    QCOMPARE(at(660, 28 + 265), green);
    QVERIFY(at(400, 56 + 265) != green);
    // 6:00 to 18:30 covers x = 255 to about 537, so 400 is well inside; this is the day's second
    // section, drawn on the same row as the first would be.
    QCOMPARE(at(400, 84 + 265), green);
}

void TestConfigDialogs::regionGeometry()
{
    CAreaSelect d;
    CMotionDetectArea* area = d.area();
    QCOMPARE(area->size(), QSize(711, 401));
    QCOMPARE(area->geometry().topLeft(), QPoint(-10, 50));
    QVERIFY(area->setGridSize(18, 22));
    // Rows come first in setGridSize, then columns. 711 / 22 gives cells 32 wide with 7 left over,
    // 401 / 18 gives 22 high with 5 left over.
    QCOMPARE(area->cellRect(0, 0), QRect(0, 0, 32, 22));
    // The last row and column take up the remainders: 32 + 7 = 39 and 22 + 5 = 27.
    QCOMPARE(area->cellRect(17, 21).size(), QSize(39, 27));
    // A refused size returns false and leaves the grid as it was, still 18 rows.
    QVERIFY(!area->setGridSize(37, 22));
    QCOMPARE(area->rows(), 18);
    // On the line between rows 0 and 1: row 0.
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(5, 22));
    // Plain division would put y = 22 in row 1, as 22 / 22 is 1; the shared pixel belongs to the
    // upper row instead.
    QVERIFY(area->cellValue(0, 0));
    QVERIFY(!area->cellValue(1, 0));
    // A second click on the same cell switches it off again.
    QTest::mouseClick(area, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
    QVERIFY(!area->cellValue(0, 0));
}

void TestConfigDialogs::regionBits()
{
    CAreaSelect d;
    uint32_t words[32] = {};
    // One word per row, with column c at bit c. These two set the first cell and the last one of
    // an 18 by 22 grid.
    words[0] = 1u;
    words[17] = 1u << 21;
    words[20] = 0xFFFFFFFFu;  // past the rows: not taken
    d.setArea(18, 22, words);
    d.show();
    QVERIFY(d.area()->cellValue(0, 0) && d.area()->cellValue(17, 21));
    QVERIFY(!d.area()->cellValue(0, 1));
    uint32_t out[32];
    d.getArea(out);
    QCOMPARE(out[20], 0u);
    QCOMPARE(out[17], 1u << 21);
    // Rows outside 1..32 with words: the dialog keeps its region.
    uint32_t other[32];
    std::fill(std::begin(other), std::end(other), 7u);
    d.setArea(33, 22, other);
    d.getArea(out);
    // The refused call changes nothing at all: row 0 still holds 1 rather than 7, and the row
    // count stays 18.
    QCOMPARE(out[0], 1u);
    QCOMPARE(d.rows(), int16_t(18));
    d.hide();
    // Column 31 goes to bit 31.
    uint32_t wide[32] = {};
    // The shift needs an unsigned 1, as bit 31 is the sign bit of an int.
    wide[2] = 1u << 31;
    d.setArea(4, 32, wide);
    d.show();
    QVERIFY(d.area()->cellValue(2, 31));
    Click(&d, "toolButtonOK");
    d.getArea(out);
    QCOMPARE(out[2], 1u << 31);
}

void TestConfigDialogs::regionSelectAll_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<uint>("word");
    // 22 columns fill bits 0 to 21, 0x3FFFFF. For 32 columns the same formula would shift by the
    // full width of the type, which is undefined, hence the literal.
    QTest::newRow("22 columns") << 22 << uint((1u << 22) - 1);
    QTest::newRow("32 columns") << 32 << 0xFFFFFFFFu;
}

void TestConfigDialogs::regionSelectAll()
{
    QFETCH(int, columns);
    QFETCH(uint, word);
    CAreaSelect d;
    uint32_t words[32] = {};
    d.setArea(18, int16_t(columns), words);
    // A picture that cannot be loaded must not keep the grid from working.
    d.setPicture(QStringLiteral(":/no/such/picture.png"));
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    Click(&d, "toolButtonSelectAll");
    if (columns == 22)
        Save(Picture(&d), "region-dialog-select-all");
    Click(&d, "toolButtonOK");
    uint32_t out[32];
    d.getArea(out);
    for (int r = 0; r < 18; ++r)
        QCOMPARE(out[r], uint32_t(word));
    // Selecting all stops at the last row of the grid; the words beyond it stay 0.
    QCOMPARE(out[18], 0u);
}

void TestConfigDialogs::regionCancel()
{
    CAreaSelect d;
    uint32_t words[32] = {};
    // 0x5 has bits 0 and 2 set, which selects columns 0 and 2 of row 3.
    words[3] = 0x5u;
    d.setArea(18, 22, words);
    d.show();
    QTest::mouseClick(d.area(), Qt::LeftButton, Qt::NoModifier, d.area()->cellRect(5, 5).center());
    Click(&d, "toolButtonCancel");
    uint32_t out[32];
    d.getArea(out);
    QCOMPARE(QByteArray(reinterpret_cast<char*>(out), 128), QByteArray(reinterpret_cast<char*>(words), 128));
    // Shown again, the grid itself must have dropped the cancelled cell, not just the words that
    // getArea returns.
    d.show();
    QVERIFY(!d.area()->cellValue(5, 5));
    QVERIFY(d.area()->cellValue(3, 0) && d.area()->cellValue(3, 2));
}

// Whatever the direction, a drag spreads the state the press gave the pressed cell.
void TestConfigDialogs::regionDrag_data()
{
    QTest::addColumn<bool>("startSelected");
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    // Points are row and column, so this drag covers rows 2 to 5 and columns 2 to 6, 20 cells.
    QTest::newRow("down right, selecting") << false << QPoint(2, 2) << QPoint(5, 6);
    QTest::newRow("up left, selecting") << false << QPoint(8, 9) << QPoint(5, 4);
    QTest::newRow("along a row, selecting") << false << QPoint(3, 1) << QPoint(3, 7);
    QTest::newRow("down left, clearing") << true << QPoint(2, 9) << QPoint(6, 3);
    QTest::newRow("down right, clearing") << true << QPoint(2, 2) << QPoint(5, 6);
}

void TestConfigDialogs::regionDrag()
{
    QFETCH(bool, startSelected);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    CAreaSelect d;
    uint32_t words[32] = {};
    if (startSelected)
        std::fill(std::begin(words), std::begin(words) + 18, (1u << 22) - 1);
    d.setArea(18, 22, words);
    d.show();
    Drag(d.area(), from, to);
    for (int r = 0; r < 18; ++r)
        for (int c = 0; c < 22; ++c) {
            // Ordering the corners makes one test fit each direction: from (8, 9) to (5, 4) covers
            // rows 5 to 8 and columns 4 to 9. The press toggles its cell, so cells inside end up
            // opposite to the start state and those outside keep it.
            const bool inside = r >= std::min(from.x(), to.x()) && r <= std::max(from.x(), to.x())
                                && c >= std::min(from.y(), to.y()) && c <= std::max(from.y(), to.y());
            QCOMPARE(d.area()->cellValue(r, c), inside ? !startSelected : startSelected);
        }
}

void TestConfigDialogs::regionMoveThreshold()
{
    CAreaSelect d;
    uint32_t words[32] = {};
    d.setArea(18, 22, words);
    d.show();
    CMotionDetectArea* area = d.area();
    const QPoint start(5, 5);
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, start);
    // With cells 32 pixels wide this is x = 37, already over column 1, yet a move of exactly one
    // cell width does not count as a drag.
    MoveTo(area, start + QPoint(area->cellWidth(), 0));
    QVERIFY(!area->cellValue(0, 1));
    // One pixel more, x = 38, passes the threshold, measured from the press and not from the
    // cell's edge.
    MoveTo(area, start + QPoint(area->cellWidth() + 1, 0));
    QVERIFY(area->cellValue(0, 1));
    QTest::mouseRelease(area, Qt::LeftButton);
}

// Supplies main with the application object that widgets need. The include after it brings in the
// meta-object code, required because the Q_OBJECT class is defined in this source file rather than
// in a header.
QTEST_MAIN(TestConfigDialogs)
#include "tst_configdialogs.moc"
