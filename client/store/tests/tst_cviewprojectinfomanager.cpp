/*
 * Exercises the view-project store against a real SQLite file, view.db, in a temporary application
 * folder made anew for each case. The store is one object for the whole process, so init points it
 * at the new folder with Reopen and reloads it before a case runs. Cases compare up to three
 * pictures of the same data: the records held in memory, the rows seen through a second SQLite
 * connection, and the records that a second run of this program prints. That second run enters
 * through main with the dump argument and returns before any test starts.
 */
#include <QSqlQuery>
#include <QTest>

#include <cstdio>

#include "csqlitestore.h"
#include "cviewprojectinfomanager.h"
#include "userviewtourtestkit.h"

using namespace uvtest;

namespace {

// Passed to the child by roundTripInAFreshProcess and compared in main, so both sides must use
// this one constant.
const char kDumpArgument[] = "--dump-views";

CViewProjectInfoManager* Store()
{
    return CViewProjectInfoManager::GetInstance();
}

// Each index in valid gets its own DeviceID, so a test can tell which window it reads back: index
// 2 gives DeviceID 102, Channel 2 and Stream 0. Indexes are not checked and must lie within
// Windows. ProjectID stays 0 until CreateViewProject fills it in.
Kalvo_ProjectInfo Project(const QByteArray& name, int32_t windowMode = 16, std::initializer_list<int> valid = {0})
{
    Kalvo_ProjectInfo p{};
    SetText(p.Name, sizeof p.Name, name);
    p.WindowMode = windowMode;
    for (int i : valid) {
        p.Windows[i].Valid = 1;
        p.Windows[i].DeviceID = 100 + i;
        p.Windows[i].Channel = i % 4;
        p.Windows[i].Stream = i % 2;
    }
    return p;
}

// Hex of the whole record puts one record on one line of text and makes a comparison cover every
// byte, padding included. The walk's position is kept by the store, not by the caller, so two
// walks cannot be nested.
QList<QByteArray> HeldRecords()
{
    QList<QByteArray> lines;
    for (Kalvo_ProjectInfo* p = Store()->GetFirstViewProject(); p; p = Store()->GetNextViewProject())
        lines << Hex(*p);
    return lines;
}

// A connection of the test's own to the store's file.
struct FileView
{
    CSqliteStore db{QStringLiteral("view")};
    // QVERIFY needs a function without a return value, which a constructor is. On failure it marks
    // the case as failed and leaves the constructor only.
    explicit FileView(const QString& folder) { QVERIFY(db.Open(folder, {})); }
    int Count(const QString& sql, const QVariantList& values = {})
    {
        // Stays -1 when the query delivers no row, which keeps a failed query apart from a count
        // of 0. Column 0 may be any integer, so the helper also reads a single DeviceID.
        int n = -1;
        db.Run(sql, values, [&](const QSqlQuery& q) { n = q.value(0).toInt(); });
        return n;
    }
};

// Child side of ReadBackInFreshProcess, which has set TORVIK_HOME to the parent's folder. Both
// processes format records with HeldRecords, so their lines can be compared directly.
int DumpViews()
{
    Store()->LoadAllViewProjects();
    for (const QByteArray& line : HeldRecords())
        std::printf("%s\n", line.constData());
    // Any other exit code makes the parent drop the output and see a single failure line instead.
    return 0;
}

}  // namespace

// Qt Test finds the private slots by name: init and cleanup run around each case and each data
// row, and corruptFileIsKept_data supplies the rows for corruptFileIsKept.
class TestCViewProjectInfoManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void idsFollowTheLargestHeld();
    void everyProjectHas64WindowRows();
    void roundTripInAFreshProcess();
    void findAndNullInput();
    void removeAnnouncesTheHeldRecord();
    void loadSkipsWindowsOutOfRange();
    void failedCreateLeavesNothing();
    void corruptFileIsKept_data();
    void corruptFileIsKept();

private:
    std::unique_ptr<CCaseHome> m_home;
};

void TestCViewProjectInfoManager::initTestCase()
{
    Callbacks::Install();
}

void TestCViewProjectInfoManager::init()
{
    // Must come before Reopen: the constructor sets TORVIK_HOME, and the path comparison below
    // confirms that the store has landed in this folder.
    m_home = std::make_unique<CCaseHome>();
    Store()->Reopen(torvik::ApplicationFolder());
    QVERIFY(Store()->LoadAllViewProjects());
    QCOMPARE(Store()->FilePath(), m_home->FilePath("view.db"));
    // Drops whatever was reported during setup, so a case counts only its own events.
    Callbacks::Take();
}

void TestCViewProjectInfoManager::cleanup()
{
    m_home.reset();
}

// A new id is the largest held id plus one, so gaps are not filled. With 1, 2 and 5 left the next
// is 6; once 6 and 5 are gone as well, the largest is 2 and id 3 is handed out again.
void TestCViewProjectInfoManager::idsFollowTheLargestHeld()
{
    for (int32_t expected = 1; expected <= 5; ++expected) {
        Kalvo_ProjectInfo p = Project("p" + QByteArray::number(expected));
        QCOMPARE(Store()->CreateViewProject(&p), expected);
        QCOMPARE(p.ProjectID, expected);
    }
    QCOMPARE(Store()->RemoveViewProject(3), 1);
    QCOMPARE(Store()->RemoveViewProject(4), 1);
    Kalvo_ProjectInfo six = Project("six");
    QCOMPARE(Store()->CreateViewProject(&six), 6);
    QCOMPARE(Store()->RemoveViewProject(6), 1);
    QCOMPARE(Store()->RemoveViewProject(5), 1);
    Kalvo_ProjectInfo three = Project("three");
    QCOMPARE(Store()->CreateViewProject(&three), 3);

    QList<int32_t> ids;
    for (Kalvo_ProjectInfo* p = Store()->GetFirstViewProject(); p; p = Store()->GetNextViewProject())
        ids << p->ProjectID;
    QCOMPARE(ids, (QList<int32_t>{1, 2, 3}));
}

// Creation writes a row for all 64 windows, whatever WindowMode says: two valid ones leave 62 rows
// with isValid 0.
void TestCViewProjectInfoManager::everyProjectHas64WindowRows()
{
    Kalvo_ProjectInfo p = Project("two windows", 4, {0, 2});
    const int32_t id = Store()->CreateViewProject(&p);
    QCOMPARE(id, 1);
    FileView file(m_home->Path());
    QCOMPARE(file.Count("SELECT COUNT(*) FROM ProjectVideo WHERE ProjectID=?", {id}), 64);
    QCOMPARE(file.Count("SELECT COUNT(*) FROM ProjectVideo WHERE ProjectID=? AND isValid=0", {id}), 62);
    // Rules out 64 rows that repeat a window number.
    QCOMPARE(file.Count("SELECT COUNT(DISTINCT WndNo) FROM ProjectVideo WHERE ProjectID=?", {id}), 64);
    QCOMPARE(file.Count("SELECT isValid FROM Projects WHERE ProjectID=?", {id}), 1);
    // 100 + 2 from Project, which ties WndNo to the index in Windows.
    QCOMPARE(file.Count("SELECT DeviceID FROM ProjectVideo WHERE ProjectID=? AND WndNo=2", {id}), 102);
}

void TestCViewProjectInfoManager::roundTripInAFreshProcess()
{
    QList<Kalvo_ProjectInfo> projects;
    projects << Project("plain", 1, {0});
    // SetText fills the field to its last byte, so this name has no terminating zero and has to be
    // read with an explicit length.
    projects << Project(QByteArray(70, 'L'), 64, {0, 63});  // stored as its first 64 bytes
    // 63 bytes and the lead byte of a 2-byte character, as a cut copy leaves it.
    projects << Project(QByteArray(63, 'a') + "\xc3", 9, {8});
    // Comes back unchanged only if the name is never read as SQL.
    projects << Project("it's \"quoted\"; DROP TABLE Projects; --", 16, {1, 5, 15});
    projects << Project("\xe7\x9b\x91\xe6\x8e\xa7", 4, {3});
    projects[0].Windows[0].Valid = 7;           // any non-zero is valid
    projects[0].Windows[0].Padding[1] = 0x55;   // padding is not kept
    projects[0].Windows[9].DeviceID = 42;       // an empty entry keeps its values
    projects[0].Reserved68 = 123;
    for (Kalvo_ProjectInfo& p : projects)
        QVERIFY(Store()->CreateViewProject(&p) > 0);

    // The expected value is what the store holds, not what was passed in, because creation already
    // changes records: Valid 7 is held as 1, and the third name loses its stray last byte.
    const QList<QByteArray> held = HeldRecords();
    QCOMPARE(held.size(), projects.size());
    // The store started empty, so ids follow the list: id 2 is projects[1].
    Kalvo_ProjectInfo* cut = Store()->GetViewProject(2);
    QCOMPARE(QByteArray(cut->Name, 64), QByteArray(64, 'L'));
    QCOMPARE(Text(Store()->GetViewProject(3)->Name, 64), QByteArray(63, 'a'));
    QCOMPARE(Store()->GetViewProject(1)->Windows[0].Valid, uint8_t(1));
    QCOMPARE(Store()->GetViewProject(1)->Windows[9].DeviceID, 42);

    // The child has no memory of these records, so a match shows that they are in the file. The
    // reload below repeats the check within this process.
    QCOMPARE(ReadBackInFreshProcess(m_home->Path(), kDumpArgument), held);
    QVERIFY(Store()->LoadAllViewProjects());
    QCOMPARE(HeldRecords(), held);
}

void TestCViewProjectInfoManager::findAndNullInput()
{
    Kalvo_ProjectInfo p = Project("Lobby");
    const int32_t id = Store()->CreateViewProject(&p);
    QVERIFY(Store()->FindViewProjectByName("Lobby"));
    QCOMPARE(Store()->FindViewProjectByName("Lobby")->ProjectID, id);
    // Names must match exactly: neither case nor a trailing space is forgiven.
    QVERIFY(!Store()->FindViewProjectByName("lobby"));
    QVERIFY(!Store()->FindViewProjectByName("Lobby "));
    QVERIFY(!Store()->FindViewProjectByName(nullptr));
    QCOMPARE(Store()->CreateViewProject(nullptr), -1);
    // In UTF-8 the byte e9 opens a three-byte character, but a space follows. A broken character
    // inside the name is refused, while one cut off at the end is trimmed, as the round trip
    // shows.
    Kalvo_ProjectInfo bad = Project("caf\xe9 bar");
    QCOMPARE(Store()->CreateViewProject(&bad), -1);
    QVERIFY(!Store()->GetViewProject(id + 1));

    Kalvo_ProjectInfo out{};
    QVERIFY(Store()->GetViewProject(id, &out));
    QCOMPARE(Text(out.Name, 64), QByteArray("Lobby"));
    QVERIFY(!Store()->GetViewProject(id, nullptr));
    QVERIFY(Store()->GetFirstViewProject(&out));
    QVERIFY(!Store()->GetNextViewProject(&out));
}

void TestCViewProjectInfoManager::removeAnnouncesTheHeldRecord()
{
    Kalvo_ProjectInfo p = Project("going");
    const int32_t id = Store()->CreateViewProject(&p);
    Callbacks::Take();
    QCOMPARE(Store()->RemoveViewProject(id), 1);
    const QList<Callbacks::Event> events = Callbacks::Take();
    QCOMPARE(events.size(), 1);
    const Callbacks::Event& e = events[0];
    QCOMPARE(e.type, 3);
    QCOMPARE(e.code, 22);
    QCOMPARE(e.v[0], intptr_t(-1));
    QCOMPARE(e.v[1], intptr_t(-1));
    QCOMPARE(e.v[2], intptr_t(-1));
    // v[3] is left out of the comparisons because it is the address of the record. Its bytes were
    // copied during the callback, so the name below can be read after the removal.
    QCOMPARE(e.v[4], intptr_t(0));
    QCOMPARE(e.v[5], intptr_t(0));
    QCOMPARE(Text(reinterpret_cast<const Kalvo_ProjectInfo*>(e.bytes.constData())->Name, 64), QByteArray("going"));
    QVERIFY(!Store()->GetViewProject(id));

    // Rows of a project the table does not hold are deleted quietly.
    {
        FileView file(m_home->Path());
        QVERIFY(file.db.Run("INSERT INTO Projects (ProjectID,Name,WindowMode,isValid) VALUES (?,?,?,1)", {77, "x", 1}));
        QVERIFY(file.db.Run("INSERT INTO ProjectVideo (ProjectID,WndNo,DeviceID,Channel,Stream,isValid) "
                            "VALUES (?,?,?,?,?,?)",
                            {77, 0, 1, 1, 0, 1}));
    }
    // The result is 1 although the store never loaded this project; without a held record there is
    // nothing to announce.
    QCOMPARE(Store()->RemoveViewProject(77), 1);
    QVERIFY(Callbacks::Take().isEmpty());
    FileView file(m_home->Path());
    QCOMPARE(file.Count("SELECT COUNT(*) FROM Projects WHERE ProjectID=77"), 0);
    QCOMPARE(file.Count("SELECT COUNT(*) FROM ProjectVideo WHERE ProjectID=77"), 0);
}

void TestCViewProjectInfoManager::loadSkipsWindowsOutOfRange()
{
    Kalvo_ProjectInfo p = Project("edge", 4, {1});
    const int32_t id = Store()->CreateViewProject(&p);
    {
        FileView file(m_home->Path());
        const QString insert = "INSERT INTO ProjectVideo (ProjectID,WndNo,DeviceID,Channel,Stream,isValid) "
                               "VALUES (?,?,?,?,?,?)";
        // 64 and -1 lie just outside the valid indexes 0 to 63.
        QVERIFY(file.db.Run(insert, {id, 64, 9, 9, 9, 1}));
        QVERIFY(file.db.Run(insert, {id, -1, 9, 9, 9, 1}));
        // Creation already wrote an empty row for window 5, so the file now has two; the later one
        // wins and its isValid 3 is held as 1.
        QVERIFY(file.db.Run(insert, {id, 5, 55, 2, 1, 3}));  // a later row of window 5
        // A project row without window rows loads with empty windows.
        QVERIFY(file.db.Run("INSERT INTO Projects (ProjectID,Name,WindowMode,isValid) VALUES (?,?,?,1)",
                            {9, "bare", 1}));
    }
    QVERIFY(Store()->LoadAllViewProjects());
    Kalvo_ProjectInfo* back = Store()->GetViewProject(id);
    QVERIFY(back);
    QCOMPARE(back->Windows[1].DeviceID, 101);
    QCOMPARE(back->Windows[5].DeviceID, 55);
    QCOMPARE(back->Windows[5].Valid, uint8_t(1));
    // Still 0, so row 64 was skipped rather than moved to the last window.
    QCOMPARE(back->Windows[63].DeviceID, 0);
    Kalvo_ProjectInfo* bare = Store()->GetViewProject(9);
    QVERIFY(bare);
    QCOMPARE(bare->Windows[0].Valid, uint8_t(0));
}

void TestCViewProjectInfoManager::failedCreateLeavesNothing()
{
    Kalvo_ProjectInfo first = Project("first");
    QCOMPARE(Store()->CreateViewProject(&first), 1);
    {
        FileView file(m_home->Path());
        // SQLite now refuses each insert into Projects but still accepts window rows. A create
        // that left its own rows behind would bring the ProjectVideo count below to 128 instead of
        // 64.
        QVERIFY(file.db.Run("CREATE TRIGGER refuse BEFORE INSERT ON Projects BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    Kalvo_ProjectInfo second = Project("second", 4, {0, 1});
    QCOMPARE(Store()->CreateViewProject(&second), -1);
    QVERIFY(!Store()->FindViewProjectByName("second"));
    FileView file(m_home->Path());
    QCOMPARE(file.Count("SELECT COUNT(*) FROM ProjectVideo"), 64);  // only the first project's
    QCOMPARE(file.Count("SELECT COUNT(*) FROM Projects"), 1);
}

void TestCViewProjectInfoManager::corruptFileIsKept_data()
{
    AddCorruptFileRows();
}

void TestCViewProjectInfoManager::corruptFileIsKept()
{
    QFETCH(QByteArray, content);
    // Replaces the database that init had the store open, so the Reopen below meets the damaged
    // content.
    m_home->WriteFile("view.db", content);
    const QByteArray before = m_home->Digest("view.db");

    QVERIFY(!Store()->Reopen(torvik::ApplicationFolder()));
    const QList<QByteArray> failures = Callbacks::OpenFailures(Callbacks::Take());
    QCOMPARE(failures.size(), 1);
    QVERIFY(!failures[0].isEmpty());
    // After a failed open each call reports failure in its own way: false, a null pointer, -1 or
    // 0.
    QVERIFY(!Store()->LoadAllViewProjects());
    QVERIFY(!Store()->GetFirstViewProject());
    Kalvo_ProjectInfo p = Project("new");
    QCOMPARE(Store()->CreateViewProject(&p), -1);
    QCOMPARE(Store()->RemoveViewProject(1), 0);
    // The same digest means the file was neither repaired nor created anew.
    QCOMPARE(m_home->Digest("view.db"), before);
    QVERIFY(m_home->ErrorLog().contains("view.db: cannot open"));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Caught before qExec, which would take the argument for one of its own options.
    if (argc == 2 && qstrcmp(argv[1], kDumpArgument) == 0)
        return DumpViews();
    TestCViewProjectInfoManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cviewprojectinfomanager.moc"
