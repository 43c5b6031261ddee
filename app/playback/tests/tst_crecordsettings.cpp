/*
 * Drives the page through its own widgets and then reads the result back through the Kalvo_Client
 * calls, so what the page shows and what is stored are checked separately. The library session
 * starts once in initTestCase and ends in cleanupTestCase, so plans and settings stored by one
 * test are still there for the next. Only the page, the faked free space and the collected
 * warnings are renewed for each test or data row. Mount points, free space and message box answers
 * come from hooks, which lets a test pick a disk's size without touching a real one.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>
#include <QToolButton>

#include "cmessagebox.h"
#include "crecordsettings.h"
#include "gallery.h"
#include "answerbox.h"
#include "shellflow.h"

namespace {

// The found flag tells a stored plan from a failed read, where p is only what its construction and
// the call left in it. Callers that pass nothing compare the fields alone.
LocalRecordPlan StoredPlan(int window, bool* found = nullptr)
{
    LocalRecordPlan p;
    const bool ok = Kalvo_Client_GetRecordPlan(window, &p) == 1;
    if (found)
        *found = ok;
    return p;
}

RecordSettingsInfo StoredSettings()
{
    RecordSettingsInfo s;
    Kalvo_Client_GetRecordSettings(&s);
    return s;
}

QStringList Disks(const RecordSettingsInfo& s)
{
    QStringList out;
    for (const std::string& d : s.Disks)
        out << QString::fromStdString(d);
    return out;
}

// The shift is done in 64 bits so that multiples stay in range: 8 * GiB is 8589934592, which a
// 32-bit int can't hold.
constexpr qint64 GiB = qint64(1) << 30;

}  // namespace

// The record settings page against the real library's plan and settings store: roots,
// the free-space rule, plans of one window and of all, and Restore Default.
class TestCRecordSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void rootsAreWritableNonSystemFolders();
    void freeSpaceRule_data();
    void freeSpaceRule();
    void aPlanOfOneWindowIsStored();
    void startNotBeforeEndWarnsAndSendsNothing();
    void allGivesEveryWindowThePlanAndKeepsItsOwnDays();
    void everyDayCouplesTheWeek();
    void restoreDefault_data();
    void restoreDefault();
    void cleanupTestCase();

private:
    // Also called inside tests that write to the store first, since a page built by init has
    // already been constructed by then.
    void makePage();

    ShellFlow m_flow;
    QTemporaryDir m_roots;
    QStringList m_folders;
    // Free bytes by folder, read by the hook at the moment it is called. A folder with no entry
    // counts as 100 GiB, so a test sets only the disk it cares about.
    QMap<QString, qint64> m_free;
    std::unique_ptr<CRecordSettings> m_page;
    // Texts caught by the message box hook as "title: text", in the order they came.
    QStringList m_warnings;
};

void TestCRecordSettings::initTestCase()
{
    QVERIFY(m_flow.start(QByteArray(), false));
    for (int i = 0; i < 10; ++i) {
        m_folders << m_roots.filePath(QString("disk%1").arg(i));
        QDir().mkpath(m_folders.last());
    }
    // The three system paths are offered together with the ten temporary folders so that the page
    // has something to filter out. Both hooks capture this, which is why cleanupTestCase replaces
    // them with empty ones.
    CRecordSettings::setMountSource([this] { return QStringList({"/", "/proc", "/usr"}) + m_folders; });
    CRecordSettings::setFreeSource([this](const QString& f) { return m_free.value(f, 100 * GiB); });
    CMessageBox::setAnswerHook([this](const QString& title, const QString& text, const QStringList&) {
        m_warnings << title + ": " + text;
        return 0;
    });
}

void TestCRecordSettings::makePage()
{
    m_page = std::make_unique<CRecordSettings>();
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

// Qt Test runs this before each test function and each data row. Clearing m_free puts every disk
// back to 100 GiB before the new page is built.
void TestCRecordSettings::init()
{
    m_free.clear();
    m_warnings.clear();
    makePage();
}

void TestCRecordSettings::cleanup()
{
    m_page.reset();
}

void TestCRecordSettings::rootsAreWritableNonSystemFolders()
{
    QCOMPARE(m_page->rootTexts(), m_folders);
    QGridLayout* grid = m_page->rootGrid();
    // Nine boxes fill a row, so folders 0 to 8 are in row 0 and folder 9 wraps to row 1, column 0
    // (9 / 9 = 1, 9 % 9 = 0).
    for (int i = 0; i < 10; ++i) {
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(m_page->rootBox(m_folders[i])), &row, &column, &rs, &cs);
        QCOMPARE(row, i / 9);
        QCOMPARE(column, i % 9);
    }
    QVERIFY(!CRecordSettings::isUsableRoot("/"));
    QVERIFY(!CRecordSettings::isUsableRoot("/proc"));
    QVERIFY(!CRecordSettings::isUsableRoot("/nonexistent/disk"));
    m_page->resize(1400, 600);
    QVERIFY(Save(Picture(m_page.get()), "record-settings"));
}

// The reserve is cut to whole GiB and one is added. 5000 MB gives 5000 / 1024 + 1 = 5, so 4.9 GiB
// fails although it is more than 5000 MB, and exactly 5 GiB passes. 8192 MB gives 9, so 8 GiB
// fails. A size of -1 must count as too little.
void TestCRecordSettings::freeSpaceRule_data()
{
    QTest::addColumn<qint64>("freeBytes");
    QTest::addColumn<int>("reserve");
    QTest::addColumn<bool>("passes");
    QTest::newRow("4.9 GiB, 5000 MB") << qint64(4.9 * GiB) << 5000 << false;
    QTest::newRow("5.0 GiB, 5000 MB") << 5 * GiB << 5000 << true;
    QTest::newRow("8 GiB, 8192 MB") << 8 * GiB << 8192 << false;
    QTest::newRow("not measurable") << qint64(-1) << 5000 << false;
}

void TestCRecordSettings::freeSpaceRule()
{
    QFETCH(qint64, freeBytes);
    QFETCH(int, reserve);
    QFETCH(bool, passes);
    RecordSettingsInfo before;
    // 6000 differs from both reserves in the table, so a refused Apply shows as 6000 still being
    // stored and an accepted one as the new value.
    before.LeaveSpace = 6000;
    before.PackageTime = 20;
    QCOMPARE(Kalvo_Client_SetRecordSettings(&before), 1);
    // The page made by init predates the settings written above, so it is dropped and a new one
    // built on them.
    m_page.reset();
    makePage();
    m_free[m_folders[3]] = freeBytes;
    // Folder 3 is ticked before folder 1, yet the stored list is expected as 1, 3: the order
    // follows the page's list of roots, not the order of the clicks.
    m_page->rootBox(m_folders[3])->setChecked(true);
    m_page->rootBox(m_folders[1])->setChecked(true);
    m_page->m_sbLeaveSpace->setValue(reserve);
    m_page->m_btnApply->click();
    if (passes) {
        QCOMPARE(FancyMessageBox::instance()->text(), QString("Success!"));
        QCOMPARE(Disks(StoredSettings()), QStringList({m_folders[1], m_folders[3]}));
        QCOMPARE(StoredSettings().LeaveSpace, reserve);
    } else {
        QCOMPARE(FancyMessageBox::instance()->text(),
                 QString("disk %1 was not enough free space, the free space must be more than %2GB")
                     .arg(m_folders[3])
                     .arg(reserve / 1024 + 1));
        QCOMPARE(StoredSettings().LeaveSpace, 6000);
    }
}

void TestCRecordSettings::aPlanOfOneWindowIsStored()
{
    // Index 0 is "All", so window n is at index n + 1.
    m_page->comboBoxWindow->setCurrentIndex(3);  // window 2
    m_page->m_ckbEnable->setChecked(true);
    m_page->m_teStart->setTime(QTime(8, 30, 0));
    m_page->m_teEnd->setTime(QTime(17, 0, 5));
    m_page->m_ckbTuesday->setChecked(true);
    m_page->m_btnApply->click();
    bool found = false;
    const LocalRecordPlan p = StoredPlan(2, &found);
    QVERIFY(found);
    QCOMPARE(int(p.enable), 1);
    // Times are stored as seconds since midnight: 08:30:00 is 30600 and 17:00:05 is 61205.
    QCOMPARE(p.start, 8 * 3600 + 30 * 60);
    QCOMPARE(p.end, 17 * 3600 + 5);
    QCOMPARE(int(p.bTue), 1);
    QCOMPARE(int(p.bMon), 0);
    QCOMPARE(int(p.DaysOfWeek), 1);

    // Unapplied edits go when another window is chosen and back.
    m_page->m_teStart->setTime(QTime(1, 0, 0));
    m_page->comboBoxWindow->setCurrentIndex(4);
    m_page->comboBoxWindow->setCurrentIndex(3);
    QCOMPARE(m_page->m_teStart->time(), QTime(8, 30, 0));
}

void TestCRecordSettings::startNotBeforeEndWarnsAndSendsNothing()
{
    bool found = false;
    // An earlier run of the store may or may not hold a plan for window 10, so the test compares
    // before with after instead of expecting fixed values.
    const LocalRecordPlan before = StoredPlan(10, &found);
    m_page->comboBoxWindow->setCurrentIndex(11);  // window 10
    // Flipping the enable box makes the edit differ from the stored plan, so a plan sent in spite
    // of the warning would show up. Equal times are the boundary case: the end must be strictly
    // later than the start.
    m_page->m_ckbEnable->setChecked(!before.enable);
    m_page->m_teStart->setTime(QTime(10, 0, 0));
    m_page->m_teEnd->setTime(QTime(10, 0, 0));
    // The message box instance is shared between tests and could still hold "Success!", so it is
    // emptied to prove that this Apply announces nothing.
    FancyMessageBox::instance()->setText(QString());
    m_page->m_btnApply->click();
    QCOMPARE(m_warnings,
             QStringList({"warning: the start time is larger than or equal to the end time,please select the right time!"}));
    QCOMPARE(FancyMessageBox::instance()->text(), QString());
    bool still = false;
    const LocalRecordPlan after = StoredPlan(10, &still);
    QCOMPARE(still, found);
    QCOMPARE(after.enable, before.enable);
    QCOMPARE(after.start, before.start);
    QCOMPARE(after.end, before.end);
}

// Window 5 is given a DaysOfWeek of 7 beforehand. Applying to "All" must overwrite its times and
// day flags but leave that 7 alone, while the other 63 windows end up with 1.
void TestCRecordSettings::allGivesEveryWindowThePlanAndKeepsItsOwnDays()
{
    LocalRecordPlan own;
    own.window = 5;
    own.DaysOfWeek = 7;
    QCOMPARE(Kalvo_Client_SetRecordPlan(&own), 1);
    m_page.reset();
    makePage();
    QCOMPARE(m_page->comboBoxWindow->currentText(), QString("All"));
    m_page->m_ckbEnable->setChecked(true);
    m_page->m_teStart->setTime(QTime(6, 0, 0));
    m_page->m_teEnd->setTime(QTime(22, 0, 0));
    m_page->m_ckbSaturday->setChecked(true);
    m_page->m_ckbSunday->setChecked(true);
    m_page->m_btnApply->click();
    QCOMPARE(FancyMessageBox::instance()->text(), QString("Success!"));

    // Each window kept its own DaysOfWeek, before and after a restart.
    for (int w = 0; w < 64; ++w)
        QCOMPARE(int(StoredPlan(w).DaysOfWeek), w == 5 ? 7 : 1);
    // A restart of the library reads the same 64 plans back.
    CGlobalLogic::destroy();
    // Both singletons are torn down and a new login made, so the second loop can't be satisfied by
    // plans still held in the old objects.
    CModelManager::release();
    CModelManager::instance();
    QVERIFY(corekit::LogIn(CGlobalLogic::instance()));
    for (int w = 0; w < 64; ++w) {
        bool found = false;
        const LocalRecordPlan p = StoredPlan(w, &found);
        QVERIFY2(found, qPrintable(QString::number(w)));
        QCOMPARE(int(p.enable), 1);
        QCOMPARE(p.start, 6 * 3600);
        QCOMPARE(p.end, 22 * 3600);
        // Saturday and Sunday were ticked and Monday was not, so the sum is 1 + 1 + 0.
        QCOMPARE(int(p.bSat) + int(p.bSun) + int(p.bMon), 2);
        QCOMPARE(int(p.DaysOfWeek), w == 5 ? 7 : 1);
    }
}

void TestCRecordSettings::everyDayCouplesTheWeek()
{
    m_page->m_ckbEveryDay->setChecked(true);
    QVERIFY(!m_page->m_weekFrame->isEnabled());
    QVERIFY(m_page->m_ckbWednesday->isChecked() && m_page->m_ckbSunday->isChecked());
    // Unticking only unlocks the week frame; the days that were ticked along with it stay ticked.
    m_page->m_ckbEveryDay->setChecked(false);
    QVERIFY(m_page->m_weekFrame->isEnabled());
    QVERIFY(m_page->m_ckbMonday->isChecked());
}

void TestCRecordSettings::restoreDefault_data()
{
    QTest::addColumn<QString>("answer");
    QTest::newRow("No") << "No";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("Yes") << "Yes";
}

// Escape must act like No and leave plan and settings as stored. Yes resets both, including the
// plan of window 40, which shows that the reset reaches beyond the window on display.
void TestCRecordSettings::restoreDefault()
{
    QFETCH(QString, answer);
    // A plan of a window this page never showed.
    LocalRecordPlan far;
    far.window = 40;
    far.enable = 1;
    far.start = 3600;
    far.end = 7200;
    QCOMPARE(Kalvo_Client_SetRecordPlan(&far), 1);
    RecordSettingsInfo settings;
    settings.LeaveSpace = 7000;
    settings.PackageTime = 15;
    settings.Disks = {m_folders[0].toStdString()};
    QCOMPARE(Kalvo_Client_SetRecordSettings(&settings), 1);
    m_page.reset();
    makePage();

    // The hook is taken out so that the real question box opens and can be pictured. AnswerBox has
    // to be set up before the click, because the click is what brings up the question.
    CMessageBox::setAnswerHook({});
    AnswerBox(answer, [](CMessageBox* box) { Save(Picture(box->panel()), "record-settings-restore-question"); });
    m_page->m_btnDefault->click();
    CMessageBox::setAnswerHook([this](const QString& title, const QString& text, const QStringList&) {
        m_warnings << title + ": " + text;
        return 0;
    });
    const LocalRecordPlan p = StoredPlan(40);
    const RecordSettingsInfo s = StoredSettings();
    if (answer != "Yes") {
        QCOMPARE(int(p.enable), 1);
        QCOMPARE(s.LeaveSpace, 7000);
        QCOMPARE(Disks(s), QStringList({m_folders[0]}));
        return;
    }
    QCOMPARE(int(p.enable), 0);
    QCOMPARE(p.start, 0);
    QCOMPARE(p.end, 0);
    QCOMPARE(int(p.DaysOfWeek), 0);
    QCOMPARE(s.LeaveSpace, 5000);
    QCOMPARE(s.PackageTime, 30);
    QVERIFY(s.IsCover);
    QVERIFY(s.Disks.empty());
    QCOMPARE(m_page->m_sbPackageTime->value(), 30);
    QVERIFY(m_page->m_rbRecover->isChecked());
    QVERIFY(!m_page->rootBox(m_folders[0])->isChecked());
    // The page shows 23:59:59 as the end time although the stored end is 0 after the reset.
    QCOMPARE(m_page->m_teEnd->time(), QTime(23, 59, 59));
}

void TestCRecordSettings::cleanupTestCase()
{
    // The page goes first, while the hooks and the library session it was built on still exist.
    m_page.reset();
    CRecordSettings::setMountSource({});
    CRecordSettings::setFreeSource({});
    CMessageBox::setAnswerHook({});
    m_flow.stop();
}

QTEST_MAIN(TestCRecordSettings)
#include "tst_crecordsettings.moc"
