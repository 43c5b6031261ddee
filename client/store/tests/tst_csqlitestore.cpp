/*
 * Checks a SQLite store for its handling of files, threads, folder changes, backups and the end of
 * the application. Tests write through the store and then often read the database with
 * ReadFileAlone, to see what the main file holds without the log beside it. Cases that need a
 * QCoreApplication of their own run in a child process: applicationsComeAndGo starts this same
 * program with a mode argument, and main sends it to a helper whose exit code is the result. Sync
 * watches and event callbacks are process-wide, so a test that sets one takes it away again.
 */
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "ceventsink.h"
#include "csqlitestore.h"
#include "datafiles.h"
#include "filealone.h"

// Lets the journal kind travel in a data column, from addColumn to QFETCH.
Q_DECLARE_METATYPE(CSqliteStore::Journal)

namespace {
// Handed to Open each time. The growing ID keeps the rows in the order of insertion, which the
// name queries sort by.
const QStringList kSchema = {"CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT,Name VARCHAR(64) NOT NULL)"};

// Used to show that a file was left untouched. A file that cannot be opened gives the digest of no
// bytes, so the tests take it only of files they know to exist.
QByteArray Digest(const QString& file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

// Reads through the store, on the calling thread. A failed query also gives an empty list, as the
// result of Run is not looked at.
QStringList Names(CSqliteStore& store)
{
    QStringList names;
    store.Run("SELECT Name FROM T ORDER BY ID", {}, [&](const QSqlQuery& q) { names << q.value(0).toString(); });
    return names;
}

const QString kNames = "SELECT Name FROM T ORDER BY ID";

// The names of T in what file holds by itself.
QStringList NamesAlone(const FileAlone& alone)
{
    QStringList names;
    for (const QVariantList& row : alone.rows)
        names << row.value(0).toString();
    return names;
}

// The helper mode of this executable: a write-ahead store used under one application
// object and then under a second one; each round's row must reach the file alone.
int TwoApplications(int argc, char** argv, const QString& folder)
{
    // Declared outside the loop so that the store outlives both application objects.
    CSqliteStore store("t", CSqliteStore::Journal::WriteAhead);
    for (int round = 0; round < 2; ++round) {
        QCoreApplication app(argc, argv);
        // Only the first round opens the store. The second must carry on with it after the first
        // application object is gone.
        if (round == 0 && !store.Open(folder, kSchema))
            return 2;
        const auto insert = store.Exec("INSERT INTO T (Name) VALUES (?)", {QString("round %1").arg(round)});
        if (!insert.ok) {
            fprintf(stderr, "round %d: %s\n", round, qPrintable(insert.error));
            return 3;
        }
        const QDeadlineTimer deadline(20000);
        // Waits until the row has moved from the log into the main file, where round 0 leaves 1
        // row and round 1 leaves 2. No event loop runs on this thread meanwhile, so the move must
        // not depend on one.
        while (ReadFileAlone(folder + "/t.db", kNames).rows.size() != round + 1) {
            if (deadline.hasExpired()) {
                fprintf(stderr, "the row of round %d stayed in the log\n", round);
                // 10 or 11 tells which round failed; 2 and 3 stand for a failed open and a failed
                // insert.
                return 10 + round;
            }
            QThread::msleep(20);
        }
    }
    return 0;
}

// The helper mode of an application whose store was opened and written only by a
// thread that has ended: the application must still end, its row in the file alone.
int EndAfterThreadWrite(int argc, char** argv, const QString& folder)
{
    CSqliteStore store("t", CSqliteStore::Journal::WriteAhead);
    {
        QCoreApplication app(argc, argv);
        bool written = false;
        // The thread is joined at once, so written can be read without a lock, and the thread is
        // gone before the application ends.
        std::thread([&] { written = store.Open(folder, kSchema) && store.Run("INSERT INTO T (Name) VALUES ('x')"); })
            .join();
        if (!written)
            return 2;
    }
    // The application object has been destroyed by now while the store still exists. There is no
    // waiting here: the row must have reached the main file by the time the application ended.
    return ReadFileAlone(folder + "/t.db", kNames).rows.size() == 1 ? 0 : 4;
}
}  // namespace

class TestCSqliteStore : public QObject
{
    Q_OBJECT
private slots:
    void valuesAreBound();
    void unreadableFileIsKept_data();
    void unreadableFileIsKept();
    void reopenMovesToNewFolder();
    void threadsShareOneFile();
    void openFailureReachesCallback();
    void copyIntoHoldsWhatIsCommitted_data();
    void copyIntoHoldsWhatIsCommitted();
    void aCopyIsSyncedBeforeItIsReported();
    void aCopyBeingSyncedHoldsNoWriteBack();
    void reopenLetsGoOfTheOldFile();
    void applicationsComeAndGo_data();
    void applicationsComeAndGo();
};

void TestCSqliteStore::valuesAreBound()
{
    QTemporaryDir dir;
    CSqliteStore store("t");
    QVERIFY(store.Open(dir.path(), kSchema));
    QVERIFY(store.Open(dir.path(), kSchema));  // tables exist: the CREATE fails quietly
    // Would end the statement and drop the table if it were pasted into the SQL. As a bound value
    // it must come back letter for letter.
    const QString hostile = "x'); DROP TABLE T; --";
    const auto r = store.Exec("INSERT INTO T (Name) VALUES (?)", {hostile});
    QVERIFY2(r.ok, qPrintable(r.error));
    QCOMPARE(r.lastInsertId.toInt(), 1);
    QCOMPARE(Names(store), QStringList{hostile});
    // A statement that fails is reported as false and does not stop the program.
    QVERIFY(!store.Run("INSERT INTO Missing VALUES (?)", {1}));
}

void TestCSqliteStore::unreadableFileIsKept_data()
{
    QTest::addColumn<QByteArray>("content");
    // A fixed pattern, so a failure can be repeated. It begins with byte 13 and not with the
    // letter S, so it does not look like a SQLite header.
    QByteArray noise(4096, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) & 0xff);
    QTest::newRow("random bytes") << noise;
    // The length is given because the bytes contain zeros: 16 for the SQLite signature with its
    // zero, and 2 more. A full header would have 100.
    QTest::newRow("truncated header") << QByteArray("SQLite format 3\0\x10\x00", 18);
}

void TestCSqliteStore::unreadableFileIsKept()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString file = dir.filePath("t.db");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Leaving this block closes the file, so the content is on disk before the digest is
        // taken.
        f.write(content);
    }
    const QByteArray before = Digest(file);
    CSqliteStore store("t");
    QVERIFY(!store.Open(dir.path(), kSchema));
    QVERIFY(!store.LastOpenError().isEmpty());
    QVERIFY(!store.IsOpen());
    QVERIFY(!store.Run("INSERT INTO T (Name) VALUES (?)", {"a"}));
    // Neither the refused Open nor the insert after it may change the file; it could be a damaged
    // database that someone still wants to recover.
    QCOMPARE(Digest(file), before);
}

void TestCSqliteStore::reopenMovesToNewFolder()
{
    QTemporaryDir a, b;
    CSqliteStore store("t");
    QVERIFY(store.Open(a.path(), kSchema));
    QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"in a"}));
    // Writes from a second thread too, so that the change of folder has to hold for more than the
    // thread that calls Open.
    std::thread([&] { QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"thread in a"})); }).join();
    // The subfolder does not exist yet; Open has to create it.
    QVERIFY(store.Open(b.path() + "/sub", kSchema));
    QVERIFY(store.FilePath().startsWith(b.path()));
    QVERIFY(Names(store).isEmpty());
    std::thread([&] { QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"thread in b"})); }).join();
    QCOMPARE(Names(store), QStringList{"thread in b"});
    // Going back finds the rows of both threads, so moving away neither lost nor cleared the old
    // file.
    QVERIFY(store.Open(a.path(), kSchema));
    QCOMPARE(Names(store), (QStringList{"in a", "thread in a"}));
}

// Writers and readers meet on one file. A thread that finds the database busy must wait its turn,
// since a single failed insert fails the test.
void TestCSqliteStore::threadsShareOneFile()
{
    QTemporaryDir dir;
    CSqliteStore store("t");
    QVERIFY(store.Open(dir.path(), kSchema));
    std::vector<std::thread> threads;
    // Counted here and checked after the join, because a failed QVERIFY only returns from the
    // function it stands in.
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (!store.Run("INSERT INTO T (Name) VALUES (?)", {QString("%1-%2").arg(t).arg(i)}))
                    ++failures;
                Names(store);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    QCOMPARE(failures.load(), 0);
    // 8 threads with 50 rows each.
    QCOMPARE(Names(store).size(), 400);
}

void TestCSqliteStore::openFailureReachesCallback()
{
    // Static because the callback is a plain function pointer, and a lambda can become one only if
    // it captures nothing.
    static QByteArray seen;
    CEventSink::SetCallback(
        [](int32_t type, int32_t code, intptr_t, intptr_t, intptr_t, intptr_t v4, intptr_t, intptr_t, void*) {
            if (type == 7 && code == 0)
                seen = reinterpret_cast<const char*>(v4);
            return 0;
        },
        nullptr);
    CSqliteStore::FireOpenFailure("disk I/O error");
    QCOMPARE(seen, QByteArray("disk I/O error"));
    CEventSink::SetCallback(nullptr, nullptr);
}

void TestCSqliteStore::copyIntoHoldsWhatIsCommitted_data()
{
    QTest::addColumn<CSqliteStore::Journal>("journal");
    QTest::newRow("rollback journal") << CSqliteStore::Journal::Rollback;
    QTest::newRow("write-ahead log") << CSqliteStore::Journal::WriteAhead;
}

void TestCSqliteStore::copyIntoHoldsWhatIsCommitted()
{
    QFETCH(CSqliteStore::Journal, journal);
    QTemporaryDir dir, backup;
    CSqliteStore store("t", journal);
    const QString target = backup.filePath("t.db");
    // A store without an open file has nothing to copy, and it must not leave an empty target
    // behind.
    QVERIFY(!store.CopyInto(target));  // not open yet
    QVERIFY(!QFile::exists(target));
    QVERIFY(store.Open(dir.path(), kSchema));
    QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"one"}));
    // The callback's return value decides: true commits both statements together, false undoes
    // them.
    QVERIFY(store.Transaction([&] {
        return store.Run("INSERT INTO T (Name) VALUES (?)", {"two"}) &&
               store.Run("UPDATE T SET Name=? WHERE Name=?", {"one, edited", "one"});
    }));
    // The insert itself runs, and the false after it forces the rollback. The row must not turn up
    // in the copy below.
    QVERIFY(!store.Transaction([&] { return store.Run("INSERT INTO T (Name) VALUES (?)", {"rolled back"}) && false; }));

    QString error;
    QVERIFY2(store.CopyInto(target, &error), qPrintable(error));
    const FileAlone copy = ReadFileAlone(target, kNames);
    QCOMPARE(copy.check, QString("ok"));
    QCOMPARE(copy.mode, QString("delete"));  // needs no log beside it
    QCOMPARE(NamesAlone(copy), (QStringList{"one, edited", "two"}));
    // Hidden files are listed as well, so a log, journal or temporary file left beside the copy
    // would show.
    QCOMPARE(QDir(backup.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"t.db"});

    // A file there already is someone's: refused and kept.
    const QByteArray before = Digest(target);
    QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"three"}));
    QVERIFY(!store.CopyInto(target, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(Digest(target), before);
    QVERIFY(!store.CopyInto(backup.filePath("missing/t.db")));
    QVERIFY(!QFile::exists(backup.filePath("missing/t.db")));

    // The look-up by file finds the open store, and nothing for any other file.
    QCOMPARE(CSqliteStore::CopyStoreFile(dir.filePath("t.db"), backup.filePath("again.db")),
             CSqliteStore::StoreCopy::Copied);
    // Three rows, because the third was inserted after the first copy was made.
    QCOMPARE(ReadFileAlone(backup.filePath("again.db"), kNames).rows.size(), 3);
    // The target is a valid database, but no open store holds it. The answer is NoStore, and no
    // file is made.
    QCOMPARE(CSqliteStore::CopyStoreFile(target, backup.filePath("other.db")), CSqliteStore::StoreCopy::NoStore);
    QVERIFY(!QFile::exists(backup.filePath("other.db")));
}

// A backup reported made survives a power cut at once: the copy and its name are on the disk.
void TestCSqliteStore::aCopyIsSyncedBeforeItIsReported()
{
    static QList<QByteArray> synced;
    QTemporaryDir dir, backup;
    CSqliteStore store("t", CSqliteStore::Journal::WriteAhead);
    QVERIFY(store.Open(dir.path(), kSchema));
    QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"one"}));
    const QString target = backup.filePath("t.db");
    // Set only now, so that files synced while the store was opened and filled are not recorded.
    torvik::datafiles::SetSyncWatch([](const QByteArray& path) { synced << path; });
    QVERIFY(store.CopyInto(target));
    torvik::datafiles::SetSyncWatch(nullptr);
    // The order matters: first the content of the copy, then the folder that holds its name.
    QCOMPARE(synced, (QList<QByteArray>{QFile::encodeName(target), QFile::encodeName(backup.path())}));
}

// A sync to a slow medium (a stick) takes seconds: the store's writes go on meanwhile.
void TestCSqliteStore::aCopyBeingSyncedHoldsNoWriteBack()
{
    // The sync watch takes a plain function, so what it needs is kept in statics, which are set
    // anew before use.
    static CSqliteStore* live;
    static QByteArray copyFile;
    static std::atomic<bool> written;
    static bool writtenDuringSync;
    static std::thread writer;
    QTemporaryDir dir, backup;
    CSqliteStore store("t", CSqliteStore::Journal::WriteAhead);
    QVERIFY(store.Open(dir.path(), kSchema));
    QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"one"}));
    live = &store;
    copyFile = QFile::encodeName(backup.filePath("t.db"));
    written = false;
    writtenDuringSync = false;
    torvik::datafiles::SetSyncWatch([](const QByteArray& path) {
        // Acts on the first sync of the copy only. Other paths are passed over, and a joinable
        // writer means the insert has been started already.
        if (path != copyFile || writer.joinable())
            return;
        writer = std::thread([] { written = live->Run("INSERT INTO T (Name) VALUES (?)", {"two"}); });
        // If the copy held a lock through the sync, the insert could not finish while this waits.
        // The deadline then ends the wait and the test fails instead of hanging.
        const QDeadlineTimer deadline(2000);
        while (!written && !deadline.hasExpired())
            QThread::msleep(5);
        writtenDuringSync = written;
    });
    const auto copied = CSqliteStore::CopyStoreFile(store.FilePath(), backup.filePath("t.db"));
    torvik::datafiles::SetSyncWatch(nullptr);
    // The writer uses the local store through live, so it must have ended before this function
    // returns by a failed check.
    if (writer.joinable())
        writer.join();
    QCOMPARE(copied, CSqliteStore::StoreCopy::Copied);
    QVERIFY(writtenDuringSync);
    // The second row was written during the sync and is missing from the copy, so the content was
    // fixed before the sync began.
    QCOMPARE(NamesAlone(ReadFileAlone(backup.filePath("t.db"), kNames)), QStringList{"one"});
}

void TestCSqliteStore::reopenLetsGoOfTheOldFile()
{
    QTemporaryDir a, b;
    CSqliteStore store("t", CSqliteStore::Journal::WriteAhead);
    QVERIFY(store.Open(a.path(), kSchema));
    // A thread that wrote once and then idles, as a module thread does.
    std::mutex lock;
    std::condition_variable wake;
    bool written = false, release = false;
    std::thread idle([&] {
        const bool ok = store.Run("INSERT INTO T (Name) VALUES (?)", {"from the idle thread"});
        std::unique_lock l(lock);
        written = ok;
        wake.notify_all();
        // Keeps the thread alive and idle, together with whatever connection the store holds for
        // it.
        wake.wait(l, [&] { return release; });
    });
    {
        std::unique_lock l(lock);
        wake.wait(l, [&] { return written; });
    }
    QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"from this thread"}));

    QVERIFY(store.Open(b.path(), kSchema));
    // No connection is left on the old file, and the file alone holds every row.
    const QStringList left = QDir(a.path()).entryList(QDir::Files | QDir::Hidden);
    {
        std::lock_guard l(lock);
        release = true;
    }
    wake.notify_all();
    // Joined ahead of the comparisons, since a failing QCOMPARE returns at once and a thread still
    // joinable must not be destroyed.
    idle.join();
    QCOMPARE(left, QStringList{"t.db"});
    QCOMPARE(NamesAlone(ReadFileAlone(a.filePath("t.db"), kNames)),
             (QStringList{"from the idle thread", "from this thread"}));
    // The idle thread's next statement finds the new file.
    std::thread([&] { QVERIFY(store.Run("INSERT INTO T (Name) VALUES (?)", {"in b"})); }).join();
    QCOMPARE(Names(store), QStringList{"in b"});
}

void TestCSqliteStore::applicationsComeAndGo_data()
{
    QTest::addColumn<QString>("mode");
    // The mode strings must match those that main looks for.
    QTest::newRow("a second application keeps moving the log") << "--two-applications";
    QTest::newRow("the end after a write by a thread gone") << "--end-after-thread";
}

// A process can have only one QCoreApplication at a time, and main already holds one for the
// tests, so these cases need a process of their own.
void TestCSqliteStore::applicationsComeAndGo()
{
    QFETCH(QString, mode);
    QTemporaryDir dir;
    QProcess child;
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({mode, dir.path()});
    child.start();
    // Longer than the two waits of 20 seconds that the two-application mode may take together.
    QVERIFY(child.waitForFinished(60000));
    // The helper's exit code is the verdict; the end of its error output becomes the failure text.
    QVERIFY2(child.exitCode() == 0, child.readAllStandardError().right(3000).constData());
}

// The second-application case starts a child process from a threaded test; the race
// detector must let that child run.
extern "C" const char* __tsan_default_options()
{
    return "die_after_fork=0";
}

// The helper modes must be picked out before app is created, because they create their own
// application objects. Any other arguments go on to Qt Test.
int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--end-after-thread") == 0)
        return EndAfterThreadWrite(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--two-applications") == 0)
        return TwoApplications(argc, argv, QString::fromLocal8Bit(argv[2]));
    QCoreApplication app(argc, argv);
    TestCSqliteStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_csqlitestore.moc"
