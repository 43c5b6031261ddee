/*
 * Drives CTourInfoManager through its singleton and checks the outcome in two places: the tours it
 * holds in memory and the rows of tour.db, read over a separate connection. A tour is one Projects
 * row with 64 ProjectVideo rows, so several tests ask whether both tables and the held list change
 * together. init makes a new home, reopens the store there and loads the tours, in that order.
 * GetFirstTourProject starts a walk whose position the store keeps for GetNextTourProject. Run
 * with the dump argument, the program prints the held tours, so that a test can compare them with
 * a fresh process.
 */
#include <QSqlQuery>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <thread>

#include "csqlitestore.h"
#include "ctourinfomanager.h"
#include "userviewtourtestkit.h"

using namespace uvtest;

namespace {

const char kDumpArgument[] = "--dump-tours";

CTourInfoManager* Store()
{
    return CTourInfoManager::GetInstance();
}

TourProjectInfo Tour(const QByteArray& name, int32_t stayTime = 10, int32_t windowMode = 4,
                     std::initializer_list<int> valid = {0})
{
    // Zeroed first, because whole records are compared as hex and unset windows must not hold
    // chance bytes.
    TourProjectInfo t{};
    SetText(t.Name, sizeof t.Name, name);
    t.StayTime = stayTime;
    t.WindowMode = windowMode;
    // The values follow from the window number, so a mix-up of windows shows: window 5 gets device
    // 205. The numbers must stay within 0 to 63.
    for (int i : valid) {
        t.Windows[i].Valid = 1;
        t.Windows[i].DeviceID = 200 + i;
        t.Windows[i].Channel = i;
        t.Windows[i].Stream = 1;
    }
    return t;
}

// Turns each record into text during the walk, so the result stays comparable after the store
// changes. The walk uses the store's single position and therefore restarts any walk in progress.
QList<QByteArray> HeldRecords()
{
    QList<QByteArray> lines;
    for (TourProjectInfo* t = Store()->GetFirstTourProject(); t; t = Store()->GetNextTourProject())
        lines << Hex(*t);
    return lines;
}

QList<int32_t> HeldIndexes()
{
    QList<int32_t> indexes;
    for (TourProjectInfo* t = Store()->GetFirstTourProject(); t; t = Store()->GetNextTourProject())
        indexes << t->TourIndex;
    return indexes;
}

struct FileView
{
    CSqliteStore db{QStringLiteral("tour")};
    // The QVERIFY returns only from this constructor: a failed open marks the test as failed, but
    // the test body goes on.
    explicit FileView(const QString& folder) { QVERIFY(db.Open(folder, {})); }
    // Returns the first column of the last row, or -1 when no row comes back. A 0 is therefore a
    // real value from the file.
    int Value(const QString& sql, const QVariantList& values = {})
    {
        int n = -1;
        db.Run(sql, values, [&](const QSqlQuery& q) { n = q.value(0).toInt(); });
        return n;
    }
};

int DumpTours()
{
    // The fresh process loads explicitly, then prints one hex line for each tour in walk order,
    // the same form HeldRecords gives the parent.
    Store()->LoadAllTourProjects();
    for (const QByteArray& line : HeldRecords())
        std::printf("%s\n", line.constData());
    return 0;
}

}  // namespace

class TestCTourInfoManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void appendGivesTheNextIndex();
    void roundTripInAFreshProcess();
    void editReplacesRowsAndRecord();
    void failedWritesChangeNothing();
    void nullAndBadInput();
    void corruptFileIsKept_data();
    void corruptFileIsKept();
    void walkWhileAnotherThreadWrites();

private:
    std::unique_ptr<CCaseHome> m_home;
};

void TestCTourInfoManager::initTestCase()
{
    Callbacks::Install();
}

void TestCTourInfoManager::init()
{
    // The home has to exist before the folder is asked for in the next line. FilePath is compared
    // afterwards to make sure the singleton really moved there.
    m_home = std::make_unique<CCaseHome>();
    Store()->Reopen(torvik::ApplicationFolder());
    QVERIFY(Store()->LoadAllTourProjects());
    QCOMPARE(Store()->FilePath(), m_home->FilePath("tour.db"));
    // Throws away the events of the setup, so that a test sees only those it causes itself.
    Callbacks::Take();
}

void TestCTourInfoManager::cleanup()
{
    m_home.reset();
}

void TestCTourInfoManager::appendGivesTheNextIndex()
{
    QCOMPARE(Store()->GetTourProjectsCount(), 0);
    for (int32_t expected = 1; expected <= 3; ++expected) {
        TourProjectInfo t = Tour("step");
        t.TourIndex = 99;  // replaced
        QCOMPARE(Store()->AppendTourProject(&t), 1);
        QCOMPARE(t.TourIndex, expected);
    }
    // Leaves a gap that is not filled again: with 1 and 3 held, the next tour gets 4.
    QCOMPARE(Store()->RemoveTourProject(2), 1);
    QCOMPARE(HeldIndexes(), (QList<int32_t>{1, 3}));
    TourProjectInfo t = Tour("fourth");
    QCOMPARE(Store()->AppendTourProject(&t), 1);
    QCOMPARE(t.TourIndex, 4);
    QCOMPARE(Store()->GetTourProjectsCount(), 3);
    QCOMPARE(Store()->RemoveTourProject(42), 1);  // nothing held: the deletes still ran

    FileView file(m_home->Path());
    QCOMPARE(file.Value("SELECT COUNT(*) FROM ProjectVideo WHERE ProjectIndex=2"), 0);
    // Only one window of the tour is valid, yet all 64 get a row. The removed tour 2 has none
    // left.
    QCOMPARE(file.Value("SELECT COUNT(*) FROM ProjectVideo WHERE ProjectIndex=4"), 64);
    QCOMPARE(file.Value("SELECT COUNT(*) FROM Projects"), 3);
}

void TestCTourInfoManager::roundTripInAFreshProcess()
{
    QList<TourProjectInfo> tours;
    tours << Tour("no stay", 0, 1, {0});
    // The name fills all 64 bytes without a terminator, which is why it is read back below by
    // length and not as a C string.
    tours << Tour(QByteArray(64, 'N'), 5, 64, {0, 31, 63});
    tours << Tour("'; DELETE FROM ProjectVideo; --", 3600, 9, {4});
    tours << Tour("\xe5\xb7\xa1\xe8\x88\xaa", 7, 16, {2, 3});
    // Stored as a flag, so 0xff becomes 1. The padding byte set next has no column, so the held
    // record must drop it too or it would differ from what a fresh process loads.
    tours[0].Windows[0].Valid = 0xff;
    tours[0].Windows[1].Padding[0] = 1;
    for (TourProjectInfo& t : tours)
        QCOMPARE(Store()->AppendTourProject(&t), 1);
    TourProjectInfo edited = Tour("edited", 12, 4, {1});
    QCOMPARE(Store()->EditTourProject(3, &edited), 1);

    TourProjectInfo* noStay = Store()->GetTourProject(1);
    QCOMPARE(noStay->StayTime, 0);
    QCOMPARE(noStay->Windows[0].Valid, uint8_t(1));
    QCOMPARE(QByteArray(Store()->GetTourProject(2)->Name, 64), QByteArray(64, 'N'));
    QCOMPARE(Store()->GetTourProject(2)->WindowMode, 64);

    const QList<QByteArray> held = HeldRecords();
    QCOMPARE(held.size(), 4);
    QCOMPARE(ReadBackInFreshProcess(m_home->Path(), kDumpArgument), held);
    // A reload replaces the held list; adding to it would give eight records instead of four.
    QVERIFY(Store()->LoadAllTourProjects());
    QCOMPARE(HeldRecords(), held);
}

void TestCTourInfoManager::editReplacesRowsAndRecord()
{
    TourProjectInfo t = Tour("before", 10, 4, {0, 1});
    QCOMPARE(Store()->AppendTourProject(&t), 1);
    // Windows 0 and 1 were valid before and only 5 is now. The checks below show that the record
    // is replaced as a whole and not merged.
    TourProjectInfo e = Tour("after", 20, 9, {5});
    e.TourIndex = 7;  // the index edited is the argument's
    QCOMPARE(Store()->EditTourProject(1, &e), 1);
    TourProjectInfo* held = Store()->GetTourProject(1);
    QCOMPARE(held->TourIndex, 1);
    QCOMPARE(Text(held->Name, 64), QByteArray("after"));
    QCOMPARE(held->StayTime, 20);
    QCOMPARE(held->Windows[0].Valid, uint8_t(0));
    QCOMPARE(held->Windows[5].DeviceID, 205);
    QVERIFY(!Store()->GetTourProject(7));

    // An index that is not held: its rows change, the result says 0.
    {
        // Written behind the store's back, so the file has tour 50 while the held list does not.
        FileView file(m_home->Path());
        QVERIFY(file.db.Run("INSERT INTO Projects (TourIndex,Name,StayTime,WindowMode,isValid) VALUES (?,?,?,?,1)",
                            {50, "outside", 1, 1}));
        // Editing updates window rows and does not insert them, so all 64 have to be there
        // beforehand.
        for (int i = 0; i < 64; ++i)
            QVERIFY(file.db.Run("INSERT INTO ProjectVideo (ProjectIndex,WndNo,DeviceID,Channel,Stream,isValid) "
                                "VALUES (?,?,?,?,?,?)",
                                {50, i, 0, 0, 0, 0}));
    }
    TourProjectInfo outside = Tour("outside edited", 30, 16, {2});
    QCOMPARE(Store()->EditTourProject(50, &outside), 0);
    QVERIFY(!Store()->GetTourProject(50));
    FileView file(m_home->Path());
    QCOMPARE(file.Value("SELECT StayTime FROM Projects WHERE TourIndex=50"), 30);
    QCOMPARE(file.Value("SELECT DeviceID FROM ProjectVideo WHERE ProjectIndex=50 AND WndNo=2"), 202);
    // Only the reload brings tour 50 into the held list, with the edited name.
    QVERIFY(Store()->LoadAllTourProjects());
    QCOMPARE(Text(Store()->GetTourProject(50)->Name, 64), QByteArray("outside edited"));
}

void TestCTourInfoManager::failedWritesChangeNothing()
{
    TourProjectInfo t = Tour("kept", 10, 4, {0});
    QCOMPARE(Store()->AppendTourProject(&t), 1);
    const QList<QByteArray> before = HeldRecords();
    {
        FileView file(m_home->Path());
        // The triggers stop writes to Projects alone. Those to ProjectVideo still succeed, so an
        // edit fails halfway and has to be rolled back.
        QVERIFY(file.db.Run("CREATE TRIGGER noedit BEFORE UPDATE ON Projects BEGIN SELECT RAISE(ABORT, 'no'); END"));
        QVERIFY(file.db.Run("CREATE TRIGGER noadd BEFORE INSERT ON Projects BEGIN SELECT RAISE(ABORT, 'no'); END"));
    }
    // The window rows are updated first; the failed project row takes them back.
    TourProjectInfo e = Tour("changed", 99, 1, {7});
    QCOMPARE(Store()->EditTourProject(1, &e), 0);
    TourProjectInfo a = Tour("added", 1, 1, {0, 1, 2});
    QCOMPARE(Store()->AppendTourProject(&a), 0);
    QCOMPARE(HeldRecords(), before);

    FileView file(m_home->Path());
    // A leaked edit would have left 207 here. The total of 64 below also shows that the failed
    // append added no window rows.
    QCOMPARE(file.Value("SELECT DeviceID FROM ProjectVideo WHERE ProjectIndex=1 AND WndNo=7"), 0);
    QCOMPARE(file.Value("SELECT DeviceID FROM ProjectVideo WHERE ProjectIndex=1 AND WndNo=0"), 200);
    QCOMPARE(file.Value("SELECT COUNT(*) FROM ProjectVideo"), 64);
    QVERIFY(Store()->LoadAllTourProjects());
    QCOMPARE(HeldRecords(), before);
}

void TestCTourInfoManager::nullAndBadInput()
{
    QCOMPARE(Store()->AppendTourProject(nullptr), 0);
    QCOMPARE(Store()->EditTourProject(1, nullptr), 0);
    TourProjectInfo bad = Tour("\xff\xfe");
    QCOMPARE(Store()->AppendTourProject(&bad), 0);
    TourProjectInfo t = Tour("fine");
    QCOMPARE(Store()->AppendTourProject(&t), 1);
    QCOMPARE(Store()->EditTourProject(1, &bad), 0);
    QCOMPARE(Text(Store()->GetTourProject(1)->Name, 64), QByteArray("fine"));
    // With an output argument the call copies the record and returns whether it did; a null output
    // gives false.
    QVERIFY(!Store()->GetTourProject(1, nullptr));
    QVERIFY(!Store()->GetNextTourProject(&t));  // no walk started
    QVERIFY(Store()->GetFirstTourProject(&t));
    QCOMPARE(Text(t.Name, 64), QByteArray("fine"));
    // Only one tour is held, so the walk ends after the first.
    QVERIFY(!Store()->GetNextTourProject(&t));
}

void TestCTourInfoManager::corruptFileIsKept_data()
{
    AddCorruptFileRows();
}

void TestCTourInfoManager::corruptFileIsKept()
{
    QFETCH(QByteArray, content);
    m_home->WriteFile("tour.db", content);
    const QByteArray before = m_home->Digest("tour.db");
    QVERIFY(!Store()->Reopen(torvik::ApplicationFolder()));
    const QList<QByteArray> failures = Callbacks::OpenFailures(Callbacks::Take());
    QCOMPARE(failures.size(), 1);
    QVERIFY(!failures[0].isEmpty());
    // The failed reopen must also empty the held list, or tours from the earlier database would
    // still be offered.
    QVERIFY(!Store()->LoadAllTourProjects());
    QCOMPARE(Store()->GetTourProjectsCount(), 0);
    TourProjectInfo t = Tour("new");
    QCOMPARE(Store()->AppendTourProject(&t), 0);
    QCOMPARE(Store()->EditTourProject(1, &t), 0);
    QCOMPARE(Store()->RemoveTourProject(1), 0);
    QCOMPARE(m_home->Digest("tour.db"), before);
    QVERIFY(m_home->ErrorLog().contains("tour.db: cannot open"));
}

void TestCTourInfoManager::walkWhileAnotherThreadWrites()
{
    for (int i = 0; i < 4; ++i) {
        TourProjectInfo t = Tour("seed");
        QCOMPARE(Store()->AppendTourProject(&t), 1);
    }
    std::atomic<bool> done{false};
    std::atomic<int> errors{0};
    std::thread writer([&] {
        for (int i = 0; i < 150; ++i) {
            TourProjectInfo t = Tour("w" + QByteArray::number(i), i, 4, {i % 64});
            if (Store()->AppendTourProject(&t) != 1)
                ++errors;
            // Uses the index that the append wrote into t, so the edit hits the tour just added.
            TourProjectInfo e = Tour("e" + QByteArray::number(i), i + 1);
            if (Store()->EditTourProject(t.TourIndex, &e) != 1)
                ++errors;
            // Removes the tour before the newest, so the highest index stays and numbering goes on
            // from it. Round 0 appends 5 and removes 4, round 3 appends 8 and removes 7.
            if (i % 3 == 0 && Store()->RemoveTourProject(t.TourIndex - 1) != 1)
                ++errors;
            if (i % 50 == 0 && !Store()->LoadAllTourProjects())
                ++errors;
        }
        done = true;
    });
    // The tour thread's way: walk, copy, start again at the end.
    int passes = 0;
    // The second condition guarantees one pass even if the writer finishes before the first walk
    // begins.
    while (!done.load() || passes == 0) {
        TourProjectInfo t{};
        int32_t last = 0;
        // Uses the copying form, because a pointer into the held list could outlive its record
        // while the writer edits, removes or reloads.
        for (bool more = Store()->GetFirstTourProject(&t); more; more = Store()->GetNextTourProject(&t)) {
            // Indexes start at 1 and must rise within a pass. A repeat or a step back means the
            // walk lost its place during a change.
            if (t.TourIndex <= last)
                ++errors;
            last = t.TourIndex;
        }
        ++passes;
    }
    writer.join();
    QCOMPARE(errors.load(), 0);
    // Four seeds plus 150 appends less 50 removals leave 104 tours, and the count has to agree
    // with a full walk.
    QCOMPARE(Store()->GetTourProjectsCount(), HeldIndexes().size());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Checked before the test object exists, so the child only prints and its output stays free of
    // test messages.
    if (argc == 2 && qstrcmp(argv[1], kDumpArgument) == 0)
        return DumpTours();
    TestCTourInfoManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ctourinfomanager.moc"
