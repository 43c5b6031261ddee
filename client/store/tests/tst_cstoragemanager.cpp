/*
 * Drives CStorageManager through its singleton and checks the record file and plan tables from
 * three sides: its own queries, a second SQLite connection to the same storage.db, and a child
 * process running this same program. init gives each test a new home folder and reopens the store
 * there, so the tests share the singleton but no rows. TORVIK_HOME must be set before
 * torvik::ApplicationFolder is asked for the folder, and Reopen must follow before the store is
 * used. Failed opens are counted in globals by a callback, while refusals are looked up in a log
 * that stays in one folder for the run.
 */
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "appfolder.h"
#include "ceventsink.h"
#include "userdatafolder.h"
#include "csqlitestore.h"
#include "cstoragemanager.h"
#include "cwritelogthread.h"

namespace {
// SQLite keeps the text of a CREATE TABLE as it was given, and createsTablesExactly compares it
// character by character, so even the uneven spacing after the commas counts. The column order
// also fixes the indexes in rowHoldsEntryFields, where 9 is FileDriver and 10 is FilePath.
const char kManualRecordSchema[] =
    "CREATE TABLE ManualRecord (ID INTEGER PRIMARY KEY AUTOINCREMENT,Wnd INTEGER NOT NULL,DevID INTEGER NOT NULL, "
    "Channel INTEGER NOT NULL, Date INTEGER NOT NULL,StartTime INTEGER NOT NULL, EndTime INTEGER NOT NULL, Type "
    "INTEGER NOT NULL, FileSize INTEGER NOT NULL, FileDriver VARCHAR(256) NOT NULL,FilePath VARCHAR(256) NOT "
    "NULL,Provider INTEGER NOT NULL)";
// Wnd is the primary key, which is why a second AddPlan for the same window must fail. The
// thirteen columns set the width that Probe::Rows reads.
const char kPlanSchema[] =
    "CREATE TABLE Plan (Wnd INTEGER PRIMARY KEY AUTOINCREMENT,Enable INTEGER NOT NULL,DaysOfWeek INTEGER NOT NULL, "
    "Begin INTEGER NOT NULL, End INTEGER NOT NULL, bDaysWeek INTEGER NOT NULL, bMon INTEGER NOT NULL, bTue INTEGER "
    "NOT NULL, bWedn INTEGER NOT NULL, bThur INTEGER NOT NULL, bFri INTEGER NOT NULL, bSat INTEGER NOT NULL, bSun "
    "INTEGER NOT NULL)";

LocalRecordFileInfo Entry(int dev, int channel, int start, int end, int type, const QByteArray& path, int wnd = 0)
{
    LocalRecordFileInfo e;
    e.DevID = dev;
    e.Channel = uint8_t(channel);
    e.StartTime = start;
    e.EndTime = end;
    e.Type = uint8_t(type);
    e.Wnd = wnd;
    // Derived from the start so that a row read back can be told apart by its size: start 100
    // gives 1100.
    e.FileSize = 1000 + start;
    e.Provider = 3;
    // strncpy fills the rest of the field with zeros after a shorter path. A path that uses up the
    // whole count leaves the last byte as the struct's own initialisation set it.
    std::strncpy(e.FilePath, path.constData(), sizeof e.FilePath - 1);
    // Filled in only so that query can show the address does not come back from the store.
    std::strncpy(e.Address, "10.0.0.1", sizeof e.Address - 1);
    return e;
}

bool Add(const LocalRecordFileInfo& e)
{
    return CStorageManager::GetInstance()->AddRecordFile(&e);
}

// Creates the parent folders first, because QFile does not make them. The file is closed when f
// goes out of scope, so it exists with its one byte by the time the caller passes the returned
// path on.
QString Touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("x");
    return path;
}

// Two digests taken around a series of calls show whether a single byte of the file changed in
// between.
QByteArray Digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Reads storage.db beside the store with a connection of its own.
struct Probe
{
    explicit Probe(const QString& folder)
        : db("storage")
    {
        // The empty schema list means the probe brings no tables of its own, so what it reads was
        // put there by the store.
        db.Open(folder, {});
    }
    QList<QVariantList> Rows(const QString& sql)
    {
        QList<QVariantList> rows;
        db.Run(sql, {}, [&](const QSqlQuery& q) {
            QVariantList row;
            // Thirteen is the width of Plan. ManualRecord has twelve columns, and QSqlQuery::value
            // gives an invalid QVariant for the one past the end, so the same loop serves both
            // tables.
            for (int i = 0; i < 13; ++i)
                row << q.value(i);
            rows << row;
        });
        return rows;
    }
    CSqliteStore db;
};

QStringList Paths(const QList<LocalRecordFileInfo>& list)
{
    QStringList paths;
    for (const auto& e : list)
        paths << QString::fromUtf8(e.FilePath);
    return paths;
}

// Everything the store gives back, as text: what a fresh process must see alike.
QByteArray Dump()
{
    CStorageManager* store = CStorageManager::GetInstance();
    QByteArray out;
    // Covers devices 1 and 2 on channel 0 only, so rows meant to show up in a dump have to use
    // those.
    for (int dev = 1; dev <= 2; ++dev) {
        QList<LocalRecordFileInfo> files;
        // Type 0 asks for all types. A row that starts below 0 is still found when its end reaches
        // into the span, as the one from -5 to 7 in freshProcessReadsTheSame does.
        store->QueryRecordFiles(dev, 0, 0, 0x7fffffff, files, 0);
        for (const auto& e : files)
            out += QStringLiteral("file %1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                       .arg(e.DevID)
                       .arg(e.Channel)
                       .arg(e.Wnd)
                       .arg(e.StartTime)
                       .arg(e.EndTime)
                       .arg(e.Type)
                       .arg(e.FileSize)
                       .arg(e.Provider)
                       .arg(QString::fromUtf8(e.FilePath))
                       .toUtf8();
    }
    // The store fills the plan through the pointer the callback returns. A std::map keeps its
    // elements in place while others are added, and it walks them by window number, which gives
    // both processes the same line order.
    std::map<int, LocalRecordPlan> plans;
    store->LoadAllPlans(nullptr, [&](int32_t w) {
        plans[w].window = w;
        return &plans[w];
    });
    // Raw bytes compare a plan's fields without naming them. That works because both dumps come
    // from the same program and so share one struct layout.
    for (const auto& [w, p] : plans)
        out += QByteArray::number(w) + " " + QByteArray(reinterpret_cast<const char*>(&p), sizeof p).toHex() + "\n";
    return out;
}

// Globals, because the callback is a plain function. init sets the count back to 0, and
// corruptFileIsKept clears the text before the open that should fail.
QByteArray g_failureText;
int g_failures = 0;
// Counts only the event with type 7 and code 0 and ignores the rest. The text arrives as a pointer
// inside an integer and is copied into the QByteArray at once, so the pointer is not needed after
// the return.
int RecordFailure(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t, intptr_t v4, intptr_t, intptr_t, void*)
{
    if (type == 7 && code == 0) {
        ++g_failures;
        g_failureText = reinterpret_cast<const char*>(v4);
    }
    return 0;
}
}  // namespace

// Qt Test runs the private slots in the order they are declared. init and cleanup run around each
// test and, for a test with a _data slot, around each of its rows, so query and corruptFileIsKept
// start from an empty store every time.
class TestCStorageManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void createsTablesExactly();
    void rowHoldsEntryFields();
    void query_data();
    void query();
    void textsAreBound();
    void badEntriesAreRefused();
    void manualRecordTimes();
    void oldestByDriveLetter();
    void recyclingDeletesOnlyInsideDrives();
    void plansRoundTrip();
    void planLoadHoldsTableLock();
    void corruptFileIsKept_data();
    void corruptFileIsKept();
    void reopenFollowsDataFolder();
    void concurrentWriters();
    void freshProcessReadsTheSame();

private:
    QString Folder() const { return m_home->path(); }
    // Reads the whole log on each call and answers false when it cannot be opened. Callers poll it
    // with QTRY_VERIFY, since a line may reach the file only after the call that caused it has
    // returned.
    bool LogHas(const QString& text) const
    {
        QFile f(CWriteLogThread::GetInstance()->FileName());
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8());
    }

    std::unique_ptr<QTemporaryDir> m_logHome;
    std::unique_ptr<QTemporaryDir> m_home;
};

void TestCStorageManager::initTestCase()
{
    // The error log of the run stays in a folder of its own.
    m_logHome = std::make_unique<QTemporaryDir>();
    qputenv("TORVIK_HOME", m_logHome->path().toUtf8());
    // Created here while TORVIK_HOME still names the log folder, because init points the variable
    // at another folder before each test.
    CWriteLogThread::GetInstance();
    CEventSink::SetCallback(RecordFailure, nullptr);
}

void TestCStorageManager::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    qputenv("TORVIK_HOME", m_home->path().toUtf8());
    g_failures = 0;
    // The folder is worked out from TORVIK_HOME, so the variable has to be changed before this
    // line. Without the reopen the singleton would go on using the previous test's database.
    QVERIFY(CStorageManager::GetInstance()->Reopen(torvik::ApplicationFolder()));
}

void TestCStorageManager::cleanup()
{
    m_home.reset();
}

void TestCStorageManager::createsTablesExactly()
{
    Probe probe(Folder());
    QStringList sql;
    // AUTOINCREMENT makes SQLite add a table of its own, so the names are filtered. Sorting by
    // name puts ManualRecord before Plan, as in the expected list.
    probe.db.Run("SELECT sql FROM sqlite_master WHERE type = 'table' AND name IN ('ManualRecord', 'Plan') ORDER BY name",
                 {}, [&](const QSqlQuery& q) { sql << q.value(0).toString(); });
    QCOMPARE(sql, (QStringList{kManualRecordSchema, kPlanSchema}));
}

void TestCStorageManager::rowHoldsEntryFields()
{
    // Thirty seconds before midnight, local time. The 60 second record ends on 10 March, so the
    // stored Date shows that it comes from the start: 2024 * 10000 + 3 * 100 + 9 = 20240309.
    const int start = int(QDateTime(QDate(2024, 3, 9), QTime(23, 59, 30)).toSecsSinceEpoch());
    // Window 300 does not fit in a byte: 300 - 256 leaves 44 in the row.
    QVERIFY(Add(Entry(7, 2, start, start + 60, 1, "D:/Records/1/a.h264", 300)));
    // This path has no drive letter, so its FileDriver column must be empty, while the first row
    // holds D without the colon.
    QVERIFY(Add(Entry(7, 2, start, start + 60, 1, "/mnt/rec/Records/1/b.h264")));

    const auto rows = Probe(Folder()).Rows("SELECT * FROM ManualRecord ORDER BY ID");
    QCOMPARE(rows.size(), 2);
    const QVariantList& r = rows[0];
    QCOMPARE(r[0].toInt(), 1);
    QCOMPARE(r[1].toInt(), 300 & 0xff);  // only the window's low byte is kept
    QCOMPARE(r[2].toInt(), 7);
    QCOMPARE(r[3].toInt(), 2);
    QCOMPARE(r[4].toInt(), 20240309);
    QCOMPARE(r[5].toInt(), start);
    QCOMPARE(r[6].toInt(), start + 60);
    QCOMPARE(r[7].toInt(), 1);
    QCOMPARE(r[8].toInt(), 1000 + start);
    QCOMPARE(r[9].toString(), QString("D"));
    QCOMPARE(r[10].toString(), QString("D:/Records/1/a.h264"));
    QCOMPARE(r[11].toInt(), 3);
    QCOMPARE(rows[1][9].toString(), QString());
}

void TestCStorageManager::query_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<QStringList>("expected");
    // Fixture (device 1, channel 0): a.dat type 1 [100,200] exists, b.dat type 2 [300,400]
    // missing, c.dat type 1 [500,600] missing, d.dat type 3 [150,250] exists.
    QTest::newRow("type 0: every type, missing type 2 kept")
        << 0 << qint64(0) << qint64(1000) << QStringList{"a.dat", "b.dat", "d.dat"};
    QTest::newRow("type 1 only") << 1 << qint64(0) << qint64(1000) << QStringList{"a.dat"};
    // c.dat matches by type and span here, so only its absence on disk can leave it out.
    QTest::newRow("missing file of type 1 skipped") << 1 << qint64(500) << qint64(600) << QStringList{};
    // Both ends of a record count as inside it: a.dat ends at 200, the very second the span
    // starts.
    QTest::newRow("span touches the end second") << 0 << qint64(200) << qint64(210) << QStringList{"a.dat", "d.dat"};
    // The span ends on the first second of a.dat, and d.dat starts only at 150.
    QTest::newRow("span touches the start second") << 0 << qint64(50) << qint64(100) << QStringList{"a.dat"};
    // Despite the row's name d.dat is expected. The span 201 to 299 misses a.dat, which ends at
    // 200, and b.dat, which starts at 300, but it meets d.dat's 150 to 250.
    QTest::newRow("no overlap") << 0 << qint64(201) << qint64(299) << QStringList{"d.dat"};
    // Cut to 32 bits the end 1 << 40 would become 0, which lies before the start, and nothing
    // would be found.
    QTest::newRow("far beyond 32 bits") << 0 << qint64(1) << (qint64(1) << 40) << QStringList{"a.dat", "b.dat", "d.dat"};
}

void TestCStorageManager::query()
{
    QFETCH(int, type);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(QStringList, expected);
    CStorageManager* store = CStorageManager::GetInstance();
    // Only a.dat and d.dat are created on disk. b.dat and c.dat get rows below but no file, which
    // is what separates type 2 from type 1.
    const QString a = Touch(Folder() + "/a.dat");
    const QString d = Touch(Folder() + "/d.dat");
    QVERIFY(Add(Entry(1, 0, 100, 200, 1, a.toUtf8())));
    QVERIFY(Add(Entry(1, 0, 300, 400, 2, (Folder() + "/b.dat").toUtf8())));
    QVERIFY(Add(Entry(1, 0, 500, 600, 1, (Folder() + "/c.dat").toUtf8())));
    QVERIFY(Add(Entry(1, 0, 150, 250, 3, d.toUtf8())));
    // This row and the next reuse the existing a.dat with a matching span and type, so only the
    // device or channel can keep them out of the result.
    QVERIFY(Add(Entry(2, 0, 100, 200, 1, a.toUtf8())));  // another device
    QVERIFY(Add(Entry(1, 1, 100, 200, 1, a.toUtf8())));  // another channel

    // Starts with a leftover entry to show that the query replaces the list instead of adding to
    // it; otherwise "stale" would appear among the names.
    QList<LocalRecordFileInfo> found{Entry(9, 9, 0, 0, 0, "stale")};
    const int n = store->QueryRecordFiles(1, 0, start, end, found, type);
    QStringList names;
    for (const QString& p : Paths(found))
        names << QFileInfo(p).fileName();
    QCOMPARE(names, expected);
    QCOMPARE(n, int(found.size()));
    // Data rows that find nothing, or find d.dat first, have no a.dat entry to look at. The size
    // 1100 is 1000 plus the start 100.
    if (!found.isEmpty() && names.first() == "a.dat") {
        const LocalRecordFileInfo& e = found.first();
        QCOMPARE(e.DevID, 1);
        QCOMPARE(int(e.Type), 1);
        QCOMPARE(e.FileSize, 1100);
        QCOMPARE(e.Provider, 3);
        QCOMPARE(int(e.Local), 0);
        QCOMPARE(e.Address[0], '\0');  // not stored
    }
}

void TestCStorageManager::textsAreBound()
{
    CStorageManager* store = CStorageManager::GetInstance();
    // Pasted into a statement, the quote in this name would end the string and the rest would run
    // as SQL. The file has to exist, since a type 1 row without its file is not reported.
    const QString path = Touch(Folder() + "/it's \"x\"'); DROP TABLE ManualRecord; --.dat");
    QVERIFY(Add(Entry(1, 0, 10, 20, 1, path.toUtf8())));
    QList<LocalRecordFileInfo> found;
    QCOMPARE(store->QueryRecordFiles(1, 0, 0, 100, found, 0), 1);
    QCOMPARE(QString::fromUtf8(found[0].FilePath), path);
    QVERIFY(store->DeleteRecordFileRow(path));
    QCOMPARE(store->QueryRecordFiles(1, 0, 0, 100, found, 0), 0);
}

void TestCStorageManager::badEntriesAreRefused()
{
    CStorageManager* store = CStorageManager::GetInstance();
    QVERIFY(!store->AddRecordFile(nullptr));
    QVERIFY(!store->AddPlan(nullptr));
    QVERIFY(!store->UpdatePlan(nullptr));

    // A path that is not UTF-8 would come back as another path: refused and logged.
    QVERIFY(!Add(Entry(1, 0, 10, 20, 2, "/rec/\xff\xfe.dat")));
    QTRY_VERIFY(LogHas("record file not stored, its path is not UTF-8"));

    // A path field without its terminator is read to the field's end only.
    LocalRecordFileInfo full = Entry(1, 0, 10, 20, 2, "");
    std::memset(full.FilePath, 'p', sizeof full.FilePath);
    QVERIFY(store->AddRecordFile(&full));
    QList<LocalRecordFileInfo> found;
    QCOMPARE(store->QueryRecordFiles(1, 0, 0, 100, found, 2), 1);
    // Reading the field as a C string works because the store ends it with a zero: 107 characters
    // come back from a field that went in without a terminator.
    QCOMPARE(QByteArray(found[0].FilePath), QByteArray(107, 'p'));
}

void TestCStorageManager::manualRecordTimes()
{
    CStorageManager* store = CStorageManager::GetInstance();
    QVERIFY(Add(Entry(4, 1, 1000, 1000, 1, "/x/zero.dat")));  // ends at its start: no match
    // This row and the next both start at 1000. The answer 1600 belongs to the one that was added
    // first and also ends first, not to the one ending at 1900.
    QVERIFY(Add(Entry(4, 1, 1000, 1600, 1, "/x/a.dat")));
    QVERIFY(Add(Entry(4, 1, 1000, 1900, 1, "/x/b.dat")));
    int64_t first = -1, last = -1;
    QVERIFY(store->GetManualRecordTimes(4, 1, 1000, &first, &last));
    QCOMPARE(first, int64_t(1000));
    QCOMPARE(last, int64_t(1600));
    // Set back to -1 so that the failing calls below can be seen to leave the output alone.
    first = last = -1;
    // 1001 lies inside both records, yet there is no match: the start has to be equal.
    QVERIFY(!store->GetManualRecordTimes(4, 1, 1001, &first, &last));
    QVERIFY(!store->GetManualRecordTimes(4, 2, 1000, &first, &last));
    QCOMPARE(first, int64_t(-1));
    // Both outputs are optional, so a caller can ask only whether a record exists.
    QVERIFY(store->GetManualRecordTimes(4, 1, 1000, nullptr, nullptr));
}

void TestCStorageManager::oldestByDriveLetter()
{
    CStorageManager* store = CStorageManager::GetInstance();
    // Interleaved drives: D and E rows must come out lowest id first, at most ten.
    const char* drives[] = {"D", "E", "F", ""};
    // Each drive gets six of the 24 rows: D has 0, 4, 8 and so on to 20, E has 1, 5 to 21, F has
    // 2, 6 to 22, and the rest have no letter. D and E together hold twelve, two more than one
    // listing returns.
    for (int i = 0; i < 24; ++i) {
        const QString letter = drives[i % 4];
        const QString path = letter.isEmpty() ? QString("rec/%1.dat").arg(i) : QString("%1:/rec/%2.dat").arg(letter).arg(i);
        QVERIFY(Add(Entry(1, 0, i, i + 1, 1, path.toUtf8())));
    }
    QList<LocalRecordFileInfo> oldest;
    QVERIFY(store->ListOldestRecordFiles(oldest, {"D:\\", "E:\\"}));
    QCOMPARE(Paths(oldest), (QStringList{"D:/rec/0.dat", "E:/rec/1.dat", "D:/rec/4.dat", "E:/rec/5.dat",
                                         "D:/rec/8.dat", "E:/rec/9.dat", "D:/rec/12.dat", "E:/rec/13.dat",
                                         "D:/rec/16.dat", "E:/rec/17.dat"}));

    // No drive set: every row, the paths without a drive letter included.
    QVERIFY(store->ListOldestRecordFiles(oldest, {}));
    // Ten and not twenty, because the list is replaced on each call. Index 3 is the row added with
    // i = 3, the first one without a letter.
    QCOMPARE(oldest.size(), 10);
    QCOMPARE(QString::fromUtf8(oldest[3].FilePath), QString("rec/3.dat"));

    // A path without a drive letter is never recycled while letter drives are set.
    QVERIFY(store->ListOldestRecordFiles(oldest, {"F:\\"}));
    QCOMPARE(oldest.size(), 6);
    for (const QString& p : Paths(oldest))
        QVERIFY(p.startsWith("F:"));

    // Files that do not exist lose their rows; the next ten follow.
    QCOMPARE(store->DeleteOldestRecordFiles({"D:\\", "E:\\"}), 10);
    // Ten of the twelve rows on D and E are gone, which leaves numbers 20 and 21.
    QVERIFY(store->ListOldestRecordFiles(oldest, {"D:\\", "E:\\"}));
    QCOMPARE(Paths(oldest), (QStringList{"D:/rec/20.dat", "E:/rec/21.dat"}));
}

void TestCStorageManager::recyclingDeletesOnlyInsideDrives()
{
    CStorageManager* store = CStorageManager::GetInstance();
    const QString drive = Folder() + "/disk1";
    const QString inside1 = Touch(drive + "/Records/1/a.dat");
    const QString inside2 = Touch(drive + "/Records/2/b.dat");
    // From disk1/Records the two steps up lead to the home folder, so this is the victim.dat
    // created below, although the text begins with the drive's path.
    const QString escaping = drive + "/Records/../../victim.dat";  // lies outside the drive
    Touch(Folder() + "/victim.dat");
    const QString other = Touch(Folder() + "/disk2/Records/c.dat");  // another drive, not recycled
    const QString missing = drive + "/Records/gone.dat";
    for (const QString& p : {inside1, escaping, other, missing, inside2})
        QVERIFY(Add(Entry(1, 0, 1, 2, 1, p.toUtf8())));

    const QList<QByteArray> drives{drive.toUtf8()};
    QList<LocalRecordFileInfo> oldest;
    QVERIFY(store->ListOldestRecordFiles(oldest, drives));
    // Rows are picked by the text of their path, so the escaping one is listed along with the
    // others. Only the row on disk2 is left out.
    QCOMPARE(Paths(oldest), (QStringList{inside1, escaping, missing, inside2}));

    // The three are both inside files and the missing one, which loses just its row. The escaping
    // path is refused once it is resolved, and neither its file nor its row is touched.
    QCOMPARE(store->DeleteOldestRecordFiles(drives), 3);
    QVERIFY(!QFile::exists(inside1));
    QVERIFY(!QFile::exists(inside2));
    QVERIFY(QFile::exists(Folder() + "/victim.dat"));
    QVERIFY(QFile::exists(other));
    QTRY_VERIFY(LogHas("record file outside the record drives not deleted"));
    QVERIFY(store->ListOldestRecordFiles(oldest, drives));
    QCOMPARE(Paths(oldest), QStringList{escaping});  // kept with its file

    // Without any drive nothing that exists is deleted.
    QCOMPARE(store->DeleteOldestRecordFiles({}), 0);
    QVERIFY(QFile::exists(other));
}

void TestCStorageManager::plansRoundTrip()
{
    CStorageManager* store = CStorageManager::GetInstance();
    LocalRecordPlan p;
    p.window = 5;
    p.enable = 1;
    // Set away from the default of 1, so that the value loaded later is known to come from the
    // row.
    p.DaysOfWeek = 0;
    p.start = 3600;
    p.end = 7200;
    p.bSat = 1;
    QVERIFY(store->AddPlan(&p));
    QVERIFY(!store->AddPlan(&p));  // one row per window
    LocalRecordPlan q = p;
    q.window = 9;
    q.enable = 7;  // stored as a flag
    q.bDaysWeek = 1;
    q.bSat = 0;
    QVERIFY(store->AddPlan(&q));
    // The update comes after window 9 has been added, so a statement that forgot its window
    // condition would show up in that row too.
    p.end = 7300;
    p.bMon = 1;
    QVERIFY(store->UpdatePlan(&p));

    const auto rows = Probe(Folder()).Rows("SELECT * FROM Plan ORDER BY Wnd");
    QCOMPARE(rows.size(), 2);
    // In column order: window 5, enabled, DaysOfWeek 0, 3600 to 7300, bDaysWeek 0, then Monday and
    // Saturday set.
    QCOMPARE(rows[0], (QVariantList{5, 1, 0, 3600, 7300, 0, 1, 0, 0, 0, 0, 1, 0}));
    QCOMPARE(rows[1][1].toInt(), 1);

    // The table already holds a plan for window 9 (its window stays); window 5 is new.
    std::map<int, LocalRecordPlan> table;
    table[9].window = 9;
    table[9].start = 1;
    // The callback is given a window number and returns the slot to fill. The 1 put into window
    // 9's start beforehand must be overwritten by the stored 3600.
    QVERIFY(store->LoadAllPlans(nullptr, [&](int32_t w) {
        table[w].window = w;
        return &table[w];
    }));
    QCOMPARE(table.size(), size_t(2));
    const LocalRecordPlan& loaded = table[5];
    QCOMPARE(loaded.window, 5);
    QCOMPARE(int(loaded.enable), 1);
    QCOMPARE(int(loaded.DaysOfWeek), 0);  // the row's own value, not the default 1
    QCOMPARE(loaded.start, 3600);
    QCOMPARE(loaded.end, 7300);
    QCOMPARE(int(loaded.bMon), 1);
    QCOMPARE(int(loaded.bSat), 1);
    QCOMPARE(int(loaded.bSun), 0);
    QCOMPARE(table[9].start, 3600);
    QCOMPARE(int(table[9].bDaysWeek), 1);

    // Updating a window without a row creates none.
    LocalRecordPlan none;
    none.window = 77;
    // An update that matches no row still counts as a success, so the row count below is what
    // shows that nothing was added.
    QVERIFY(store->UpdatePlan(&none));
    QCOMPARE(Probe(Folder()).Rows("SELECT * FROM Plan").size(), 2);
}

void TestCStorageManager::planLoadHoldsTableLock()
{
    CStorageManager* store = CStorageManager::GetInstance();
    LocalRecordPlan p;
    p.window = 1;
    QVERIFY(store->AddPlan(&p));
    QMutex tableLock;
    bool heldWhileApplying = false;
    LocalRecordPlan slot;
    QVERIFY(store->LoadAllPlans(&tableLock, [&](int32_t) {
        // QMutex is not recursive, so tryLock fails even on the thread that already holds it. That
        // lets the callback find out whether LoadAllPlans has taken the lock it was given.
        heldWhileApplying = !tableLock.tryLock();
        if (!heldWhileApplying)
            tableLock.unlock();
        return &slot;
    }));
    QVERIFY(heldWhileApplying);
    QVERIFY(tableLock.tryLock());  // released at the end
    tableLock.unlock();
}

void TestCStorageManager::corruptFileIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    QByteArray noise(8192, 0);
    // Unsigned arithmetic wraps around, so each run produces the same bytes. The first is 0, where
    // a SQLite file starts with the letter S.
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    QTest::newRow("random bytes") << noise;

    // A real storage.db with many rows, cut inside its first page and after it.
    QTemporaryDir dir;
    QByteArray whole;
    {
        CSqliteStore db("storage");
        QVERIFY(db.Open(dir.path(), {kManualRecordSchema, kPlanSchema}));
        // One transaction spares a commit for each of the 300 rows, which are there to make the
        // file span several pages.
        db.Transaction([&] {
            for (int i = 0; i < 300; ++i)
                db.Run("INSERT INTO ManualRecord (Wnd,DevID,Channel,Date,StartTime,EndTime,Type,FileSize,FileDriver,"
                       "FilePath,Provider) VALUES (0,1,0,0,?,?,2,0,'',?,0)",
                       {i, i + 1, QString("/r/%1").arg(i)});
            return true;
        });
    }
    QFile f(dir.filePath("storage.db"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    whole = f.readAll();
    QVERIFY(whole.size() > 8192);
    // A SQLite header is 100 bytes long, so 60 bytes stop inside it.
    QTest::newRow("cut in the header") << whole.left(60);
    QTest::newRow("cut in the first page") << whole.left(2000);
    QTest::newRow("cut after the first page") << whole.left(whole.size() / 3);
}

void TestCStorageManager::corruptFileIsKept()
{
    QFETCH(QByteArray, content);
    CStorageManager* store = CStorageManager::GetInstance();
    LocalRecordPlan p;
    // Stored in the good database first. The single Plan row counted at the end shows that the
    // failed open elsewhere did not disturb it.
    p.window = 3;
    QVERIFY(store->AddPlan(&p));
    QTemporaryDir other;
    const QString file = other.filePath("storage.db");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    const QByteArray before = Digest(file);
    qputenv("TORVIK_HOME", other.path().toUtf8());
    g_failureText.clear();
    QVERIFY(!store->Reopen(torvik::ApplicationFolder()));
    // Exactly one event for one failed open; init set the count to 0.
    QCOMPARE(g_failures, 1);
    QVERIFY(!g_failureText.isEmpty());
    QTRY_VERIFY(LogHas("database storage open failed, last error = "));

    // After the failed open the store must refuse calls and not fall back to the database it had
    // before, where this entry would be accepted.
    QVERIFY(!Add(Entry(1, 0, 1, 2, 2, "/r/x")));
    QVERIFY(!store->AddPlan(&p));
    // Even a query that cannot run has to empty the list, or the caller would take the stale entry
    // for a result.
    QList<LocalRecordFileInfo> found{Entry(1, 0, 1, 2, 2, "stale")};
    QCOMPARE(store->QueryRecordFiles(1, 0, 0, 1000, found, 0), 0);
    QVERIFY(found.isEmpty());
    QVERIFY(!store->ListOldestRecordFiles(found, {}));
    QCOMPARE(store->DeleteOldestRecordFiles({}), 0);
    LocalRecordPlan untouched;
    untouched.start = 42;
    QVERIFY(!store->LoadAllPlans(nullptr, [&](int32_t) { return &untouched; }));
    QCOMPARE(untouched.start, 42);
    QCOMPARE(Digest(file), before);

    // The account's own file is still whole.
    qputenv("TORVIK_HOME", m_home->path().toUtf8());
    QVERIFY(store->Reopen(torvik::ApplicationFolder()));
    QCOMPARE(Probe(Folder()).Rows("SELECT * FROM Plan").size(), 1);
}

void TestCStorageManager::reopenFollowsDataFolder()
{
    CStorageManager* store = CStorageManager::GetInstance();
    // Type 2 again, so that a path without a file still shows up in the queries below.
    QVERIFY(Add(Entry(1, 0, 1, 2, 2, "/a")));
    QVERIFY(store->Reopen(torvik::UserDataFolder("alice", 0)));
    QVERIFY(QFile::exists(Folder() + "/data/users/alice/storage.db"));
    QList<LocalRecordFileInfo> found;
    // The row /a belongs to the other folder's database, so alice starts with none. After the way
    // back only /a is found and /b stays with alice.
    QCOMPARE(store->QueryRecordFiles(1, 0, 0, 10, found, 0), 0);
    QVERIFY(Add(Entry(1, 0, 1, 2, 2, "/b")));
    QVERIFY(store->Reopen(torvik::ApplicationFolder()));
    QCOMPARE(store->QueryRecordFiles(1, 0, 0, 10, found, 0), 1);
    QCOMPARE(QByteArray(found[0].FilePath), QByteArray("/a"));
}

void TestCStorageManager::concurrentWriters()
{
    CStorageManager* store = CStorageManager::GetInstance();
    std::vector<std::thread> threads;
    // A QVERIFY inside the lambda would return only from the lambda, so the threads count their
    // failures and the test compares the sum after the join.
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Each thread has its own channel and window, so its counts stay exact while all
                // four share the store. The paths are unique as well: thread 2 in round 5 writes
                // /r/205.
                if (!Add(Entry(1, t, i, i + 1, 2, QByteArray("/r/") + QByteArray::number(t * 100 + i))))
                    ++failures;
                QList<LocalRecordFileInfo> found;
                store->QueryRecordFiles(1, t, 0, 100, found, 0);
                // After round i the channel holds i + 1 rows, all within the span 0 to 100, so a
                // lost or doubled insert shows at once.
                if (found.size() != i + 1)
                    ++failures;
                LocalRecordPlan p;
                p.window = t;
                p.start = i;
                // Round 0 creates the window's row and the later rounds update it, since a second
                // AddPlan would fail.
                if (i == 0 ? !store->AddPlan(&p) : !store->UpdatePlan(&p))
                    ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QCOMPARE(failures.load(), 0);
    QList<LocalRecordFileInfo> all;
    for (int t = 0; t < 4; ++t)
        QCOMPARE(store->QueryRecordFiles(1, t, 0, 100, all, 2), 25);
}

void TestCStorageManager::freshProcessReadsTheSame()
{
    CStorageManager* store = CStorageManager::GetInstance();
    const QString kept = Touch(Folder() + "/kept 'q'.dat");
    QVERIFY(Add(Entry(1, 0, 100, 200, 1, kept.toUtf8(), 17)));
    QVERIFY(Add(Entry(1, 0, 300, 400, 2, "/missing/but/type2", 3)));
    // Starts before 0 to show that a negative time survives storage. Dump still finds it because
    // it ends at 7.
    QVERIFY(Add(Entry(2, 0, -5, 7, 2, "/neg")));
    LocalRecordPlan p;
    p.window = 12;
    p.enable = 1;
    p.start = 60;
    p.end = 120;
    p.bWedn = 1;
    QVERIFY(store->AddPlan(&p));
    const QByteArray here = Dump();
    // Three files and one plan make four lines. The check keeps two empty dumps from passing as
    // equal.
    QVERIFY(here.count('\n') == 4);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child learns the folder only from its environment, so it opens the same database without
    // a path on its command line.
    env.insert("TORVIK_HOME", Folder());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--dump"});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    // The child's standard output must hold nothing but the dump, as the comparison is byte for
    // byte.
    QCOMPARE(child.readAllStandardOutput(), here);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The child calls no Reopen, so its GetInstance has to open the store from TORVIK_HOME by
    // itself. No test object is made in this mode.
    if (argc == 2 && QByteArray(argv[1]) == "--dump") {
        const QByteArray dump = Dump();
        fwrite(dump.constData(), 1, size_t(dump.size()), stdout);
        return 0;
    }
    TestCStorageManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cstoragemanager.moc"
