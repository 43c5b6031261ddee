/*
 * Qt Test cases that drive two settings pages, the system and clock page and the storage page,
 * against simulated devices reached through one shared ConfigFlow. A case usually patches a record
 * stored on device 0, leaves to the main panel so that the next open reads the record afresh,
 * works the widgets with real clicks and keys, and then compares the bytes the device holds, the
 * toast shown or the requests logged. The flow, its devices and the pages outlive each case, so
 * cleanup() takes back faults, delays and the record of device 0. Modal boxes and dialogs need
 * their answer armed before the click that opens them, because that click returns after they
 * close. Clock cases compare within a second or two, since the device's clock keeps running.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include <cstring>
#include <limits>

#include "answerbox.h"
#include "cdiskconfig.h"
#include "cdiskpartitionwidget.h"
#include "cdstsettingdlg.h"
#include "configflow.h"
#include "deviceconfigcontext.h"
#include "csystemconfig.h"
#include "functionids.h"
#include "modalbox.h"
#include "systempages.h"

using namespace DeviceConfig;

namespace {

// Compared letter for letter with the toast, so it has to follow the page's own wording.
const QString kSystemSaved = QStringLiteral("System Save Config Success");

// Overwrites four bytes in place, so the record keeps its length and the fields after the offset
// keep theirs. Callers pass offsets inside a record that already has its full size.
void Put(QByteArray& r, int offset, int32_t v)
{
    r.replace(offset, 4, I32Bytes(v));
}

// Builds one fixed-width name field: "English" becomes 7 bytes of text and 57 zeros. A text of the
// full width or longer is cut to it and ends without a zero byte, because no padding is left to
// add.
QByteArray Name(const QByteArray& text, int width = 64)
{
    QByteArray out = text.left(width);
    out.append(QByteArray(width - out.size(), '\0'));
    return out;
}

// Keeps the order of the box, so a comparison with an expected list checks the order as well as
// the texts.
QStringList Items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// A disk of the storage record: its number and its partitions as (type, total, free).
struct SPart {
    // The page shows 0 as "Read/Wirte", 1 as "Read Only" and 4 as "Snapshot". 7 gets no row at
    // all, while a negative type gets a row marked "Unknow".
    int type;
    // In megabytes: 1023 is shown as "1023MB" and 1536 as "1.50GB".
    int total;
    // In the same unit as the total; a format sets it equal to the total.
    int free;
};
// Writes one disk block: its number at 0, its partition count at 4 and its partitions from 8 on.
// The index is the place in the array and the number is what the device calls the disk; the two
// may differ, as in formatRow(). The record's own disk count is not touched, so a caller that adds
// a disk must set kDiskCount too.
void PutDisk(QByteArray& r, int index, int number, const QList<SPart>& parts)
{
    const int d = CDiskConfig::kDisks + CDiskConfig::kDiskSize * index;
    // Blanks the whole block first, so that partitions, dates and error words of the disk formerly
    // in this place do not show through behind a shorter list.
    r.replace(d, CDiskConfig::kDiskSize, QByteArray(CDiskConfig::kDiskSize, '\0'));
    Put(r, d, number);
    // The page takes its rows from this count, so it has to agree with the partitions written
    // below.
    Put(r, d + 4, int32_t(parts.size()));
    for (int p = 0; p < parts.size(); ++p) {
        // Partitions lie back to back after the two header words: for p = 2 this is d + 8 + 2 *
        // kPartitionSize.
        const int at = d + 8 + CDiskConfig::kPartitionSize * p;
        Put(r, at, parts[p].type);
        // The word at +4 and those after +12 stay zero from the blanking, among them the error
        // word at +20, so a new partition starts out without an error.
        Put(r, at + 8, parts[p].total);
        Put(r, at + 12, parts[p].free);
    }
}

// The same arithmetic as in PutDisk(), with both indexes from zero and the disk given by its place
// in the array. PartitionAt(1, 0) + 20 is thus the error word of the first partition of the second
// disk.
int PartitionAt(int disk, int partition)
{
    return CDiskConfig::kDisks + CDiskConfig::kDiskSize * disk + 8 + CDiskConfig::kPartitionSize * partition;
}

// Reads the display text of one column from top to bottom. Row 0 is the "All" summary, so the
// partitions start at position 1 of the result.
QStringList Column(QTableView* table, int column)
{
    QStringList out;
    for (int row = 0; row < table->model()->rowCount(); ++row)
        out << table->model()->index(row, column).data().toString();
    return out;
}

// Gives -1 when no row has the label. Since the summary holds row 0, a partition that was found
// has a row above 0.
int RowOf(QTableView* table, const QString& label)
{
    return int(Column(table, 0).indexOf(label));
}

// Selects with a real mouse click, because the page takes its selection from clicks: noSelection()
// shows that moving the current row by keyboard selects nothing.
void ClickRow(QTableView* table, int row)
{
    // A row scrolled out of view has its rectangle outside the viewport, and a click at its centre
    // would miss it.
    table->scrollTo(table->model()->index(row, 0));
    const QRect cell = table->visualRect(table->model()->index(row, 1));
    // visualRect() answers in viewport coordinates, so the click has to go to the viewport and not
    // to the table itself.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
}

}  // namespace

// One object runs all the cases, in the order its slots are declared, with one flow between them.
// A case therefore has to put back whatever cleanup() does not: the bound device, the queue's
// timings, a frozen device or the page's steady clock.
class TestTimeDiskPages : public QObject
{
    Q_OBJECT
private slots:
    // A failed check here makes Qt Test skip every case. The cases rely on device 0 being the one
    // bound, which is why those that bind device 1 go back to device 0 before they end.
    void initTestCase()
    {
        RegisterSystemConfigPages();
        QVERIFY(m_flow.start());
        QVERIFY(m_flow.bind(0, -1));
    }
    void cleanupTestCase() { m_flow.stop(); }
    // Runs after each data row, also after a failed one, so a check that leaves a case early does
    // not leave its fault or delay to the next.
    void cleanup()
    {
        for (int d : {0, 1}) {
            m_flow.control(QStringLiteral("FAULT %1 off").arg(d));
            m_flow.control(QStringLiteral("SAVEDELAY %1 0").arg(d));
        }
        // Puts the records of device 0 back: deviceClockAndFields() finds the defaults although
        // languages() has written to the same record before it. No such command goes to device 1,
        // so a case must not count on that device's defaults.
        m_flow.control(QStringLiteral("BLOBRESET 0"));
        // No answer of this case reaches the next one.
        QVERIFY(m_flow.settled());
        // A page that no case has opened yet gives a null pointer, hence the check.
        for (int id : {ConfigFunctionId::SystemConfig, ConfigFunctionId::DiskManager})
            if (QWidget* page = m_flow.host()->page(id))
                page->hide();
        // Every case then starts from the main panel, and its first open reads the device.
        m_flow.host()->onReturnMainPanel();
    }

    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row that one adds, with cleanup() after each run.
    void zones_data();
    void zones();
    void unknownZoneKeepsSelection();
    void biasBeyondTheTable_data();
    void biasBeyondTheTable();
    void languages_data();
    void languages();
    void deviceClockAndFields();
    void clockCarriedForward_data();
    void clockCarriedForward();
    void queuedSaveKeepsTheClock();
    void heldSaveGoesToItsDevice();
    void waitingSaveKeepsItsDevicesClock();
    void dstFromThePage();
    void dstDialog_data();
    void dstDialog();

    void storageTable();
    void storageTableReadsWhole();
    void storageCountsClamped();
    void formatRow();
    void formatAsked_data();
    void formatAsked();
    void partitionTypes_data();
    void partitionTypes();
    void noSelection();
    void partitionDisk();
    void partitionRefused();
    void operationResults_data();
    void operationResults();
    void operationsBehindASlowOneAllGo();
    void twoDevicesOperationsTold();
    void operationEndedByTheQueueToldOnce();
    void partitionDialog_data();
    void partitionDialog();

private:
    // Patches the general record of device 0, whatever device is bound, and opens the page for the
    // bound one. Without a patch the record is opened as it stands. The result is null when the
    // patch could not be stored, so callers check it before using the page.
    CSystemConfig* openSystem(const QByteArray& patch = QByteArray(), int offset = 0)
    {
        if (!patch.isEmpty() && !m_flow.setStored(0, kCmdGeneral, -1, offset, patch))
            return nullptr;
        // Leaving first makes the open below a fresh read; a page left open would go on showing
        // what it read before the patch.
        m_flow.host()->onReturnMainPanel();
        return m_flow.open<CSystemConfig>(ConfigFunctionId::SystemConfig);
    }
    // The storage counterpart of openSystem(). A record is written from offset 0, so callers start
    // from the stored record or from one of full size and change fields in it.
    CDiskConfig* openDisks(const QByteArray& record = QByteArray())
    {
        if (!record.isEmpty() && !m_flow.setStored(0, kCmdDisk, -1, 0, record))
            return nullptr;
        m_flow.host()->onReturnMainPanel();
        return m_flow.open<CDiskConfig>(ConfigFunctionId::DiskManager);
    }
    // The operation buttons share one object name, so they are told apart by their "formName"
    // property. An unknown name gives null, which the callers pass straight on to a click or a
    // query.
    QToolButton* operation(CDiskConfig* page, const char* formName)
    {
        for (QToolButton* b : page->findChildren<QToolButton*>(QStringLiteral("EnableToolButton")))
            if (b->property("formName").toString() == QLatin1String(formName))
                return b;
        return nullptr;
    }
    // Counts the disk writes in the request log of device 0. Callers send "CLEAR 0" beforehand, so
    // the count covers their own operation alone.
    int diskSaves()
    {
        int n = 0;
        for (const QString& line : m_flow.control(QStringLiteral("SENT 0")))
            n += line.startsWith("ConfigSet command=29 ") ? 1 : 0;
        return n;
    }
    // Shared by all cases: the connection to the devices, the page host and the control channel.
    ConfigFlow m_flow;
};

// The stored bias is UTC minus local time in minutes, so its sign is the opposite of the label's:
// +05:30 is -(5 * 60 + 30) = -330, and -03:30 is 210.
void TestTimeDiskPages::zones_data()
{
    QTest::addColumn<QString>("zone");
    QTest::addColumn<int>("bias");
    QTest::newRow("+05:30") << "[UTC+05:30]" << -330;
    QTest::newRow("-03:30") << "[UTC-03:30]" << 210;
    QTest::newRow("-12:00") << "[UTC-12:00]" << 720;
    QTest::newRow("+13:00") << "[UTC+13:00]" << -780;
    QTest::newRow("+05:45") << "[UTC+05:45]" << -345;
    QTest::newRow("+03:30") << "[UTC+03:30]" << -210;
    QTest::newRow("+00:00") << "[UTC+00:00]" << 0;
}

// Checks the mapping both ways: the stored bias selects the zone, and selecting the zone stores
// the bias.
void TestTimeDiskPages::zones()
{
    QFETCH(QString, zone);
    QFETCH(int, bias);
    CSystemConfig* page = openSystem(I32Bytes(bias), CSystemConfig::kTimeZone);
    QVERIFY(page);
    auto* box = Child<QComboBox>(page, "comboBoxTimeZone");
    QCOMPARE(box->count(), 33);
    QCOMPARE(box->currentText(), zone);
    // Another zone is saved in between, so that the last check cannot pass on the bias that was
    // stored at the start.
    box->setCurrentIndex(box->findText("[UTC+08:00]"));
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    // +08:00 is 8 * 60 = 480 minutes ahead, stored as -480.
    QCOMPARE(I32(m_flow.stored(0, kCmdGeneral, -1), CSystemConfig::kTimeZone), -480);
    box->setCurrentIndex(box->findText(zone));
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    QCOMPARE(I32(m_flow.stored(0, kCmdGeneral, -1), CSystemConfig::kTimeZone), bias);
}

// The first open leaves the box at +05:30. The second reads 570, which would be UTC-09:30 and has
// no entry, so the box stays where it was.
void TestTimeDiskPages::unknownZoneKeepsSelection()
{
    QByteArray hidden;
    hidden.append(char(1)).append(char(1));  // offered, but hidden
    CSystemConfig* page = openSystem(I32Bytes(-330), CSystemConfig::kTimeZone);
    QVERIFY(page);
    QVERIFY(m_flow.setStored(0, kCmdGeneral, -1, 0, hidden));
    QVERIFY(m_flow.setStored(0, kCmdGeneral, -1, CSystemConfig::kTimeZone, I32Bytes(570)));
    // Opened without a patch, as the flags and the bias were both stored just above.
    page = openSystem();
    auto* box = Child<QComboBox>(page, "comboBoxTimeZone");
    QCOMPARE(box->currentText(), QStringLiteral("[UTC+05:30]"));
    // isHidden() tells that the widget itself was hidden; isVisible() would also be false just
    // because a parent is not shown.
    QVERIFY(box->isHidden());
    QVERIFY(Child<QWidget>(page, "labelTimeZone")->isHidden());
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    // A hidden box is still saved: its selection replaces the 570 the device held.
    QCOMPARE(I32(m_flow.stored(0, kCmdGeneral, -1), CSystemConfig::kTimeZone), -330);
}

// Besides a whole day either way, the rows take both ends of the 32-bit range. The lowest value is
// the delicate one, because its negative, 2147483648, does not fit into 32 bits.
void TestTimeDiskPages::biasBeyondTheTable_data()
{
    QTest::addColumn<int>("bias");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<int>("saved");
    QTest::newRow("0") << 0 << "[UTC+00:00]" << 0;
    QTest::newRow("+05:30") << -330 << "[UTC+05:30]" << -330;
    QTest::newRow("a day ahead") << -1440 << "[UTC+08:00]" << -480;
    QTest::newRow("a day behind") << 1440 << "[UTC+08:00]" << -480;
    QTest::newRow("lowest word") << std::numeric_limits<int32_t>::min() << "[UTC+08:00]" << -480;
    QTest::newRow("highest word") << std::numeric_limits<int32_t>::max() << "[UTC+08:00]" << -480;
}

// A bias no zone has, however large, is no zone: the selection stays as it was and the
// save writes it.
void TestTimeDiskPages::biasBeyondTheTable()
{
    QFETCH(int, bias);
    QFETCH(QString, zone);
    QFETCH(int, saved);
    // Puts the selection at +08:00 first, so that "stays as it was" has a known meaning: the rows
    // without a zone expect "[UTC+08:00]" and -480.
    QVERIFY(openSystem(I32Bytes(-480), CSystemConfig::kTimeZone));
    CSystemConfig* page = openSystem(I32Bytes(bias), CSystemConfig::kTimeZone);
    QVERIFY(page);
    QCOMPARE(Child<QComboBox>(page, "comboBoxTimeZone")->currentText(), zone);
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    QCOMPARE(I32(m_flow.stored(0, kCmdGeneral, -1), CSystemConfig::kTimeZone), saved);
}

// Each name fills a 64-byte field. The language column is the stored id, and the box offers the
// names the page knows, written exactly so.
void TestTimeDiskPages::languages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("names");
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("selected");
    // "Latvian" is not known to the page and "english" differs in case, so two of the four names
    // remain. Id 31 selects "Dutch".
    QTest::newRow("unknown and lower-case names left out")
        << 4 << Name("English") + Name("Latvian") + Name("Dutch") + Name("english") << 31
        << QStringList{"English", "Dutch"} << "Dutch";
    // Id 0 belongs to neither name, so the box stays at its first entry.
    QTest::newRow("stored id not offered: first stays") << 2 << Name("Thai") + Name("Czech") << 0
                                                       << QStringList{"Thai", "Czech"} << "Thai";
    // The first field has no zero byte at its end. A reader that ran on past 64 bytes would take
    // in the "Dutch" of the next field.
    QTest::newRow("a name filling its field is no table name")
        << 2 << QByteArray(64, 'D') + Name("Dutch") << 31 << QStringList{"Dutch"} << "Dutch";
    // Even places hold "Korean" and odd ones "Greek", 128 * 64 = 8192 bytes in all; id 20 selects
    // "Greek", which first stands in the second place.
    QByteArray many;
    for (int i = 0; i < 128; ++i)
        many += Name(i % 2 ? "Greek" : "Korean");
    // The expected list is left empty because languages() checks the number of entries for this
    // row, not their texts.
    QTest::newRow("count beyond the table reads 128 names") << 100000 << many << 20 << QStringList() << "Greek";
    QTest::newRow("negative count: none") << -3 << Name("English") << 0 << QStringList() << "";
}

// Stores names, id and counts before the page is opened once, so the page reads them together. The
// same count goes to the video standards, so one oversized number tries the limits of both lists.
void TestTimeDiskPages::languages()
{
    QFETCH(int, count);
    QFETCH(QByteArray, names);
    QFETCH(int, language);
    QFETCH(QStringList, items);
    QFETCH(QString, selected);
    QVERIFY(m_flow.setStored(0, kCmdGeneral, -1, CSystemConfig::kLanguages, names));
    QVERIFY(m_flow.setStored(0, kCmdGeneral, -1, CSystemConfig::kLanguage, I32Bytes(language)));
    QVERIFY(m_flow.setStored(0, kCmdGeneral, -1, CSystemConfig::kVideoStandardCount, I32Bytes(count)));
    CSystemConfig* page = openSystem(I32Bytes(count), CSystemConfig::kLanguageCount);
    QVERIFY(page);
    auto* box = Child<QComboBox>(page, "comboBoxLanguage");
    // True for the row with 100000 only; the other counts are compared entry by entry.
    if (count > 128) {
        QCOMPARE(box->count(), 128);
        // Three standards at most, whatever the count says.
        QCOMPARE(Child<QComboBox>(page, "comboBoxVideoStandard")->count(), 3);
    } else {
        QCOMPARE(Items(box), items);
    }
    QCOMPARE(box->currentText(), selected);
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    // An empty list keeps the stored id; otherwise the selection's.
    const int saved = I32(m_flow.stored(0, kCmdGeneral, -1), CSystemConfig::kLanguage);
    QCOMPARE(saved, box->count() == 0 ? language : box->currentData().toInt());
}

// Goes through three stages: the defaults as shown, edits saved and read back, and a save without
// edits that must leave the record alone.
void TestTimeDiskPages::deviceClockAndFields()
{
    CSystemConfig* page = openSystem();
    QVERIFY(page);
    // The simulator's defaults.
    QCOMPARE(Items(Child<QComboBox>(page, "comboBoxLanguage")), (QStringList{"English", "German", "French", "Dutch"}));
    QCOMPARE(Child<QComboBox>(page, "comboBoxLanguage")->currentText(), QStringLiteral("German"));
    QCOMPARE(Child<QComboBox>(page, "comboBoxVideoStandard")->currentText(), QStringLiteral("PAL"));
    QCOMPARE(Child<QComboBox>(page, "comboBoxTimeFormat")->currentText(), QStringLiteral("12H"));
    QCOMPARE(Child<QComboBox>(page, "comboBoxDateSeparator")->currentText(), QStringLiteral("-"));
    QCOMPARE(Child<QComboBox>(page, "comboBoxTimeZone")->currentText(), QStringLiteral("[UTC+01:00]"));
    QVERIFY(Child<QCheckBox>(page, "checkBoxDST")->isChecked());
    QVERIFY(Child<QWidget>(page, "toolButtonDSTSetting")->isEnabled());

    // The clock set here is the device's from then on, not this machine's.
    Child<QDateEdit>(page, "dateEditDate")->setDate(QDate(2024, 3, 7));
    Child<QTimeEdit>(page, "timeEditTime")->setTime(QTime(14, 5, 9));
    auto* standby = Child<QLineEdit>(page, "lineEditStandbyTime");
    standby->clear();
    // Typing is held to a limit: the "6" is accepted and the "1" is not, since 61 would be too
    // much.
    QTest::keyClicks(standby, "61");
    QCOMPARE(standby->text(), QStringLiteral("6"));
    Child<QCheckBox>(page, "checkBoxDST")->setChecked(false);
    // The settings button follows the check box at once, before anything is saved.
    QVERIFY(!Child<QWidget>(page, "toolButtonDSTSetting")->isEnabled());
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    const QByteArray stored = m_flow.stored(0, kCmdGeneral, -1);
    // The month is stored from 1, so 3 is March. Minutes and seconds are not compared, as the
    // device's clock has moved on by the time the record is read; at 14:05 the hour has most of an
    // hour left.
    QCOMPARE(I32(stored, CSystemConfig::kYear), 2024);
    QCOMPARE(I32(stored, CSystemConfig::kMonth), 3);
    QCOMPARE(I32(stored, CSystemConfig::kDay), 7);
    QCOMPARE(I32(stored, CSystemConfig::kHour), 14);
    QCOMPARE(I32(stored, CSystemConfig::kStandbyTime), 6);
    QCOMPARE(I32(stored, CSystemConfig::kDstEnable), 0);
    // 99 could not be typed, but a device may hold it: the page has to show it and, further down,
    // save it back as it is.
    page = openSystem(I32Bytes(99), CSystemConfig::kStandbyTime);
    QCOMPARE(Child<QDateEdit>(page, "dateEditDate")->date(), QDate(2024, 3, 7));
    QCOMPARE(Child<QTimeEdit>(page, "timeEditTime")->time().hour(), 14);
    // The pointer was taken at the first open and still serves here, because opening the page
    // again uses the same widgets.
    QCOMPARE(standby->text(), QStringLiteral("99"));
    ConfigFlow::picture(page, "system-settings");
    // What was read goes back unchanged but for the clock's seconds.
    const QByteArray before = m_flow.stored(0, kCmdGeneral, -1);
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    // Lists the byte offsets that differ. All the clock's words are allowed and not just the
    // seconds, since a running clock can carry into minutes, hours or the date.
    for (int offset : ConfigFlow::diff(m_flow.stored(0, kCmdGeneral, -1), before))
        QVERIFY2(offset >= CSystemConfig::kYear && offset < CSystemConfig::kSecond + 4, qPrintable(QString::number(offset)));
    QCOMPARE(I32(m_flow.stored(0, kCmdGeneral, -1), CSystemConfig::kStandbyTime), 99);
}

// "reread" opens the page again after the first Apply, "edit" types a new time before the second
// one, and "refused" makes the device turn the first one down.
void TestTimeDiskPages::clockCarriedForward_data()
{
    QTest::addColumn<bool>("reread");
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("refused");
    QTest::newRow("only standby changed") << true << false << false;
    QTest::newRow("time edited") << true << true << false;
    // The typed time is sent once; from then on it is the device's clock, running on.
    QTest::newRow("typed time applied, then only standby") << false << false << false;
    // Refused, it is still the operator's to send, as shown.
    QTest::newRow("typed time refused, then only standby") << false << false << true;
}

// The page stays open a minute: the clock it sends has run on with the device's,
// unless the operator typed one that the device has not taken yet.
void TestTimeDiskPages::clockCarriedForward()
{
    QFETCH(bool, reread);
    QFETCH(bool, edit);
    QFETCH(bool, refused);
    CSystemConfig* page = openSystem();
    QVERIFY(page);
    // The page's idea of passed milliseconds, moved by hand, so that a minute goes by without
    // waiting for it.
    qint64 steady = 5000;
    page->setSteadyClock([&steady] { return steady; });
    // The clock function refers to a local variable, so it must be taken off the page before that
    // goes away. The guard is declared later and thus destroyed first, also when a check leaves
    // the case early.
    const auto restore = qScopeGuard([page] { page->setSteadyClock({}); });
    // A device clock near the end of a year, so that the minute carries into the next.
    const QDateTime typed(QDate(2025, 12, 31), QTime(23, 59, 20), Qt::UTC);
    Child<QDateEdit>(page, "dateEditDate")->setDate(typed.date());
    Child<QTimeEdit>(page, "timeEditTime")->setTime(typed.time());
    // The fault is limited to the general record's command, so the reads and other saves of this
    // case are not disturbed.
    if (refused)
        QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 save fail code=-11302 cmd=%1").arg(kCmdGeneral)).value(0),
                 QString("OK"));
    const QString first = refused ? QStringLiteral("System Save Config User Not Exist") : kSystemSaved;
    QCOMPARE(ApplyToast(page, first), first);
    // The second Apply has to succeed in every row, including the one whose first was refused.
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 off")).value(0), QString("OK"));
    // Without a second read, the typed time is what the page counts on from.
    QDateTime read = typed;
    if (reread) {
        page = openSystem();
        QVERIFY(page);
        // Takes the starting point from what the page shows, because the device's clock has
        // already run for a moment since it was set.
        read = QDateTime(Child<QDateEdit>(page, "dateEditDate")->date(), Child<QTimeEdit>(page, "timeEditTime")->time(),
                         Qt::UTC);
        // There are 40 seconds from 23:59:20 to midnight. A slower run would start from the next
        // day and no longer test the carry.
        QVERIFY(read.date() == QDate(2025, 12, 31));
    }
    // 61.5 seconds on from 23:59:20 is 00:00:21 or 00:00:22 on 1 January 2026, so year, month,
    // day, hour and minute all change at once.
    steady += 61500;
    // Changes the time alone; the date stays at 31 December 2025, as the expected value below
    // assumes.
    if (edit)
        Child<QTimeEdit>(page, "timeEditTime")->setTime(QTime(8, 30, 0));
    auto* standby = Child<QLineEdit>(page, "lineEditStandbyTime");
    standby->clear();
    QTest::keyClicks(standby, "7");
    // Read as soon as the device took it: its clock runs on from then, and the toast may
    // wait until the earlier one could be read.
    QSignalSpy answered(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    // The first Apply may have left a toast with the very same text, which the wait below would
    // take for the answer to the second.
    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    // The spy was set up after the first Apply, so a result found here belongs to the second.
    QTRY_VERIFY_WITH_TIMEOUT(!SavedResults(answered, m_flow.deviceId(0), ConfigType::kSystemGeneral).isEmpty(), 30000);
    const QByteArray stored = m_flow.stored(0, kCmdGeneral, -1);
    QVERIFY2(ConfigFlow::waitToast(kSystemSaved), qPrintable(Toast()));
    // Makes a file name of the row's tag by turning each run of characters outside a-z into one
    // dash: "time edited" becomes "time-edited".
    ConfigFlow::picture(page, "system-clock-" + QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^a-z]+"), "-"));
    QCOMPARE(I32(stored, CSystemConfig::kStandbyTime), 7);
    const QDateTime sent(QDate(I32(stored, CSystemConfig::kYear), I32(stored, CSystemConfig::kMonth),
                               I32(stored, CSystemConfig::kDay)),
                         QTime(I32(stored, CSystemConfig::kHour), I32(stored, CSystemConfig::kMinute),
                               I32(stored, CSystemConfig::kSecond)),
                         Qt::UTC);
    // Fields that make no real date or time end here, with the 28 clock bytes in hex as the
    // message.
    QVERIFY2(sent.isValid(), qPrintable(stored.mid(CSystemConfig::kYear, 28).toHex()));
    qInfo("device clock after the second Apply: %s", qPrintable(sent.toString(Qt::ISODate)));
    // Three outcomes: an edited time goes as typed, a refused one goes as typed however long it
    // has waited, and anything else has run on. The 62 is 61.5 rounded up, and the check below
    // allows a second either way.
    const QDateTime wanted = edit ? QDateTime(QDate(2025, 12, 31), QTime(8, 30, 0), Qt::UTC)
                                  : refused ? typed : read.addSecs(62);
    QVERIFY2(qAbs(sent.secsTo(wanted)) <= 1, qPrintable(sent.toString(Qt::ISODate) + " " + wanted.toString(Qt::ISODate)));
}

// A second Apply while the device is slow to answer the first, which set a typed time:
// the second save reaches the device only after that answer, and the clock it carries has
// run on until then, so the device's clock is not put back by the wait.
void TestTimeDiskPages::queuedSaveKeepsTheClock()
{
    CSystemConfig* page = openSystem();
    QVERIFY(page);
    const QDateTime typed(QDate(2025, 12, 31), QTime(23, 59, 20), Qt::UTC);
    Child<QDateEdit>(page, "dateEditDate")->setDate(typed.date());
    Child<QTimeEdit>(page, "timeEditTime")->setTime(typed.time());
    // Three seconds are well beyond the one-second tolerance, so a clock frozen when the second
    // save was made would be found out.
    QCOMPARE(m_flow.control("SAVEDELAY 0 3000").value(0), QString("OK"));
    QSignalSpy answers(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    // Started before the first click, because the typed time begins to run when it is applied.
    QElapsedTimer since;
    since.start();
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    auto* standby = Child<QLineEdit>(page, "lineEditStandbyTime");
    standby->clear();
    QTest::keyClicks(standby, "7");
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    // Both answers are needed: the first save alone would leave a plausible clock, but not the
    // standby time of 7.
    QTRY_COMPARE_WITH_TIMEOUT(SavedResults(answers, m_flow.deviceId(0), ConfigType::kSystemGeneral).size(), 2, 30000);
    QCOMPARE(SavedResults(answers, m_flow.deviceId(0), ConfigType::kSystemGeneral), (QList<int>{KALVO_OK, KALVO_OK}));
    QCOMPARE(I32(m_flow.stored(0, kCmdGeneral, -1), CSystemConfig::kStandbyTime), 7);
    const QString state = m_flow.control("STATE 0").value(0);
    // Read after the state has come back, so that both clocks are taken at nearly the same moment.
    const QDateTime wanted = typed.addMSecs(since.elapsed());
    // The state is one line of fields; this takes the text between "clock=" and the next blank.
    const QDateTime clock = QDateTime::fromString(state.section("clock=", 1, 1).section(' ', 0, 0), Qt::ISODate);
    QVERIFY2(clock.isValid(), qPrintable(state));
    qInfo("device clock %s, typed time run on %s", qPrintable(clock.toString(Qt::ISODate)),
          qPrintable(wanted.toString(Qt::ISODate)));
    // Rebuilt from its date and time as UTC, like the typed time. Otherwise this machine's zone
    // offset could enter the difference.
    const QDateTime shown(clock.date(), clock.time(), Qt::UTC);
    QVERIFY2(qAbs(shown.secsTo(wanted)) <= 1, qPrintable(shown.toString(Qt::ISODate) + " " + wanted.toString(Qt::ISODate)));
}

// A save held behind a slow one goes to the device it was made for, even when the page
// shows another device by the time it goes; nothing reaches the one shown.
void TestTimeDiskPages::heldSaveGoesToItsDevice()
{
    CSystemConfig* page = openSystem();
    QVERIFY(page);
    // cleanup() does not bind a device, so the guard goes back to device 0 even when a check below
    // fails.
    const auto rebind = qScopeGuard([&] { m_flow.bind(0, -1); });
    // Keeps the first save with the device long enough for the second to be held and for the page
    // to turn to device 1.
    QCOMPARE(m_flow.control("SAVEDELAY 0 1500").value(0), QString("OK"));
    // Taken before any save, as the measure for "nothing reached the other device".
    const QByteArray camera = m_flow.stored(1, kCmdGeneral, -1);
    QSignalSpy answers(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    auto* standby = Child<QLineEdit>(page, "lineEditStandbyTime");
    standby->clear();
    QTest::keyClicks(standby, "9");
    // This save carries the 9 and waits for the first one's answer, so it goes out after the page
    // has been bound to device 1.
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QVERIFY(m_flow.bind(1, -1));
    QTRY_COMPARE_WITH_TIMEOUT(SavedResults(answers, m_flow.deviceId(0), ConfigType::kSystemGeneral).size(), 2, 30000);
    QCOMPARE(SavedResults(answers, m_flow.deviceId(0), ConfigType::kSystemGeneral), (QList<int>{KALVO_OK, KALVO_OK}));
    QVERIFY(SavedResults(answers, m_flow.deviceId(1), ConfigType::kSystemGeneral).isEmpty());
    QCOMPARE(I32(m_flow.stored(0, kCmdGeneral, -1), CSystemConfig::kStandbyTime), 9);
    // Looked at after both saves were answered, when a misdirected one would already have arrived.
    QCOMPARE(I32(m_flow.stored(1, kCmdGeneral, -1), CSystemConfig::kStandbyTime),
             I32(camera, CSystemConfig::kStandbyTime));
}

// A save that waits while its device is offline carries that device's clock, run on,
// when it goes: not the clock of another device the page shows by then.
void TestTimeDiskPages::waitingSaveKeepsItsDevicesClock()
{
    const CSaveQueue::Timings timings = CSaveQueue::instance()->timings();
    // Set up before anything is changed, so that no early exit leaves a long wait, a frozen
    // recorder or the wrong device to the next case.
    const auto restore = qScopeGuard([&] {
        CSaveQueue::instance()->setTimings(timings);
        m_flow.control("FREEZE 0 off");
        m_flow.bind(0, -1);
    });
    // A copy, so that the other timings keep their values and the originals remain for the guard.
    CSaveQueue::Timings patient = timings;
    patient.waitMs = 120000;  // the recorder's way back may take longer than the default wait
    CSaveQueue::instance()->setTimings(patient);
    // Asks the device itself for its clock and not the page. The text is rebuilt as UTC, so that
    // two such values can be subtracted without a zone offset.
    auto clockOf = [&](int device) {
        const QString state = m_flow.control(QStringLiteral("STATE %1").arg(device)).value(0);
        const QDateTime c = QDateTime::fromString(state.section("clock=", 1, 1).section(' ', 0, 0), Qt::ISODate);
        return QDateTime(c.date(), c.time(), Qt::UTC);
    };
    // The camera's clock years ahead of the recorder's.
    QVERIFY(m_flow.bind(1, -1));
    // Without a patch this opens the bound device, here device 1.
    CSystemConfig* page = openSystem();
    QVERIFY(page);
    Child<QDateEdit>(page, "dateEditDate")->setDate(QDate(2031, 6, 15));
    Child<QTimeEdit>(page, "timeEditTime")->setTime(QTime(12, 0, 0));
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    QCOMPARE(clockOf(1).date(), QDate(2031, 6, 15));

    QVERIFY(m_flow.bind(0, -1));
    page = openSystem();
    QVERIFY(page);
    // The starting point for the expected value; the timer is started right after it, so clock and
    // timer run side by side.
    const QDateTime recorder = clockOf(0);
    // If the recorder were near 2031 as well, sending the wrong device's clock could go unnoticed.
    QVERIFY(recorder.isValid() && recorder.date().year() < 2031);
    QElapsedTimer since;
    since.start();
    QCOMPARE(m_flow.control("SAVEDELAY 0 1500").value(0), QString("OK"));
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    auto* standby = Child<QLineEdit>(page, "lineEditStandbyTime");
    standby->clear();
    QTest::keyClicks(standby, "7");
    // The second save, with the 7, is the one followed here. The first is still delayed at the
    // device, so this one stays in the queue.
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    // The recorder's cable out before its saves went: they wait for it.
    QSignalSpy status(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceDisconnectStatus);
    // Frozen before the connection is dropped and released much later, so that the recorder stays
    // away while the page shows the camera.
    QCOMPARE(m_flow.control("FREEZE 0 on").value(0), QString("OK"));
    QCOMPARE(m_flow.control("DROP 0").value(0), QString("OK"));
    const long id = m_flow.deviceId(0);
    QVERIFY(QTest::qWaitFor([&] { return SeenDown(status, id); }, 30000));
    // Makes sure the case is in the state it is about: the saves are still held and have not been
    // given up or sent.
    QVERIFY(!CSaveQueue::instance()->idle(id));
    // Meanwhile the operator looks at the camera's settings.
    QVERIFY(m_flow.bind(1, -1));
    page = openSystem();
    QVERIFY(page);
    QCOMPARE(Child<QDateEdit>(page, "dateEditDate")->date().year(), 2031);
    m_flow.control("FREEZE 0 off");
    // The 7 can only come from the second save, so its arrival marks the moment to compare the
    // clocks.
    QVERIFY(QTest::qWaitFor([&] { return I32(m_flow.stored(0, kCmdGeneral, -1), CSystemConfig::kStandbyTime) == 7; },
                            120000));
    // Counts the whole time away, from the reading before the clicks to the arrival of the save.
    const QDateTime wanted = recorder.addMSecs(since.elapsed());
    const QDateTime clock = clockOf(0);
    qInfo("recorder clock %s, its own run on %s", qPrintable(clock.toString(Qt::ISODate)),
          qPrintable(wanted.toString(Qt::ISODate)));
    // Two seconds leave room for polling and rounding, while the camera's clock would be off by
    // years.
    QVERIFY2(qAbs(clock.secsTo(wanted)) <= 2, qPrintable(clock.toString(Qt::ISODate) + " " + wanted.toString(Qt::ISODate)));
}

// Takes the rule from the page into the dialog, back into the page and from there to the device;
// then does it again with Cancel.
void TestTimeDiskPages::dstFromThePage()
{
    CSystemConfig* page = openSystem();
    QVERIFY(page);
    const int year = Child<QDateEdit>(page, "dateEditDate")->date().year();
    QStringList seen;
    // Armed before the button is clicked, because the dialog is modal: the function runs while it
    // is open and must close it, or the click would not return.
    WhenModalShows<CDSTSettingDlg>([&](CDSTSettingDlg* dialog) {
        // The simulator's rule: last Sunday of March 02:00 to last Sunday of October 03:00.
        for (const char* name : {"comboBoxMonthBegin", "comboBoxIndexBegin", "comboBoxWeekBegin", "comboBoxMonthEnd"})
            seen << Child<QComboBox>(dialog, name)->currentText();
        seen << Child<QTimeEdit>(dialog, "timeEditBegin")->time().toString("hh:mm");
        // "0" is expected, since a rule by week hides the date field.
        seen << QString::number(Child<QWidget>(dialog, "dateEditBegin")->isVisible());
        Save(Picture(dialog), "dst-week");
        // Weekdays count from Sunday as 0, so entry 6 is Saturday.
        Child<QComboBox>(dialog, "comboBoxWeekEnd")->setCurrentIndex(6);
        Child<QTimeEdit>(dialog, "timeEditEnd")->setTime(QTime(4, 30));
        QTest::mouseClick(Child<QToolButton>(dialog, "toolButtonOK"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonDSTSetting"), Qt::LeftButton);
    QCOMPARE(seen, (QStringList{"March", "Last", "Sunday", "October", "02:00", "0"}));
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    QByteArray stored = m_flow.stored(0, kCmdGeneral, -1);
    // The six words of a point: year, month, which week (5 is "Last"), weekday (6 is Saturday),
    // hour and minute.
    const QList<int> end{year, 10, 5, 6, 4, 30};
    for (int i = 0; i < 6; ++i)
        QCOMPARE(I32(stored, CSystemConfig::kDstEnd + 4 * i), end[i]);
    QCOMPARE(I32(stored, CSystemConfig::kDstBegin), year);

    // Cancel hands nothing back, but the years are the clock's already.
    QVERIFY(m_flow.setStored(0, kCmdGeneral, -1, CSystemConfig::kDstBegin, I32Bytes(1999)));
    page = openSystem();
    WhenModalShows<CDSTSettingDlg>([](CDSTSettingDlg* dialog) {
        Child<QComboBox>(dialog, "comboBoxWeekEnd")->setCurrentIndex(2);
        QTest::mouseClick(Child<QToolButton>(dialog, "toolButtonCancel"), Qt::LeftButton);
    });
    QTest::mouseClick(Child<QToolButton>(page, "toolButtonDSTSetting"), Qt::LeftButton);
    QCOMPARE(ApplyToast(page, kSystemSaved), kSystemSaved);
    stored = m_flow.stored(0, kCmdGeneral, -1);
    QCOMPARE(I32(stored, CSystemConfig::kDstBegin), year);
    // The fourth word of the end point is the weekday. It is still the 6 from the first dialog,
    // not the 2 chosen before Cancel.
    QCOMPARE(I32(stored, CSystemConfig::kDstEnd + 12), 6);
}

// A point is six words: year, month, week index, weekday or day, hour, minute. With an index of 0
// the rule goes by date and the fourth word is a day of the month; from 1 on it is a weekday.
void TestTimeDiskPages::dstDialog_data()
{
    QTest::addColumn<QList<int>>("begin");
    QTest::addColumn<QList<int>>("end");
    QTest::addColumn<bool>("toWeek");  // switch to "Week" before OK
    QTest::addColumn<QStringList>("shown");  // begin row: month, index, weekday, date, time
    QTest::addColumn<QList<int>>("savedBegin");
    const int y = QDate::currentDate().year();
    // The rule goes by week, so the hidden date field just shows the first of the month.
    QTest::newRow("by week") << QList<int>{2025, 3, 2, 0, 2, 0} << QList<int>{2025, 11, 1, 0, 3, 0} << false
                             << QStringList{"March", "Second", "Sunday", "2025-03-01", "02:00"}
                             << QList<int>{2025, 3, 2, 0, 2, 0};
    // The "shown" column is read before the switch. After it the index 0 is saved as 1, "First",
    // and the 25, too large for a weekday, as the last one, 6. The calendar date is not consulted:
    // 25 March 2025 was a Tuesday.
    QTest::newRow("by date, then week: 25 is Saturday")
        << QList<int>{2025, 3, 0, 25, 1, 15} << QList<int>{2025, 10, 0, 26, 3, 0} << true
        << QStringList{"March", "First", "Sunday", "2025-03-25", "01:15"} << QList<int>{2025, 3, 1, 6, 1, 15};
    // Months 0 and 13 both lie outside 1 to 12. The month box shows nothing, while the date field
    // and the saved point fall back to 1 May 2031.
    QTest::newRow("no month: May 1 of the point's year")
        << QList<int>{2031, 0, 0, 0, 0, 0} << QList<int>{2031, 13, 0, 1, 0, 0} << false
        << QStringList{"", "First", "Sunday", "2031-05-01", "00:00"} << QList<int>{2031, 5, 0, 1, 0, 0};
    // A year of 0 is no year either, so the current one takes its place.
    QTest::newRow("all zero: May 1 and October 1 of this year")
        << QList<int>{0, 0, 0, 0, 0, 0} << QList<int>{0, 0, 0, 0, 0, 0} << false
        << QStringList{"", "First", "Sunday", QDate(y, 5, 1).toString(Qt::ISODate), "00:00"}
        << QList<int>{y, 5, 0, 1, 0, 0};
}

// Uses the dialog by itself, without page or device: points go in through setDstTime() and come
// back through getDstTime().
void TestTimeDiskPages::dstDialog()
{
    QFETCH(QList<int>, begin);
    QFETCH(QList<int>, end);
    QFETCH(bool, toWeek);
    QFETCH(QStringList, shown);
    QFETCH(QList<int>, savedBegin);
    CDSTSettingDlg dialog;
    // Two points of 6 * 4 = 24 bytes, the begin first and the end from byte 24 on.
    QByteArray points(48, '\0');
    for (int i = 0; i < 6; ++i) {
        Put(points, 4 * i, begin[i]);
        Put(points, 24 + 4 * i, end[i]);
    }
    dialog.setDstTime(nullptr, points.constData());  // ignored
    dialog.setDstTime(points.constData(), points.constData() + 24);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QStringList seen{Child<QComboBox>(&dialog, "comboBoxMonthBegin")->currentText(),
                           Child<QComboBox>(&dialog, "comboBoxIndexBegin")->currentText(),
                           Child<QComboBox>(&dialog, "comboBoxWeekBegin")->currentText(),
                           Child<QDateEdit>(&dialog, "dateEditBegin")->date().toString(Qt::ISODate),
                           Child<QTimeEdit>(&dialog, "timeEditBegin")->time().toString("hh:mm")};
    QCOMPARE(seen, shown);
    // Checked for each row: the date field shows exactly when the week index is 0.
    QCOMPARE(Child<QWidget>(&dialog, "dateEditBegin")->isVisible(), begin[2] == 0);
    if (begin[2] == 0)
        Save(Picture(&dialog), QStringLiteral("dst-") + QString::fromLatin1(QTest::currentDataTag()).section(':', 0, 0).replace(' ', '-').remove(','));
    // Either form of the rows keeps the dialog's width and its buttons in place.
    const int width = dialog.width();
    const QRect ok = Child<QToolButton>(&dialog, "toolButtonOK")->geometry();
    for (const char* mode : {"radioButtonWeek", "radioButtonDate"}) {
        QTest::mouseClick(Child<QRadioButton>(&dialog, mode), Qt::LeftButton);
        // Hiding and showing fields is laid out through events; without this the old geometry
        // could be measured.
        QApplication::processEvents();
        QCOMPARE(dialog.width(), width);
        QCOMPARE(Child<QToolButton>(&dialog, "toolButtonOK")->geometry(), ok);
    }
    // The clicks above have changed the mode, so the points are loaded again before the save is
    // tried.
    dialog.setDstTime(points.constData(), points.constData() + 24);
    if (toWeek) {
        QTest::mouseClick(Child<QRadioButton>(&dialog, "radioButtonWeek"), Qt::LeftButton);
        // The weekday comes from the fourth word, 25 in this row, which lands on the last entry.
        QCOMPARE(Child<QComboBox>(&dialog, "comboBoxWeekBegin")->currentText(), QStringLiteral("Saturday"));
        QVERIFY(!Child<QWidget>(&dialog, "dateEditBegin")->isVisible());
    }
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog.onSaveConfig();
    QCOMPARE(accepted.count(), 1);
    // Filled with a pattern, so that a word the dialog failed to write would differ from the
    // expected one.
    QByteArray out(48, '\x55');
    dialog.getDstTime(out.data(), out.data() + 24);
    QList<int> got;
    // Collects the begin point; the end point is written too but not compared.
    for (int i = 0; i < 6; ++i)
        got << I32(out, 4 * i);
    QCOMPARE(got, savedBegin);
}

// Reads the default disks column by column, then a made-up disk with values at the edges.
void TestTimeDiskPages::storageTable()
{
    CDiskConfig* page = openDisks();
    QVERIFY(page);
    QTableView* table = page->table();
    // Labels count from 1: "2-1" is the first partition of the disk with number 1.
    QCOMPARE(Column(table, 0), (QStringList{"All", "1-1", "1-2", "2-1", "2-2", "2-3"}));
    // The spelling is the page's own, and the comparison needs it letter for letter.
    QCOMPARE(Column(table, 1), (QStringList{"--", "Read/Wirte", "Snapshot", "Redundant", "Read Only", "Unknow"}));
    QCOMPARE(Column(table, 2), (QStringList{"", "Normal", "Normal", "Normal", "Normal", "Error"}));
    // The summary adds up all partitions, also the one in error: 465.76 + 19.53 + 232.88 + 1.00
    // and 500MB, or 0.49GB, make 719.66GB.
    QCOMPARE(Column(table, 3), (QStringList{"719.66GB", "465.76GB", "19.53GB", "232.88GB", "1.00GB", "500MB"}));
    QCOMPARE(Column(table, 4), (QStringList{"484.46GB", "232.53GB", "18.55GB", "232.88GB", "0MB", "500MB"}));
    QCOMPARE(Column(table, 5).mid(0, 4),
             (QStringList{"", "2024-03-01 08:00:00", "2024-03-02 09:30:00", "0000-00-00 00:00:00"}));
    QCOMPARE(Column(table, 6).value(4), QStringLiteral("2023-12-31 23:59:59"));
    // The roles count from 0, so the row labelled "2-1" carries disk 1 and partition 0.
    QCOMPARE(table->model()->index(3, 0).data(CDiskConfig::kDiskRole).toInt(), 1);
    QCOMPARE(table->model()->index(3, 0).data(CDiskConfig::kPartitionRole).toInt(), 0);
    QVERIFY(operation(page, "toolButtonSnapshotDisk")->isVisible());
    QVERIFY(operation(page, "toolButtonFormat")->isEnabled());
    ConfigFlow::picture(page, "storage");

    // No snapshot disks, no operations; sizes at the unit's edge.
    QByteArray r = m_flow.stored(0, kCmdDisk, -1);
    // With both leading bytes at 0 the snapshot button is gone and the remaining operations are
    // disabled.
    r[0] = 0;
    r[1] = 0;
    // 1023 stays in megabytes, while 1536 / 1024 gives 1.50GB; types 7 and -2 try the two ways an
    // unfamiliar type is treated.
    PutDisk(r, 0, 0, {{0, 1023, 1024}, {0, 1536, 0}, {7, 1, 1}, {-2, 10, 10}});
    page = openDisks(r);
    QVERIFY(!operation(page, "toolButtonSnapshotDisk")->isVisible());
    for (QToolButton* b : page->findChildren<QToolButton*>(QStringLiteral("EnableToolButton")))
        QVERIFY(!b->isEnabled());
    // The partition of type 7 is no row, and the others keep their numbers.
    QCOMPARE(Column(page->table(), 0).mid(0, 4), (QStringList{"All", "1-1", "1-2", "1-4"}));
    QCOMPARE(Column(page->table(), 3).mid(1, 3), (QStringList{"1023MB", "1.50GB", "10MB"}));
    QCOMPARE(Column(page->table(), 1).value(3), QStringLiteral("Unknow"));
}

// Under the question an operation asks, as before it, every header is whole and every
// date reads on one line.
void TestTimeDiskPages::storageTableReadsWhole()
{
    CDiskConfig* page = openDisks();
    QVERIFY(page);
    QTableView* table = page->table();
    QVERIFY(table->model()->rowCount() > 1);
    // A row has to be selected, both for the bold titles measured below and for the operation that
    // asks the question.
    ClickRow(table, 1);
    // Measures every title and cell at the present sizes. The checks sit in a lambda, so a failure
    // ends that call and marks the case as failed, but the case itself runs on.
    const auto whole = [table](const char* when) {
        QHeaderView* header = table->horizontalHeader();
        // A selected row's columns take their titles in bold.
        QFont bold = header->font();
        bold.setBold(true);
        const QFontMetrics headerFont(bold);
        const QFontMetrics cellFont(table->font());
        // The room a cell keeps beside its text on either side.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        for (int c = 0; c < table->model()->columnCount(); ++c) {
            const QString title = table->model()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(headerFont.horizontalAdvance(title) + 2 * margin <= header->sectionSize(c),
                     qPrintable(QStringLiteral("%1: \"%2\" in %3 px").arg(QLatin1String(when), title).arg(header->sectionSize(c))));
            for (int row = 0; row < table->model()->rowCount(); ++row) {
                const QModelIndex at = table->model()->index(row, c);
                const QString text = at.data().toString();
                const QRect cell = table->visualRect(at);
                QVERIFY2(cellFont.horizontalAdvance(text) + 2 * margin <= cell.width(),
                         qPrintable(QStringLiteral("%1: \"%2\" in %3 px").arg(QLatin1String(when), text).arg(cell.width())));
            }
        }
    };
    whole("shown");
    // Shows that the question really came up; without it, a box that never opened would leave the
    // second measurement out unnoticed.
    bool asked = false;
    // Answered with "No", so nothing is sent and the disks stay as they are.
    AnswerBox("No", [&](CMessageBox* box) {
        asked = true;
        whole("asked");
        Save(Picture(box), "storage-under-question");
    });
    QTest::mouseClick(operation(page, "toolButtonRecover"), Qt::LeftButton);
    QVERIFY(asked);
    ConfigFlow::picture(page, "storage-whole");
}

// Counts larger than the arrays must be cut to 16 disks of 4 partitions, and a count of 0 must
// give an empty table.
void TestTimeDiskPages::storageCountsClamped()
{
    QByteArray r(ConfigType::recordSize(ConfigType::kDisk), '\0');
    r[1] = 1;
    // Claims 1000 disks where the array has 16, all of which are filled below.
    Put(r, CDiskConfig::kDiskCount, 1000);
    for (int d = 0; d < 16; ++d)
        PutDisk(r, d, d, {{0, 2048, 1024}});
    Put(r, CDiskConfig::kDisks + 4, 99);  // the first disk claims 99 partitions
    // What lies past the array must never be read as a disk or a partition.
    Put(r, CDiskConfig::kOperation, 0);
    CDiskConfig* page = openDisks(r);
    QVERIFY(page);
    const QStringList labels = Column(page->table(), 0);
    // The summary, 4 partitions of the first disk in place of the claimed 99, and one for each of
    // the other 15 disks: 20 rows.
    QCOMPARE(labels.size(), 1 + 4 + 15);
    // Partitions 2 to 4 of that disk are all zero. Type 0 is a valid one, so they are rows all the
    // same.
    QCOMPARE(labels.value(4), QStringLiteral("1-4"));
    QCOMPARE(labels.last(), QStringLiteral("16-1"));
    Put(r, CDiskConfig::kDiskCount, 0);
    page = openDisks(r);
    // The disks are still in the record, but a count of 0 hides them and leaves a summary of 0MB.
    QCOMPARE(Column(page->table(), 0), QStringList{"All"});
    QCOMPARE(Column(page->table(), 3), QStringList{"0MB"});
}

void TestTimeDiskPages::formatRow()
{
    // The first disk of the array is the device's disk 1, labelled 2-n.
    QByteArray r = m_flow.stored(0, kCmdDisk, -1);
    PutDisk(r, 0, 1, {{0, 4096, 10}, {0, 4096, 20}, {0, 4096, 30}});
    Put(r, PartitionAt(0, 2) + 20, 1);  // in error
    CDiskConfig* page = openDisks(r);
    QVERIFY(page);
    // Found by the label, which uses the device's number, while the selection below is given by
    // the place in the array.
    const int row = RowOf(page->table(), "2-3");
    QVERIFY(row > 0);
    ClickRow(page->table(), row);
    QCOMPARE(page->selectedDisk(), 0);
    QCOMPARE(page->selectedPartition(), 2);
    QCOMPARE(page->selectedDiskNumber(), 1);
    QString question;
    // The question is gone once it is answered, so its text is collected while the box is open.
    AnswerBox("Yes", [&](CMessageBox* box) {
        Save(Picture(box->panel()), "storage-format-question");
        for (QLabel* l : box->findChildren<QLabel*>())
            question += l->text();
    });
    ClearToast();
    m_flow.control(QStringLiteral("CLEAR 0"));
    QTest::mouseClick(operation(page, "toolButtonFormat"), Qt::LeftButton);
    QVERIFY2(question.contains("This Operation Will Clear All Video Record In the Storage Equipment"), qPrintable(question));
    // Copied right after the click, before the page reads the disks again into this buffer.
    QList<int> block;
    for (int i = 0; i < 8; ++i)
        block << I32(QByteArray(page->configBuffer(), page->configSize()), CDiskConfig::kOperation + 4 * i);
    // The operation block: 3 is format, followed by the disk's place in the array and the
    // partition. The disk is 0, its place, and not the device's number 1.
    QCOMPARE(block, (QList<int>{3, 0, 2, 0, 0, 0, 0, 0}));
    QVERIFY(ConfigFlow::waitToast("Save success"));
    QCOMPARE(diskSaves(), 1);
    // The device formatted it, and the page read the disks again.
    const QByteArray stored = m_flow.stored(0, kCmdDisk, -1);
    // Formatting has made all of the partition free and cleared its error, while its neighbour
    // keeps its 20.
    QCOMPARE(I32(stored, PartitionAt(0, 2) + 12), 4096);
    QCOMPARE(I32(stored, PartitionAt(0, 2) + 20), 0);
    QCOMPARE(I32(stored, PartitionAt(0, 1) + 12), 20);
    // 4096 / 1024 = 4.00GB. The reading may still be under way when the toast comes, hence the
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(Column(page->table(), 4).value(row), QStringLiteral("4.00GB"), 10000);
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(Column(page->table(), 2).value(row), QStringLiteral("Normal"));
    // Reading the disks again drops the selection, so a further operation needs a new click.
    QCOMPARE(page->selectedDisk(), -1);
}

void TestTimeDiskPages::formatAsked_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("button");
    QTest::newRow("No") << "No" << "toolButtonFormat";
    QTest::newRow("Escape is No") << "Escape" << "toolButtonFormat";
    QTest::newRow("Escape on read-only") << "Escape" << "toolButtonReadOnlyDisk";
}

// A question not answered with "Yes" must leave the page's whole buffer as it was, operation block
// included, and send nothing.
void TestTimeDiskPages::formatAsked()
{
    QFETCH(QString, answer);
    QFETCH(QString, button);
    CDiskConfig* page = openDisks();
    QVERIFY(page);
    ClickRow(page->table(), 1);
    const QByteArray before(page->configBuffer(), page->configSize());
    m_flow.control(QStringLiteral("CLEAR 0"));
    // Armed before the click, which does not return until the question has been answered.
    AnswerBox(answer);
    QTest::mouseClick(operation(page, button.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(QByteArray(page->configBuffer(), page->configSize()), before);
    // The library's requests go in order: once a read has come back, a save sent
    // before it would have reached the device.
    QVERIFY(openDisks());
    QCOMPARE(diskSaves(), 0);
}

// The first three rows change the partition's type at +0, the last clears the error word at +20.
void TestTimeDiskPages::partitionTypes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("offset");  // in the first partition of disk 2
    QTest::addColumn<int>("value");
    QTest::newRow("R/W") << "toolButtonRWDisk" << 0 << 0;
    QTest::newRow("snapshot") << "toolButtonSnapshotDisk" << 0 << 4;
    QTest::newRow("read-only") << "toolButtonReadOnlyDisk" << 0 << 1;
    QTest::newRow("recover") << "toolButtonRecover" << 20 << 0;
}

// The partition starts out as redundant and in error, so every row has something to change and
// none passes on the value already there.
void TestTimeDiskPages::partitionTypes()
{
    QFETCH(QString, button);
    QFETCH(int, offset);
    QFETCH(int, value);
    QByteArray r = m_flow.stored(0, kCmdDisk, -1);
    Put(r, PartitionAt(1, 0) + 20, 5);  // an error to recover from
    CDiskConfig* page = openDisks(r);
    QVERIFY(page);
    ClickRow(page->table(), RowOf(page->table(), "2-1"));
    AnswerBox("Yes");
    ClearToast();
    QTest::mouseClick(operation(page, button.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast("Save success"));
    QCOMPARE(I32(m_flow.stored(0, kCmdDisk, -1), PartitionAt(1, 0) + offset), value);
    // The page is disabled while it reads the disks again; waiting here keeps that read from
    // running into the next case.
    QTRY_VERIFY(page->isEnabled());
}

void TestTimeDiskPages::noSelection()
{
    CDiskConfig* page = openDisks();
    QVERIFY(page);
    // First with nothing clicked at all, then with the summary, which is a row but stands for no
    // partition.
    for (int row : {-1, 0}) {
        if (row == 0)
            ClickRow(page->table(), 0);  // the summary row
        for (const char* b : {"toolButtonRWDisk", "toolButtonFormat", "toolButtonPartition"}) {
            // The same toast is expected each time, so the previous one has to go first.
            ClearToast();
            QTest::mouseClick(operation(page, b), Qt::LeftButton);
            QCOMPARE(Toast(), QStringLiteral("Please select a storage!"));
        }
    }
    // Moving the current row by keyboard selects nothing.
    page->table()->setFocus();
    QTest::keyClick(page->table()->viewport(), Qt::Key_Down);
    QCOMPARE(page->selectedDisk(), -1);
    QSignalSpy back(page, &CDiskConfig::returnToMainPanel);
    QTest::mouseClick(CommandButton(page, "toolButtonCancel"), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
}

// Splits a disk through the dialog and follows the sizes to the operation block and back into the
// table.
void TestTimeDiskPages::partitionDisk()
{
    QByteArray r = m_flow.stored(0, kCmdDisk, -1);
    PutDisk(r, 0, 0, {{0, 30000, 100}, {4, 2000, 50}});
    CDiskConfig* page = openDisks(r);
    QVERIFY(page);
    // The second partition is clicked, yet the dialog shows both and the operation sent names
    // partition 0: it applies to the whole disk.
    ClickRow(page->table(), RowOf(page->table(), "1-2"));
    QStringList shown;
    WhenModalShows<CDiskPartitionWidget>([&](CDiskPartitionWidget* dialog) {
        auto* record = Child<QLineEdit>(dialog, "lineEditRecordPartition");
        // The dialog starts from the present split: 30000 + 2000 = 32000.
        shown << record->text() << Child<QLineEdit>(dialog, "lineEditPicturePartition")->text()
              << QString::number(dialog->m_diskSize) << dialog->windowTitle();
        Save(Picture(dialog), "storage-partition-dialog");
        record->selectAll();
        QTest::keyClicks(record, "10000");
        shown << Child<QLineEdit>(dialog, "lineEditPicturePartition")->text();
        // OK brings up a question of its own, so its answer is armed while the dialog is still
        // open.
        AnswerBox("Yes");
        QTest::mouseClick(Child<QToolButton>(dialog, "toolButtonOK"), Qt::LeftButton);
    });
    ClearToast();
    QTest::mouseClick(operation(page, "toolButtonPartition"), Qt::LeftButton);
    QCOMPARE(shown, (QStringList{"30000", "2000", "32000", "Partiton", "22000"}));
    QList<int> block;
    for (int i = 0; i < 8; ++i)
        block << I32(QByteArray(page->configBuffer(), page->configSize()), CDiskConfig::kOperation + 4 * i);
    QVERIFY(ConfigFlow::waitToast("Save success"));
    // 10000 / 1024 = 9.77GB and 22000 / 1024 = 21.48GB.
    QTRY_COMPARE_WITH_TIMEOUT(Column(page->table(), 3).mid(1, 2), (QStringList{"9.77GB", "21.48GB"}), 10000);
    QCOMPARE(Column(page->table(), 1).mid(1, 2), (QStringList{"Read/Wirte", "Snapshot"}));
    // Operation 2 on the disk in place 0, with the two new sizes in the fifth and sixth word.
    QCOMPARE(block, (QList<int>{2, 0, 0, 0, 10000, 22000, 0, 0}));
    // The dialog cancelled: nothing is sent.
    QTRY_VERIFY(page->isEnabled());
    // The split has made the page read the disks again and lose its selection; without a new click
    // the button would just ask for one.
    ClickRow(page->table(), 1);
    m_flow.control(QStringLiteral("CLEAR 0"));
    WhenModalShows<CDiskPartitionWidget>([](CDiskPartitionWidget* dialog) {
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(operation(page, "toolButtonPartition"), Qt::LeftButton);
    // As in formatAsked(), a read that has come back shows that no save was on its way before it.
    QVERIFY(openDisks());
    QCOMPARE(diskSaves(), 0);
}

// One read-only partition rules out the whole disk, whichever of its partitions is selected. No
// answer is armed, because the refusal comes before any question.
void TestTimeDiskPages::partitionRefused()
{
    CDiskConfig* page = openDisks();
    QVERIFY(page);
    // Disk 2 holds a read-only partition; its redundant one is clicked.
    ClickRow(page->table(), RowOf(page->table(), "2-1"));
    ClearToast();
    QTest::mouseClick(operation(page, "toolButtonPartition"), Qt::LeftButton);
    QCOMPARE(Toast(), QStringLiteral("Just read the disk can not be partitioned"));
}

// Codes -11400 and -11401 mean the operation was taken and needs a restart: the toast reports
// success and the device is rebooted. The others are failures, each with its own words and no
// reboot.
void TestTimeDiskPages::operationResults_data()
{
    QTest::addColumn<int>("deviceCode");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("reboot");
    QTest::newRow("-100 after format") << -11400 << "toolButtonFormat" << "Format has finished!" << true;
    QTest::newRow("-100 after recover") << -11401 << "toolButtonRecover" << "Save success!" << true;
    QTest::newRow("-15") << -11300 << "toolButtonFormat" << "No power" << false;
    // The library's time-out is told by the save queue, which names the device.
    QTest::newRow("-4") << -11613 << "toolButtonRWDisk" << "Save Config timed out: Gate recorder did not answer" << false;
    QTest::newRow("-40: failed") << -11404 << "toolButtonFormat" << "Save config failed!" << false;
}

void TestTimeDiskPages::operationResults()
{
    QFETCH(int, deviceCode);
    QFETCH(QString, button);
    QFETCH(QString, toast);
    QFETCH(bool, reboot);
    CDiskConfig* page = openDisks();
    QVERIFY(page);
    const QByteArray before = m_flow.stored(0, kCmdDisk, -1);
    // Operations go out under a command of their own, so the fault hits them and leaves the
    // reading of the disks alone.
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 save fail code=%1 cmd=%2").arg(deviceCode).arg(int(kCmdDiskControl)))
                 .value(0),
             QStringLiteral("OK"));
    m_flow.control(QStringLiteral("CLEAR 0"));
    ClickRow(page->table(), 1);
    AnswerBox("Yes");
    ClearToast();
    // Listens from before the click, so that the disconnection for the restart cannot slip by.
    QSignalSpy links(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceDisconnectStatus);
    QTest::mouseClick(operation(page, button.toLatin1().constData()), Qt::LeftButton);
    QVERIFY(ConfigFlow::waitToast(toast));
    // The faulted operation changes nothing on the device, even where its code counts as taken.
    QCOMPARE(m_flow.stored(0, kCmdDisk, -1), before);
    if (reboot) {
        QVERIFY(QTest::qWaitFor([&] { return m_flow.control(QStringLiteral("SENT 0")).filter("Reboot").size() == 1; }, 10000));
        // Down for the restart and back before the next case asks it.
        QVERIFY(QTest::qWaitFor([&] { return SeenDown(links, m_flow.deviceId(0)); }, 30000));
        // Seen down first, then connected: asked the other way round, the link from before the
        // restart would satisfy the wait.
        QVERIFY(m_flow.shell().waitConnected());
        QVERIFY(m_flow.bind(0, -1));
    }
    // Checked for every row, so a failure that rebooted the device would be noticed.
    QCOMPARE(m_flow.control(QStringLiteral("SENT 0")).filter("Reboot").size(), reboot ? 1 : 0);
    QVERIFY(page->isEnabled());
}

// Operations of two devices with the library at once: each is told by the operation
// it sent, the device no longer shown named, and each device restarts for its own.
void TestTimeDiskPages::twoDevicesOperationsTold()
{
    // Collects every toast from here on, since two devices may speak within a short time and the
    // latest would hide the other.
    ToastLog toasts;
    QSignalSpy links(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceDisconnectStatus);
    // Returns false where a check would be needed, as a check inside the lambda could not end the
    // case; the caller verifies the result.
    const auto operate = [&](int device, const char* button) {
        if (!m_flow.bind(device, -1))
            return false;
        CDiskConfig* page = openDisks();
        if (!page)
            return false;
        ClickRow(page->table(), 1);
        // Empties this device's log, so that the Reboot counted later is the one for this
        // operation.
        m_flow.control(QStringLiteral("CLEAR %1").arg(device));
        // Taken, in force after a restart.
        m_flow.control(QStringLiteral("FAULT %1 save fail code=-11400 cmd=%2").arg(device).arg(int(kCmdDiskControl)));
        AnswerBox("Yes");
        QTest::mouseClick(operation(page, button), Qt::LeftButton);
        return true;
    };
    // The recorder's answer comes once the camera is shown and its own operation went.
    QCOMPARE(m_flow.control("SAVEDELAY 0 4000").value(0), QString("OK"));
    QCOMPARE(m_flow.control("SAVEDELAY 1 1500").value(0), QString("OK"));
    QVERIFY(operate(0, "toolButtonFormat"));
    QVERIFY(operate(1, "toolButtonRecover"));
    QVERIFY2(toasts.waitFor(QStringLiteral("Gate recorder: Format has finished!")), qPrintable(toasts.seen()));
    QVERIFY2(toasts.waitFor(QStringLiteral("Save success!")), qPrintable(toasts.seen()));
    // The log joins toasts with " | ". With the reboot notices taken out, exactly one message for
    // each operation may remain.
    QStringList operations = toasts.seen().split(QStringLiteral(" | "));
    operations.removeAll(QStringLiteral("Reboot device success"));
    QCOMPARE(operations.size(), 2);
    ToastPicture("storage-operation-of-another-device", QStringLiteral("Gate recorder: Format has finished!"));
    for (int device : {0, 1})
        QVERIFY(QTest::qWaitFor(
            [&] { return m_flow.control(QStringLiteral("SENT %1").arg(device)).filter("Reboot").size() == 1; }, 20000));
    // Both down for their restarts and back before the next case asks them.
    for (int device : {0, 1})
        QVERIFY(QTest::qWaitFor([&] { return SeenDown(links, m_flow.deviceId(device)); }, 30000));
    QVERIFY(m_flow.shell().waitConnected());
    QVERIFY(m_flow.bind(0, -1));
}

// An operation the queue ends (no answer by its deadline) is told once, in the queue's
// words, and its answer later once more; the page adds no word of its own.
void TestTimeDiskPages::operationEndedByTheQueueToldOnce()
{
    CDiskConfig* page = openDisks();
    QVERIFY(page);
    CSaveQueue* queue = CSaveQueue::instance();
    QueueTimings timings;
    // The queue gives up after 1 second while the device takes 3, so the time-out and the late
    // answer are both certain to occur.
    timings.answerWithin(m_flow.deviceId(0), ConfigType::kDisk, 1000);
    QCOMPARE(m_flow.control("SAVEDELAY 0 3000").value(0), QString("OK"));
    ClickRow(page->table(), 1);
    ToastLog toasts;
    AnswerBox("Yes");
    QTest::mouseClick(operation(page, "toolButtonRWDisk"), Qt::LeftButton);
    QVERIFY2(toasts.waitFor(QStringLiteral("Save Config timed out: Gate recorder did not answer")), qPrintable(toasts.seen()));
    QVERIFY2(toasts.waitFor(QStringLiteral("Save Config answered late: Success")), qPrintable(toasts.seen()));
    QTRY_VERIFY_WITH_TIMEOUT(queue->idle(m_flow.deviceId(0)), 20000);
    // The answer reloads the page all the same.
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 20000);
    // The full log is compared, so any further toast, from the page or a repeat, fails here.
    QCOMPARE(toasts.seen(), QStringLiteral("Save Config timed out: Gate recorder did not answer | Save Config answered "
                                           "late: Success"));
}

// Operations asked for while an earlier one is still with the device each reach it in
// turn, and each is answered: none takes another's place.
void TestTimeDiskPages::operationsBehindASlowOneAllGo()
{
    QByteArray r = m_flow.stored(0, kCmdDisk, -1);
    Put(r, PartitionAt(1, 0) + 20, 5);  // an error to recover from
    CDiskConfig* page = openDisks(r);
    QVERIFY(page);
    // One selection serves all three operations, as the page reads the disks again, and drops it,
    // only after an answer.
    ClickRow(page->table(), RowOf(page->table(), "2-1"));
    m_flow.control(QStringLiteral("CLEAR 0"));
    QCOMPARE(m_flow.control("SAVEDELAY 0 1500").value(0), QString("OK"));
    QSignalSpy answers(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    for (const char* button : {"toolButtonRWDisk", "toolButtonReadOnlyDisk", "toolButtonRecover"}) {
        // Each operation asks its own question, so the answer is armed anew for each click.
        AnswerBox("Yes");
        QTest::mouseClick(operation(page, button), Qt::LeftButton);
    }
    // Kept in a variable so that the counts below are logged before a failed check ends the case.
    const bool all = QTest::qWaitFor([&] { return diskSaves() == 3; }, 15000);
    const auto answered = [&] { return int(SavedResults(answers, m_flow.deviceId(0), ConfigType::kDisk).size()); };
    qInfo("disk operations sent %d, answered %d", diskSaves(), answered());
    QVERIFY(all);
    QTRY_COMPARE_WITH_TIMEOUT(answered(), 3, 15000);
}

// The two fields share the disk: what is typed into one leaves the rest to the other. Both must be
// at least 1024, which is 1G.
void TestTimeDiskPages::partitionDialog_data()
{
    QTest::addColumn<int>("disk");
    QTest::addColumn<QString>("field");  // "record" or "picture"
    QTest::addColumn<QString>("typed");  // "-" alone erases the field
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("toast");  // empty: accepted
    QTest::newRow("10000 of 32000") << 32000 << "record" << "10000" << QStringList{"10000", "22000"} << "";
    // 40000 is cut to the disk's 32000, leaving 0 for the other field, which is then too small.
    QTest::newRow("too large") << 32000 << "record" << "40000" << QStringList{"32000", "0"}
                               << "Snap partition size can not be less than 1G";
    QTest::newRow("negative picture") << 32000 << "picture" << "-5" << QStringList{"32000", "0"}
                                      << "Snap partition size can not be less than 1G";
    QTest::newRow("record erased") << 32000 << "record" << "" << QStringList{"", "32000"}
                                   << "Record partition size can not be less than 1G";
    // The text stays as typed and counts as no size at all, so the record field gets the whole
    // disk.
    QTest::newRow("not a number") << 32000 << "picture" << "x" << QStringList{"32000", "x"}
                                  << "Snap partition size can not be less than 1G";
    // Exactly 1024 is enough for either field.
    QTest::newRow("1024 each") << 2048 << "record" << "1024" << QStringList{"1024", "1024"} << "";
    // Both halves are below 1024; the toast speaks of the record field, which shows that it is
    // checked first.
    QTest::newRow("small disk") << 2000 << "record" << "1000" << QStringList{"1000", "1000"}
                                << "Record partition size can not be less than 1G";
}

void TestTimeDiskPages::partitionDialog()
{
    QFETCH(int, disk);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QStringList, fields);
    QFETCH(QString, toast);
    CDiskPartitionWidget dialog;
    // Starts with a sixteenth of the disk for pictures: 32000 gives 2000 and 30000.
    dialog.m_recordSize = disk - disk / 16;
    dialog.m_pictureSize = disk / 16;
    dialog.m_diskSize = disk;
    // The sizes are set before this, and the fields are found filled with them once the dialog is
    // up.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* record = Child<QLineEdit>(&dialog, "lineEditRecordPartition");
    auto* picture = Child<QLineEdit>(&dialog, "lineEditPicturePartition");
    QCOMPARE(record->text(), QString::number(disk - disk / 16));
    QLineEdit* edited = field == "record" ? record : picture;
    edited->selectAll();
    // Erased by key, so that the other field is recalculated as for an operator, also in the row
    // that types nothing afterwards.
    QTest::keyClick(edited, Qt::Key_Backspace);
    QTest::keyClicks(edited, typed);
    QCOMPARE((QStringList{record->text(), picture->text()}), fields);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    ClearToast();
    QTest::mouseClick(Child<QToolButton>(&dialog, "toolButtonOK"), Qt::LeftButton);
    // No toast means that the sizes were accepted; the toast was cleared before the click, so an
    // empty text cannot be an old state.
    QCOMPARE(Toast(), toast);
    QCOMPARE(accepted.count(), toast.isEmpty() ? 1 : 0);
    // After OK the members hold the edited sizes, and together they must still make up the whole
    // disk.
    if (toast.isEmpty())
        QCOMPARE(dialog.m_recordSize + dialog.m_pictureSize, disk);
}

// Supplies main() with an application object for the widgets. The moc output is included below
// because the class is declared in this source and not in a header.
QTEST_MAIN(TestTimeDiskPages)
#include "tst_timediskpages.moc"
