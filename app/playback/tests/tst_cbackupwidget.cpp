/*
 * Drives a real backup page through its buttons and checks the files it leaves and the messages it
 * shows. One started flow and one page serve all tests, while choosers, the launcher and the
 * quitter are replaced per test through CDesktopSeams. A typical test prepares files in the data
 * folder, picks a target through a scripted chooser, clicks, then reads the toast and the target
 * folder. The data folder is shared as well, so what one test leaves there is present in the next.
 */
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QStandardPaths>

#include <atomic>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include "answerbox.h"
#include "cbackupwidget.h"
#include "cdesktopseams.h"
#include "datafiles.h"
#include "filefixture.h"
#include "../../../client/store/tests/filealone.h"
#include "gallery.h"
#include "ctestpattern.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "shellflow.h"

namespace {

QToolButton* Button(QWidget* page, const QString& text, int nth = 0)
{
    // Counts only buttons whose text matches, from zero. The page has several "Browse" buttons: 0
    // picks the backup folder, 1 the recovery folder, 2 the recording and 3 the AVI folder. Null
    // when there are fewer matches.
    int seen = 0;
    for (QToolButton* b : page->findChildren<QToolButton*>())
        if (b->text() == text && seen++ == nth)
            return b;
    return nullptr;
}

// Each device's port by id in what a backed-up devices.db holds by itself.
QMap<int, int> PortsAlone(const FileAlone& alone)
{
    QMap<int, int> ports;
    for (const QVariantList& row : alone.rows)
        ports[row.value(0).toInt()] = row.value(1).toInt();
    return ports;
}
// The column order matters: PortsAlone takes the first as key and the second as value.
const QString kPorts = "SELECT ID, Port FROM Devices";

// A device at an address of its own where no device answers: its login fails at once.
int32_t AddDevice(const QByteArray& name, int n)
{
    const QByteArray address = "127.0." + QByteArray::number(50 + n / 250) + '.' + QByteArray::number(1 + n % 250);
    return Kalvo_Client_AddDeviceByIP(address.constData(), 1, "admin", "pw", 0, name.constData(), 0);
}

// The log a connection to a copy of file leaves after change, taken while it is still
// open: what a copy of a store in use, taken as plain files, holds beside it.
QByteArray LogAfter(const QString& file, const QString& change)
{
    // Works on a scratch copy, so the given file stays as it is. Any failure on the way returns an
    // empty log, which the caller has to check.
    QTemporaryDir scratch;
    const QString copy = scratch.filePath("store.db");
    QByteArray log;
    if (!QFile::copy(file, copy))
        return log;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "log-after");
        db.setDatabaseName(copy);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("PRAGMA journal_mode=WAL");
            // Without automatic checkpoints the change stays in the log and is not moved into the
            // database file.
            q.exec("PRAGMA wal_autocheckpoint=0");
            // Read while the connection is open, because SQLite normally folds the log into the
            // file and deletes it when the last connection closes.
            if (q.exec(change))
                log = Read(copy + "-wal");
        }
    }
    // Comes after the inner block, since Qt requires that no QSqlDatabase or query object still
    // uses a connection when it is removed.
    QSqlDatabase::removeDatabase("log-after");
    return log;
}

}  // namespace

// The backup page with the administrator logged in through the real facade: backups
// over an older one, refusals, recovery handed to the restore tool, and AVI conversion.
class TestCBackupWidget : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this first, cleanup after each test function and data row, and cleanupTestCase
    // last. The tests run in the order declared here, which decides what each finds in the shared
    // data folder.
    void initTestCase();
    void cleanup();
    void browseRefusesSingleQuotes();
    void backupReplacesNamesAndKeepsTheRest();
    void backupTakesEveryName();
    void backupRefusesTargets_data();
    void backupRefusesTargets();
    void backupHoldsEveryCommittedDevice();
    void backupWhileDevicesAreAdded();
    void backupOverAnEarlierBackup();
    void backupOfTheLogStoreWhileItsWriterWrites();
    void recoveryAsksAndHandsOverToTheRestoreTool_data();
    void recoveryAsksAndHandsOverToTheRestoreTool();
    void recoveryRefusesAFolderWithoutData();
    void recoveryThatCannotStartSaysSoInABox();
    void conversionChecksItsPaths_data();
    void conversionChecksItsPaths();
    void conversionMakesAnAviThatFfprobeReads();
    void cleanupTestCase();

private:
    void chooseFolder(QLineEdit* field, int browse, const QString& folder);
    void checkBackupFolder(const QString& folder);

    ShellFlow m_flow;
    QString m_data;
    // Owned by pointer so that it can be created after the flow has started and destroyed before
    // it stops.
    std::unique_ptr<CBackupWidget> m_page;
};

void TestCBackupWidget::initTestCase()
{
    QVERIFY(m_flow.start(QByteArray(), false));
    m_data = CBackupWidget::userDataFolder();
    // Pins the folder to the flow's own tree, so the files written and removed below belong to
    // this run.
    QCOMPARE(m_data, m_flow.filePath("data/users/admin"));
    QVERIFY(QFileInfo(m_data).isDir());
    m_page = std::make_unique<CBackupWidget>();
    m_page->resize(900, 420);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
    QVERIFY(Save(Picture(m_page.get()), "backup"));
}

void TestCBackupWidget::cleanup()
{
    // Some replacements capture locals of their test by reference. They must be dropped once the
    // test has returned, or a later click could call into dead variables.
    CDesktopSeams::setFolderChooser({});
    CDesktopSeams::setFileChooser({});
    CDesktopSeams::setLauncher({});
    CDesktopSeams::setQuitter({});
}

void TestCBackupWidget::chooseFolder(QLineEdit* field, int browse, const QString& folder)
{
    // The chooser answers at once with the given folder, an empty one standing for a cancelled
    // dialog. A failed comparison here returns only from this helper; the calling test runs on,
    // already marked as failed.
    CDesktopSeams::setFolderChooser([folder](const QString&, const QString&) { return folder; });
    Button(m_page.get(), "Browse", browse)->click();
    QCOMPARE(field->text(), folder);
}

void TestCBackupWidget::browseRefusesSingleQuotes()
{
    QTemporaryDir target;
    // A good path goes in first, so the test can see that the refused one leaves the field
    // unchanged.
    chooseFolder(m_page->backupPathEdit(), 0, target.path());
    CDesktopSeams::setFolderChooser([](const QString&, const QString&) { return QString("/tmp/o'clock"); });
    Button(m_page.get(), "Browse", 0)->click();
    QCOMPARE(Toast(), QString("path name can't contains American single quotes!"));
    QCOMPARE(m_page->backupPathEdit()->text(), target.path());
    // A cancelled chooser empties the field.
    chooseFolder(m_page->backupPathEdit(), 0, QString());
}

void TestCBackupWidget::backupReplacesNamesAndKeepsTheRest()
{
    // A .db file that none of the library's stores keeps is copied as it lies.
    Write(m_data + "/extra.db", "current extra");
    // The capital extension is deliberate test input: the backup has to take this file too.
    Write(m_data + "/alarmlink.XML", "current links");
    Write(m_data + "/notes.txt", "not data");
    Write(m_data + "/maps/floor.png", "current floor");
    Write(m_data + "/maps/shed.xpm", "current shed");
    // Neither this file nor notes.txt may turn up in the target; the listing of maps and the check
    // for notes.txt below show it.
    Write(m_data + "/maps/anim.gif", "not a picture it takes");
    QTemporaryDir target;
    // One older file shares its name with a current one and must be replaced; the other has no
    // counterpart and must survive.
    Write(target.filePath("extra.db"), "older extra");
    Write(target.filePath("kept.db"), "older, not in the data folder");

    chooseFolder(m_page->backupPathEdit(), 0, target.path());
    Button(m_page.get(), "Backup")->click();
    QCOMPARE(Toast(), QString("Backup data succeed"));
    QCOMPARE(Read(target.filePath("extra.db")), QByteArray("current extra"));
    QCOMPARE(Read(target.filePath("alarmlink.XML")), QByteArray("current links"));
    QCOMPARE(Read(target.filePath("kept.db")), QByteArray("older, not in the data folder"));
    QVERIFY(!QFile::exists(target.filePath("notes.txt")));
    QCOMPARE(QDir(target.filePath("maps")).entryList(QDir::Files | QDir::Hidden), QStringList({"floor.png", "shed.xpm"}));
    // No temporary copy may remain after a successful backup, hidden files included.
    QVERIFY(QDir(target.path()).entryList(QDir::Hidden | QDir::Files).filter(".copying").isEmpty());

    // Without pictures the maps folder is made all the same, and its name synced into the target.
    QTemporaryDir second;
    QDir(m_data + "/maps").removeRecursively();
    // The watch below captures nothing, so the path and the flag it uses are static. Both are
    // assigned before use, as a static would otherwise keep its value from an earlier call.
    static QString secondPath;
    static bool mapsSynced;
    secondPath = second.path();
    mapsSynced = false;
    torvik::datafiles::SetSyncWatch([](const QByteArray& path) {
        // Counts only a sync of the target folder made when maps already exists in it; a sync
        // before the folder was created would not make its name durable.
        mapsSynced = mapsSynced || (path == QFile::encodeName(secondPath) && QFileInfo(secondPath + "/maps").isDir());
    });
    chooseFolder(m_page->backupPathEdit(), 0, second.path());
    Button(m_page.get(), "Backup")->click();
    // Removed before the checks, because a failing QVERIFY returns at once and would leave the
    // watch in place for later tests.
    torvik::datafiles::SetSyncWatch(nullptr);
    QVERIFY(QFileInfo(second.filePath("maps")).isDir());
    QVERIFY(mapsSynced);
    // Taken out again so that the next test does not start with this file.
    QVERIFY(QFile::remove(m_data + "/extra.db"));
}

void TestCBackupWidget::backupTakesEveryName()
{
    const QList<QByteArray> dataNames = OddNames("db");
    const QList<QByteArray> pictureNames = OddNames("jpg");
    for (const QByteArray& name : dataNames)
        QVERIFY(WriteAt(m_data, name, "current " + name));
    for (const QByteArray& name : pictureNames)
        QVERIFY(WriteAt(m_data + "/maps", name, "current " + name));
    QTemporaryDir target;
    // Declared after target and therefore destroyed before it.
    const RawRemover remover{target.path()};
    // One of the names already exists with other content, so replacing is covered along with
    // creating.
    QVERIFY(WriteAt(target.path(), dataNames.first(), "older"));

    chooseFolder(m_page->backupPathEdit(), 0, target.path());
    Button(m_page.get(), "Backup")->click();
    QCOMPARE(Toast(), QString("Backup data succeed"));
    for (const QByteArray& name : dataNames)
        QVERIFY2(ReadAt(target.path(), name) == "current " + name, name.toPercentEncoding().constData());
    for (const QByteArray& name : pictureNames)
        QVERIFY2(ReadAt(target.filePath("maps"), name) == "current " + name, name.toPercentEncoding().constData());
    for (const QString& folder : {target.path(), target.filePath("maps")})
        for (const QByteArray& name : RawEntries(folder))
            QVERIFY2(!name.startsWith('.'), name.constData());  // no temporary copy left
    // The name reaches unlink as raw bytes, without a detour through QString that might not give
    // the same bytes back.
    for (const QByteArray& name : dataNames)
        QVERIFY(::unlink((QFile::encodeName(m_data) + '/' + name).constData()) == 0);
    QVERIFY(RemoveTree(m_data + "/maps"));
}

void TestCBackupWidget::backupRefusesTargets_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("toast");
    const QString inside = "The backup path must not be inside the user's data folder";
    QTest::newRow("nothing chosen") << "" << "please select file path";
    QTest::newRow("missing folder") << "/nonexistent/backup" << "please select file path";
    QTest::newRow("the data folder") << "DATA" << inside;
    QTest::newRow("its maps folder") << "DATA/maps" << inside;
    QTest::newRow("a folder inside it") << "DATA/old" << inside;
}

void TestCBackupWidget::backupRefusesTargets()
{
    QFETCH(QString, target);
    QFETCH(QString, toast);
    // Fills in the real folder: "DATA/maps" becomes the maps folder under m_data, while rows
    // without the placeholder pass unchanged.
    target.replace("DATA", m_data);
    Write(m_data + "/extra.db", "only copy");
    Write(m_data + "/maps/floor.png", "only picture");
    // The folder has to exist, or the row "a folder inside it" would be refused as missing and not
    // as lying inside the data folder.
    QDir().mkpath(m_data + "/old");
    // Emptied first, so a message left by an earlier test cannot pass for this one.
    FancyMessageBox::instance()->setText(QString());
    chooseFolder(m_page->backupPathEdit(), 0, target);
    Button(m_page.get(), "Backup")->click();
    QCOMPARE(Toast(), toast);
    // A refusal must come before any copying: with source and target the same, a started copy
    // could damage the only data there is.
    QCOMPARE(Read(m_data + "/extra.db"), QByteArray("only copy"));
    QCOMPARE(Read(m_data + "/maps/floor.png"), QByteArray("only picture"));
}

// Every store comes whole out of the backup: one .db file each, with nothing beside it.
void TestCBackupWidget::checkBackupFolder(const QString& folder)
{
    // Hidden entries are listed as well, otherwise the check for names starting with a dot below
    // could find nothing.
    const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const char* store : {"devices.db", "view.db", "tour.db", "storage.db", "alarmSetting.db"}) {
        QVERIFY2(files.contains(store), store);
        // The store is read on its own, without a log or journal, so content still waiting in a
        // log would not be counted.
        QCOMPARE(ReadFileAlone(QDir(folder).filePath(store), "SELECT 1").check, QString("ok"));
    }
    for (const QString& file : files)
        QVERIFY2(!file.endsWith("-wal") && !file.endsWith("-shm") && !file.endsWith("-journal") &&
                     !file.startsWith('.'),
                 qPrintable(file));
}

void TestCBackupWidget::backupHoldsEveryCommittedDevice()
{
    QMap<int, int> added;
    for (int i = 0; i < 20; ++i) {
        const int32_t id = AddDevice("backed up " + QByteArray::number(i), i);
        QVERIFY(id > 0);
        Kalvo_DeviceInfo device;
        // The full record is read back first, so that the edit changes the port and nothing else.
        QCOMPARE(Kalvo_Client_GetDeviceInfo(id, &device), 1);
        // Devices are added with port 1 and edited to 3000 up to 3019, so a backup that has the
        // add but lacks the edit can be told apart.
        device.Port = 3000 + i;
        QCOMPARE(Kalvo_Client_EditDevice(id, &device), 1);
        added[id] = device.Port;
    }
    // At once: the adds and edits are in the store's log, not yet in its file.
    QTemporaryDir target;
    chooseFolder(m_page->backupPathEdit(), 0, target.path());
    Button(m_page.get(), "Backup")->click();
    QCOMPARE(Toast(), QString("Backup data succeed"));
    QVERIFY(Save(Picture(m_page.get()), "backup-done"));
    checkBackupFolder(target.path());
    const QMap<int, int> ports = PortsAlone(ReadFileAlone(target.filePath("devices.db"), kPorts));
    int whole = 0;
    // A missing device yields port 0, which matches none of the expected ports, so lost devices
    // and lost edits both lower the count.
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        whole += ports.value(it.key()) == it.value() ? 1 : 0;
    // How many of the 20 devices, each with its edit, the backup holds.
    QCOMPARE(whole, added.size());
    // Removed through the library, so the later tests start without these devices.
    for (int id : added.keys())
        QVERIFY(Kalvo_Client_RemoveDevice(id) >= 0);
}

void TestCBackupWidget::backupWhileDevicesAreAdded()
{
    // Guards the list, which the adding thread fills while this one counts and copies it. The add
    // itself runs outside the lock, so counting does not wait for it.
    QMutex lock;
    QList<int32_t> returned;
    std::atomic<bool> stop{false};
    std::thread adder([&] {
        for (int i = 0; i < 300 && !stop.load(); ++i) {
            const int32_t id = AddDevice("busy " + QByteArray::number(i), 100 + i);
            QMutexLocker l(&lock);
            returned << id;
        }
    });
    const auto count = [&] {
        QMutexLocker l(&lock);
        return returned.size();
    };
    QTRY_VERIFY(count() >= 20 || !adder.joinable());
    QList<int32_t> before;
    {
        QMutexLocker l(&lock);
        // Only these ids are demanded of the backup. An add that returns later may or may not be
        // in it, and either is correct.
        before = returned;
    }
    QTemporaryDir target;
    chooseFolder(m_page->backupPathEdit(), 0, target.path());
    Button(m_page.get(), "Backup")->click();
    const int duringOrAfter = count();
    stop = true;
    // Joined before the checks: a failing one returns early, and destroying a std::thread that is
    // still joinable ends the whole program.
    adder.join();
    QCOMPARE(Toast(), QString("Backup data succeed"));
    checkBackupFolder(target.path());
    const QMap<int, int> ports = PortsAlone(ReadFileAlone(target.filePath("devices.db"), kPorts));
    int kept = 0;
    // A failed add has no positive id and is never counted as kept, so it fails the comparison as
    // well.
    for (int32_t id : before)
        kept += id > 0 && ports.contains(id) ? 1 : 0;
    // How many of the adds that returned before the backup it holds.
    QCOMPARE(kept, before.size());
    // Equal counts mean that no add returned while the backup ran, so the overlap was not
    // exercised. That depends on timing and is only a warning.
    if (duringOrAfter == before.size())
        qWarning("no add fell inside the backup this run");
    // No lock is needed any more, since the adding thread has ended.
    for (int32_t id : returned)
        QVERIFY(Kalvo_Client_RemoveDevice(id) >= 0);
}

// A second backup into the same folder replaces the first one's stores whole; a log or
// journal an earlier copy left beside one of them would be laid over it at a restore.
void TestCBackupWidget::backupOverAnEarlierBackup()
{
    QTemporaryDir target;
    const int32_t first = AddDevice("in the first backup", 40);
    QVERIFY(first > 0);
    chooseFolder(m_page->backupPathEdit(), 0, target.path());
    Button(m_page.get(), "Backup")->click();
    QCOMPARE(Toast(), QString("Backup data succeed"));

    // The log records the deletion of all devices. Should it survive beside the new devices.db, a
    // reader would apply it and find the table empty, and the checks for both ids would fail.
    const QByteArray staleLog = LogAfter(target.filePath("devices.db"), "DELETE FROM Devices");
    QVERIFY(!staleLog.isEmpty());
    Write(target.filePath("devices.db-wal"), staleLog);
    Write(target.filePath("devices.db-shm"), "an earlier copy's log index");
    Write(target.filePath("view.db-journal"), "an earlier copy's journal");
    Write(target.filePath("kept.db"), "older, not in the data folder");
    // This log belongs to a store that the backup does not write, so it has to stay; only
    // leftovers beside files being replaced may go.
    Write(target.filePath("kept.db-wal"), "beside no file this backup writes");
    const int32_t second = AddDevice("in the second backup", 41);
    QVERIFY(second > 0);
    // The path field still holds the target from the first backup, so nothing has to be chosen
    // again.
    Button(m_page.get(), "Backup")->click();
    QCOMPARE(Toast(), QString("Backup data succeed"));

    QCOMPARE(Read(target.filePath("kept.db-wal")), QByteArray("beside no file this backup writes"));
    // Both kept files go before the folder check, which rejects any name ending in -wal.
    QVERIFY(QFile::remove(target.filePath("kept.db-wal")));
    QVERIFY(QFile::remove(target.filePath("kept.db")));
    checkBackupFolder(target.path());
    // As a restore reads it: the file with whatever log or journal lies beside it.
    const FileAlone restored = ReadFileAlone(target.filePath("devices.db"), kPorts, {"-journal", "-wal"});
    QCOMPARE(restored.check, QString("ok"));
    const QMap<int, int> ports = PortsAlone(restored);
    QVERIFY(ports.contains(first));
    QVERIFY(ports.contains(second));
    QVERIFY(Kalvo_Client_RemoveDevice(first) >= 0);
    QVERIFY(Kalvo_Client_RemoveDevice(second) >= 0);
}

// The program's own log store is written by its log thread, not by the library: a copy
// taken while a write has put part of its pages in the file holds rows never committed.
void TestCBackupWidget::backupOfTheLogStoreWhileItsWriterWrites()
{
    const QString logs = m_data + "/logs.db";
    // An SQL expression for a body of 2000 equal bytes: 1000 zero bytes become 2000 hex digits
    // "0", and each is replaced by the letter filled in. Committed rows carry A, uncommitted ones
    // B.
    const QString filled = "CAST(replace(hex(zeroblob(1000)), '0', '%1') AS BLOB)";
    const QString committed = filled.arg('A');
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "logs-before");
        db.setDatabaseName(logs);
        // Waits up to five seconds for a lock, because another connection may be using the same
        // store.
        db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
        QVERIFY(db.open());
        QSqlQuery q(db);
        // A table of the test's own, emptied in case it already exists, so that the later count
        // starts from exactly 400 rows.
        QVERIFY(q.exec("CREATE TABLE IF NOT EXISTS held(id INTEGER PRIMARY KEY, body BLOB)"));
        QVERIFY(q.exec("DELETE FROM held"));
        QVERIFY(db.transaction());
        for (int i = 0; i < 400; ++i)
            QVERIFY(q.exec(QString("INSERT INTO held(body) VALUES(%1)").arg(committed)));
        QVERIFY(db.commit());
    }
    QSqlDatabase::removeDatabase("logs-before");

    QTemporaryDir target;
    // The writer sets one of these two flags, and the test goes on once either is up.
    std::atomic<bool> holding{false};
    std::atomic<bool> failed{false};
    std::thread writer([&] {
        {
            // Opened inside the thread, since Qt allows a connection to be used only by the thread
            // that created it.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "logs-writer");
            db.setDatabaseName(logs);
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
            QSqlQuery q(db);
            // A small cache puts the changed pages into the file before the commit.
            if (!db.open() || !q.exec("PRAGMA cache_size=2") || !db.transaction() ||
                !q.exec(QString("UPDATE held SET body = %1").arg(filled.arg('B')))) {
                // Lets the waiting test stop at once instead of running into its timeout.
                failed = true;
            } else {
                holding = true;
                // Ended once the backup has begun its copy of this store.
                const QByteArray copying = torvik::datafiles::Temporary(target.path(), "logs.db", ".copying");
                // The temporary file appears when the copy of this store begins, which is the
                // signal to end the transaction. Until then the changed rows lie in the file
                // uncommitted.
                const auto begun = [&] { return QFileInfo::exists(QFile::decodeName(copying)); };
                QElapsedTimer waited;
                waited.start();
                // Limited to 20 seconds, so the thread ends even if the backup never creates that
                // file.
                while (!begun() && waited.elapsed() < 20000)
                    std::this_thread::yield();
                // Nothing with B is ever committed, so a correct copy holds the A rows alone.
                db.rollback();
            }
        }
        QSqlDatabase::removeDatabase("logs-writer");
    });
    QTRY_VERIFY(holding.load() || failed.load());
    QVERIFY(!failed.load());
    // The uncommitted rows are in the file itself.
    QVERIFY(Read(logs).contains(QByteArray(1000, 'B')));
    chooseFolder(m_page->backupPathEdit(), 0, target.path());
    Button(m_page.get(), "Backup")->click();
    // The writer has to be finished before the checks, as a failing one leaves the function while
    // the thread still refers to its locals.
    writer.join();
    QCOMPARE(Toast(), QString("Backup data succeed"));
    // Counts the rows whose body equals the committed value. A single page copied with B would
    // bring the number below 400.
    const FileAlone copy =
        ReadFileAlone(target.filePath("logs.db"), QString("SELECT count(*) FROM held WHERE body = %1").arg(committed));
    QCOMPARE(copy.check, QString("ok"));
    QCOMPARE(copy.rows.value(0).value(0).toInt(), 400);
}

void TestCBackupWidget::recoveryAsksAndHandsOverToTheRestoreTool_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("handedOver");
    // Only this answer may start the tool; closing the question with Escape counts as a refusal.
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("Escape") << "Escape" << false;
}

void TestCBackupWidget::recoveryAsksAndHandsOverToTheRestoreTool()
{
    QFETCH(QString, answer);
    QFETCH(bool, handedOver);
    QTemporaryDir source;
    // The content is no real database. The page offers the recovery on the strength of the file's
    // presence, which is all this test needs.
    Write(source.filePath("devices.db"), "backup");
    chooseFolder(m_page->recoveryPathEdit(), 1, source.path());

    QString program;
    QStringList arguments;
    // Records the call and reports success without starting anything.
    CDesktopSeams::setLauncher([&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        return true;
    });
    // Set up before the click, because the click opens the question and does not return until it
    // is answered.
    AnswerBox(answer, [](CMessageBox* box) { Save(Picture(box->panel()), "backup-recovery-question"); });
    // Stays at -1 unless the quitter is called, which tells "did not quit" from the exit code 0
    // expected after a hand-over.
    int quitCode = -1;
    CDesktopSeams::setQuitter([&](int code) { quitCode = code; });
    Button(m_page.get(), "Recovery")->click();
    QCOMPARE(quitCode, handedOver ? 0 : -1);
    if (handedOver) {
        // The tool beside the programs (the build's), the data folder where the data is kept
        // ($TORVIK_HOME).
        QVERIFY(!m_flow.filePath("").startsWith(corekit::BuiltAppFolder() + "/"));
        QCOMPARE(program, corekit::BuiltAppFolder() + "/tessary");
        QVERIFY(QFileInfo(program).isExecutable());
        // The order matters to the tool's caller: first the folder to restore from, then the data
        // folder to restore into.
        QCOMPARE(arguments, QStringList({source.path(), m_data}));
    } else {
        QVERIFY(program.isEmpty());
    }
}

void TestCBackupWidget::recoveryRefusesAFolderWithoutData()
{
    QTemporaryDir source;
    // A folder holding pictures but no data file has to be refused before any question or launch.
    Write(source.filePath("maps/floor.png"), "pictures alone are no backup");
    bool launched = false;
    // The assignment is also the return value, so the launcher would report success if it were
    // reached.
    CDesktopSeams::setLauncher([&](const QString&, const QStringList&) { return launched = true; });
    chooseFolder(m_page->recoveryPathEdit(), 1, source.path());
    Button(m_page.get(), "Recovery")->click();
    QCOMPARE(Toast(), QString("No backup data in this path"));
    QVERIFY(!launched);
}

void TestCBackupWidget::recoveryThatCannotStartSaysSoInABox()
{
    QTemporaryDir source;
    Write(source.filePath("devices.db"), "backup");
    chooseFolder(m_page->recoveryPathEdit(), 1, source.path());
    // Reports a failed start, the case in which the program must go on running.
    CDesktopSeams::setLauncher([](const QString&, const QStringList&) { return false; });
    bool quit = false;
    CDesktopSeams::setQuitter([&](int) { quit = true; });
    FancyMessageBox::instance()->setText(QString());

    AnswerBox("Yes");
    QStringList texts;
    QStringList buttons;
    // Collects the non-empty labels of a box; it serves both to recognise the box and to check its
    // wording.
    const auto textsOf = [](CMessageBox* box) {
        QStringList out;
        for (QLabel* label : box->panel()->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                out << label->text();
        return out;
    };
    // Two boxes follow one another: the question, answered by the line above, and then the failure
    // notice. The condition at the end waits for a visible box that mentions the restore tool, so
    // the handler does not act on the question.
    WhenModalShows<CMessageBox>(
        [&](CMessageBox* box) {
            texts = textsOf(box);
            for (QAbstractButton* b : box->customButtons())
                buttons << b->text();
            QVERIFY(Save(Picture(box->panel()), "backup-recovery-cannot-start"));
            box->customButtons().value(0)->click();
        },
        [&](CMessageBox* box) { return box->panel()->isVisible() && textsOf(box).join(" ").contains("restore tool"); });
    Button(m_page.get(), "Recovery")->click();

    // Quitting here would leave the user with neither the program nor a restore.
    QVERIFY(!quit);
    const QString tool = corekit::BuiltAppFolder() + "/tessary";
    QVERIFY2(texts.contains("The restore tool could not be started:\n" + tool + "\nNothing was restored."),
             qPrintable(texts.join(" | ")));
    QCOMPARE(buttons, QStringList{"OK"});
    // The failure is told in the box alone; the toast, emptied above, must still be empty.
    QCOMPARE(Toast(), QString());
}

void TestCBackupWidget::conversionChecksItsPaths_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("toast");
    QTest::newRow("no file") << "" << "/tmp" << "Please select record file format in h264";
    // The extension is compared with regard to case, so .H264 is refused like a missing file.
    QTest::newRow("capital extension") << "/rec/ch1.H264" << "/tmp" << "Please select record file format in h264";
    // The recording need not exist for this row and the next: the folder is checked first, and its
    // message is the one expected.
    QTest::newRow("no folder") << "/rec/ch1.h264" << "" << "please select file path";
    QTest::newRow("missing folder") << "/rec/ch1.h264" << "/nonexistent/out" << "Directory does not exist";
    // The export answers 1 for a missing source as well: the page looks at the file made.
    QTest::newRow("missing recording") << "/nonexistent/ch1.h264" << "TMP" << "Convert failed";
}

void TestCBackupWidget::conversionChecksItsPaths()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);
    QFETCH(QString, toast);
    QTemporaryDir out;
    // Rows cannot name a folder that is created anew for each run, so TMP stands in for it and is
    // replaced here.
    folder.replace("TMP", out.path());
    CDesktopSeams::setFileChooser([file](const QString&, const QString&, const QString&) { return file; });
    Button(m_page.get(), "Browse", 2)->click();
    chooseFolder(m_page->aviFolderEdit(), 3, folder);
    FancyMessageBox::instance()->setText(QString());
    Button(m_page.get(), "H264 to avi Convert")->click();
    QCOMPARE(Toast(), toast);
}

void TestCBackupWidget::conversionMakesAnAviThatFfprobeReads()
{
    // Skipped, not failed, where the tool or the encoder is absent, since neither belongs to the
    // code under test.
    if (QStandardPaths::findExecutable("ffprobe").isEmpty())
        QSKIP("ffprobe not installed");
    const auto loop = CTestPattern::Get(176, 144, 25);
    if (!loop)
        QSKIP("no H.264 encoder");
    // A recording as the library keeps it: frames behind their private headers.
    QTemporaryDir work;
    const QString source = work.filePath("20240304050000.h264");
    FILE* file = std::fopen(QFile::encodeName(source).constData(), "wb");
    QVERIFY(file);
    // Zeroed first, so the fields not set below have a defined value.
    Kalvo_FrameInfo info{};
    info.year = 2024;
    info.month = 3;
    info.day = 4;
    info.frameRate = 25;
    info.width = 176;
    info.height = 144;
    for (const CTestPattern::SFrame& f : *loop) {
        info.data = reinterpret_cast<const uint8_t*>(f.data.constData());
        // The key flag of each frame selects the type written in its header, and the size passed
        // is that of the encoded frame alone.
        QCOMPARE(AddPrivateHead(&info, f.key ? KALVO_FRAME_KEY : KALVO_FRAME_VIDEO, int32_t(f.data.size()), file), 1);
    }
    // Closing flushes the buffered frames; converted earlier, the recording could be cut short.
    std::fclose(file);
    const QString out = work.filePath("out");
    QDir().mkpath(out);
    // The target takes its name from the recording, so this older file is in the way and the page
    // has to ask before it writes.
    Write(out + "/20240304050000.avi", "older AVI");

    CDesktopSeams::setFileChooser([source](const QString&, const QString&, const QString&) { return source; });
    Button(m_page.get(), "Browse", 2)->click();
    chooseFolder(m_page->aviFolderEdit(), 3, out);
    const QString target = out + "/20240304050000.avi";
    // Yes comes last because it replaces the file; the two refusals before it need the older AVI
    // intact.
    for (const QString& answer : {QString("No"), QString("Escape"), QString("Yes")}) {
        QString asked;
        AnswerBox(answer, [&](CMessageBox*) { asked = answer; });
        FancyMessageBox::instance()->setText(QString());
        Button(m_page.get(), "H264 to avi Convert")->click();
        // Filled only when a box really appeared, so this also proves that the question was asked
        // each time.
        QCOMPARE(asked, answer);
        if (answer != "Yes")
            QCOMPARE(Read(target), QByteArray("older AVI"));
    }
    QCOMPARE(Toast(), QString("Convert succeed"));
    QCOMPARE(liveflow::ProbeFile(target).codec, QString("h264"));
    // The finished AVI has to be the only entry, with no partial or hidden file beside it.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList({"20240304050000.avi"}));
}

void TestCBackupWidget::cleanupTestCase()
{
    // The page goes first, while the flow it was created under is still running.
    m_page.reset();
    m_flow.stop();
}

// Creates the QApplication and runs the class above. As that class has Q_OBJECT in a .cpp file,
// its generated moc code is included below; without it the program would not link.
QTEST_MAIN(TestCBackupWidget)
#include "tst_cbackupwidget.moc"
