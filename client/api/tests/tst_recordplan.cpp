// The PC record settings and window plans: when a plan records, and how settings
// and plans are kept in config.ini and storage.db across a restart.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "cclientcontext.h"
#include "cinisettings.h"
#include "crecordsettingtable.h"
#include "cstoragemanager.h"
#include "kalvo_client.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";

// Swallows each event. These tests read results back through the exports and the tables, so no
// callback state is needed.
int OnEvent(int32_t, int32_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, void*)
{
    return 0;
}

// Used by the test process and by its "--plans" child. The && skips the loader wait when the login
// fails, so false means either a refused login or a loader that was not done in time.
bool LogIn()
{
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    return Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr) == 1 &&
           CClientContext::GetInstance()->WaitForLoader(10000);
}

// Hex of the raw struct, so one QCOMPARE covers every member at once and a mismatch prints
// readably. A member added to the struct joins the comparison by itself.
QByteArray Bytes(const LocalRecordPlan& p)
{
    return QByteArray(reinterpret_cast<const char*>(&p), sizeof p).toHex();
}

// The plans a process sees through the export after its login, one window a line.
QByteArray PlansOf(const QList<int>& windows)
{
    QByteArray out;
    for (int window : windows) {
        // A window without a plan still gets a line with its number and result, e.g. "0 -1 ", so a
        // plan that vanishes or appears changes the text. The bytes are added only on 1, when p
        // has been filled.
        LocalRecordPlan p;
        const int result = Kalvo_Client_GetRecordPlan(window, &p);
        out += QByteArray::number(window) + " " + QByteArray::number(result) + " " + (result == 1 ? Bytes(p) : "") +
               "\n";
    }
    return out;
}

// Windows 3, 7 and 15 get plans in plansRoundTripAndRestart; 0 stays without one. Parent and child
// must walk the same list, as their outputs are compared byte for byte.
const QList<int> kWindows{0, 3, 7, 15};

// Start and end are seconds since midnight. Days are found by substring: "all" sets bDaysWeek
// alone and leaves the seven day flags 0, "" enables no day. The window and DaysOfWeek keep their
// defaults until the caller sets them.
LocalRecordPlan Plan(int start, int end, const char* days)
{
    LocalRecordPlan p;
    p.enable = 1;
    p.start = start;
    p.end = end;
    const QByteArray d(days);
    p.bDaysWeek = d.contains("all");
    p.bMon = d.contains("mon");
    p.bTue = d.contains("tue");
    p.bWedn = d.contains("wed");
    p.bThur = d.contains("thu");
    p.bFri = d.contains("fri");
    p.bSat = d.contains("sat");
    p.bSun = d.contains("sun");
    return p;
}

// 2024-03-04 is a Monday.
QDateTime At(int weekday, const char* time)
{
    // Weekday runs from 1 for Monday to 7 for Sunday, as in QDate::dayOfWeek: 1 gives 4 March, 7
    // gives 10 March.
    return QDateTime(QDate(2024, 3, 3 + weekday), QTime::fromString(QString::fromLatin1(time), "hh:mm:ss"));
}

}  // namespace

// Lets QtTest carry a plan through addColumn and QFETCH, which store values in a QVariant-like
// form.
Q_DECLARE_METATYPE(LocalRecordPlan)

class TestRecordPlan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void planDecides_data();
    void planDecides();
    void dayFlags();
    void settingsRoundTrip();
    void nullPointers();
    void plansRoundTripAndRestart();

private:
    QTemporaryDir m_home;
};

// The variable and config.ini must be in place before LogIn, which logs in with the password
// written here. The child process inherits the variable and so opens the same home.
void TestRecordPlan::initTestCase()
{
    qputenv("TORVIK_HOME", m_home.path().toLocal8Bit());
    QFile ini(m_home.filePath("config.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QByteArray("[Install]\nInitialAdminPassword=") + kAdminPassword + "\n");
    ini.close();
    QVERIFY(LogIn());
}

void TestRecordPlan::cleanupTestCase()
{
    Kalvo_Client_UnInit();
}

void TestRecordPlan::planDecides_data()
{
    QTest::addColumn<LocalRecordPlan>("plan");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("records");

    // Start and end both 0 stand for the whole day, not for an empty span: 23:59:59 still records.
    const LocalRecordPlan allDay = Plan(0, 0, "all");
    QTest::newRow("all day, midnight") << allDay << At(1, "00:00:00") << true;
    QTest::newRow("all day, last second") << allDay << At(7, "23:59:59") << true;
    LocalRecordPlan off = allDay;
    off.enable = 0;
    QTest::newRow("disabled") << off << At(3, "12:00:00") << false;

    // Both ends belong to the span: 7200 is 02:00:00, which records, while 02:00:01 does not.
    const LocalRecordPlan span = Plan(3600, 7200, "all");
    QTest::newRow("span, before") << span << At(2, "00:59:59") << false;
    QTest::newRow("span, first second") << span << At(2, "01:00:00") << true;
    QTest::newRow("span, last second") << span << At(2, "02:00:00") << true;
    QTest::newRow("span, after") << span << At(2, "02:00:01") << false;
    QTest::newRow("whole-day span, 23:59:59") << Plan(0, 86399, "all") << At(5, "23:59:59") << true;

    const LocalRecordPlan saturday = Plan(0, 0, "sat");
    QTest::newRow("saturday only, on saturday") << saturday << At(6, "10:00:00") << true;
    QTest::newRow("saturday only, on friday") << saturday << At(5, "10:00:00") << false;
    QTest::newRow("saturday only, on sunday") << saturday << At(7, "10:00:00") << false;
    QTest::newRow("no day at all") << Plan(0, 0, "") << At(1, "10:00:00") << false;

    const char* names[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
    for (int day = 1; day <= 7; ++day) {
        const LocalRecordPlan one = Plan(28800, 64800, names[day - 1]);
        QTest::addRow("%s only, its day", names[day - 1]) << one << At(day, "12:00:00") << true;
        // day % 7 + 1 wraps the week: Saturday 6 gives 7, Sunday 7 gives 1.
        QTest::addRow("%s only, next day", names[day - 1]) << one << At(day % 7 + 1, "12:00:00") << false;
        // The span is 08:00 to 18:00 (28800 to 64800), so this is one second past its end.
        QTest::addRow("%s only, its day, after hours", names[day - 1]) << one << At(day, "18:00:01") << false;
    }

    // 23:00 to 01:00: each moment counts for its own day.
    const LocalRecordPlan night = Plan(82800, 3600, "all");
    QTest::newRow("night, 23:30") << night << At(3, "23:30:00") << true;
    QTest::newRow("night, 00:30") << night << At(4, "00:30:00") << true;
    QTest::newRow("night, 01:00:00") << night << At(4, "01:00:00") << true;
    QTest::newRow("night, 01:00:01") << night << At(4, "01:00:01") << false;
    QTest::newRow("night, noon") << night << At(4, "12:00:00") << false;
    // With only Friday enabled, the plan covers Friday's first hour and its last one. Saturday
    // 00:30 lies in the same night but is checked against Saturday's flag, so it does not record.
    const LocalRecordPlan fridayNight = Plan(82800, 3600, "fri");
    QTest::newRow("friday night, friday 23:30") << fridayNight << At(5, "23:30:00") << true;
    QTest::newRow("friday night, saturday 00:30") << fridayNight << At(6, "00:30:00") << false;
    QTest::newRow("friday night, friday 00:30") << fridayNight << At(5, "00:30:00") << true;
}

void TestRecordPlan::planDecides()
{
    QFETCH(LocalRecordPlan, plan);
    QFETCH(QDateTime, now);
    QFETCH(bool, records);
    QCOMPARE(PlanRecordsAt(plan, now), records);
}

void TestRecordPlan::dayFlags()
{
    // Names each day instead of "all", so bDaysWeek stays 0 and every day has to be found through
    // its own flag.
    const LocalRecordPlan every = Plan(0, 0, "mon tue wed thu fri sat sun");
    for (int day = 1; day <= 7; ++day)
        QVERIFY(IsDayEnabled(every, day));
    // Days outside 1 to 7 count as disabled.
    QVERIFY(!IsDayEnabled(every, 0));
    QVERIFY(!IsDayEnabled(every, 8));
    const LocalRecordPlan fresh;
    // Pins both the defaults and the member order: a new plan ends at 86399, which is 23:59:59,
    // and has no day flag set.
    QCOMPARE(Bytes(fresh), Bytes(LocalRecordPlan{0, 0, 0, 1, 0, 86399, 0, 0, 0, 0, 0, 0, 0, 0}));
}

void TestRecordPlan::settingsRoundTrip()
{
    RecordSettingsInfo in;
    in.LeaveSpace = 1234;
    in.PackageTime = 20;
    in.IsCover = true;
    // A space, a trailing slash and a non-ASCII letter must each survive the ini file unchanged.
    in.Disks = {"/srv/rec one", "/mnt/zwei/", "/media/caméra"};
    QCOMPARE(Kalvo_Client_SetRecordSettings(&in), 1);

    RecordSettingsInfo out;
    QCOMPARE(Kalvo_Client_GetRecordSettings(&out), 1);
    QCOMPARE(out.LeaveSpace, 1234);
    QCOMPARE(out.PackageTime, 20);
    QVERIFY(out.IsCover);
    QCOMPARE(out.Disks, in.Disks);

    // Reads the file itself, so the values cannot come from the table in memory.
    const CIniSettings ini(CClientContext::GetInstance()->DataFolderOrAppFolder() + "/config.ini");
    QCOMPARE(ini.Value("Record/PackageTime").toInt(), 20);
    QCOMPARE(ini.Value("Record/LeaveSpace").toInt(), 1234);
    QCOMPARE(ini.Value("Record/IsCover").toBool(), true);
    QCOMPARE(ini.Value("Record/Disks").toStringList(),
             (QStringList{"/srv/rec one", "/mnt/zwei/", QString::fromUtf8("/media/caméra")}));

    // What the next login reads back.
    {
        CRecordSettingTable* table = CRecordSettingTable::GetInstance();
        QMutexLocker lock(&table->Mutex());
        // Wiped so that the 20 minutes and three disks checked below can only come from
        // LoadConfig. The scope ends the lock before that call.
        table->disks.clear();
        table->packageTime = 0;
    }
    QVERIFY(CClientContext::GetInstance()->LoadConfig());
    QCOMPARE(Kalvo_Client_GetRecordSettings(&out), 1);
    QCOMPARE(out.PackageTime, 20);
    QCOMPARE(out.Disks, in.Disks);

    // Fewer disks replace the list.
    in.Disks = {"/only"};
    QCOMPARE(Kalvo_Client_SetRecordSettings(&in), 1);
    QCOMPARE(Kalvo_Client_GetRecordSettings(&out), 1);
    QCOMPARE(out.Disks, in.Disks);
}

void TestRecordPlan::nullPointers()
{
    // A null pointer gives 0, unlike the -1 for a valid pointer and a window without a plan.
    QCOMPARE(Kalvo_Client_GetRecordSettings(nullptr), 0);
    QCOMPARE(Kalvo_Client_SetRecordSettings(nullptr), 0);
    QCOMPARE(Kalvo_Client_SetRecordPlan(nullptr), 0);
    QCOMPARE(Kalvo_Client_GetRecordPlan(0, nullptr), 0);
    QCOMPARE(Kalvo_Client_AddRecordPlanDevice(Kalvo_RecordPlanDevice{}), 0);
    QCOMPARE(Kalvo_Client_GetAllRecordPlanDevices(1, 2), 0);
    QCOMPARE(Kalvo_Client_AddRecordPlanTime(1), 0);
    QCOMPARE(Kalvo_Client_GetRecordPlanTimeByIDandChannel(1, 2, 3), 0);
}

// Follows three plans from the export to the table, the database row, a reopened store and a
// second process. It needs window 7 to have no plan yet, so no earlier test may save one.
void TestRecordPlan::plansRoundTripAndRestart()
{
    CRecordSettingTable* table = CRecordSettingTable::GetInstance();
    LocalRecordPlan p;
    QCOMPARE(Kalvo_Client_GetRecordPlan(7, &p), -1);
    {
        QMutexLocker lock(&table->Mutex());
        // Asking for a missing plan must not create an entry, as operator[] on the map would.
        QCOMPARE(table->plans.count(7), size_t(0));
    }

    LocalRecordPlan a = Plan(3600, 7200, "sat");
    a.window = 7;
    // Differs from the default 1, so a DaysOfWeek that is not stored shows up later.
    a.DaysOfWeek = 5;
    QCOMPARE(Kalvo_Client_SetRecordPlan(&a), 1);
    a.end = 7300;
    a.bMon = 1;
    QCOMPARE(Kalvo_Client_SetRecordPlan(&a), 1);  // updates the same row
    LocalRecordPlan b = Plan(82800, 3600, "all");
    b.window = 3;
    QCOMPARE(Kalvo_Client_SetRecordPlan(&b), 1);
    LocalRecordPlan c = Plan(0, 0, "sun");
    c.window = 15;
    c.enable = 0;
    QCOMPARE(Kalvo_Client_SetRecordPlan(&c), 1);

    QCOMPARE(Kalvo_Client_GetRecordPlan(7, &p), 1);
    QCOMPARE(Bytes(p), Bytes(a));
    {
        QMutexLocker lock(&table->Mutex());
        QCOMPARE(table->plans.size(), size_t(3));
    }

    // storage.db holds one row per window.
    {
        // A named connection of its own, kept apart from the default one. The scope destroys db
        // and q first, because removeDatabase must not run while either still uses the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
        db.setDatabaseName(CClientContext::GetInstance()->DataFolderOrAppFolder() + "/storage.db");
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT Wnd, Enable, DaysOfWeek, Begin, End, bMon, bSat FROM Plan ORDER BY Wnd"));
        QStringList rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 7; ++i)
                row << q.value(i).toString();
            rows << row.join(',');
        }
        // Sorted by window, though saved as 7, 3, 15. Row 7 carries the second save: end 7300 and
        // Monday beside Saturday. Row 3 shows 0 for both days because "all" sets a different flag.
        QCOMPARE(rows, (QStringList{"3,1,1,82800,3600,0,0", "7,1,5,3600,7300,1,1", "15,0,1,0,0,0,0"}));
    }
    QSqlDatabase::removeDatabase("probe");

    // A reopened store fills an emptied table alike, DaysOfWeek included.
    const QByteArray before = PlansOf(kWindows);
    {
        QMutexLocker lock(&table->Mutex());
        // The lock has to be released before LoadAllPlans, which is handed the same mutex.
        table->plans.clear();
    }
    QVERIFY(CStorageManager::GetInstance()->Reopen(CClientContext::GetInstance()->DataFolderOrAppFolder()));
    // The callback gives the loader the slot to fill for each window; operator[] creates it, as
    // the table was just emptied.
    QVERIFY(CStorageManager::GetInstance()->LoadAllPlans(&table->Mutex(), [table](int32_t window) {
        return &table->plans[window];
    }));
    QCOMPARE(Kalvo_Client_GetRecordPlan(7, &p), 1);
    QCOMPARE(Bytes(p), Bytes(a));
    QCOMPARE(Kalvo_Client_GetRecordPlan(3, &p), 1);
    QCOMPARE(Bytes(p), Bytes(b));
    const QByteArray reloaded = PlansOf(kWindows);

    // A new process sees the same plans after its login.
    QProcess child;
    // Starts this same executable, which main turns into a plan printer. Its output must hold
    // nothing but the plans, since it is compared whole.
    child.start(QCoreApplication::applicationFilePath(), {"--plans"});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.readAllStandardOutput(), reloaded);
    QCOMPARE(reloaded, before);
}

// Written by hand because the binary has two roles. "--plans" is caught before QtTest sees the
// arguments; a failed login returns 1, which the parent's exit code check reports.
int main(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "--plans") {
        QCoreApplication app(argc, argv);
        if (!LogIn())
            return 1;
        // Taken before UnInit, while the client is still logged in.
        const QByteArray out = PlansOf(kWindows);
        Kalvo_Client_UnInit();
        fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestRecordPlan test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recordplan.moc"
