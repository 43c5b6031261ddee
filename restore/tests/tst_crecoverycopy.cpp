#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include "crecoverycopy.h"
#include "datafiles.h"
#include "filefixture.h"
#include "storefixture.h"

namespace {

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// The devices of the store as committed, opened alone as the program would open it.
int Devices(const QString& file)
{
    Store store(file);
    const QString n = store.answer("select count(*) from devices where name like 'device %'");
    return n == "<none>" ? -1 : n.toInt();
}

// Makes file a store in the write-ahead mode whose rows "<prefix> <n>" are in part in
// its log only, as a power cut leaves a store in use (or a plain copy of its files).
bool StoreWithLog(const QString& file, const QString& prefix, int rows)
{
    QTemporaryDir live;
    Store store(live.filePath("s.db"));
    bool made = store.run("PRAGMA journal_mode=WAL") && store.run("PRAGMA wal_autocheckpoint=0") &&
                store.run("create table devices (id integer primary key, name text)");
    for (int i = 0; i < rows && made; ++i) {
        made = store.run(QString("insert into devices (name) values ('%1 %2')").arg(prefix).arg(i)) &&
               (i != rows / 2 || store.run("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile::remove(file);
    QFile::remove(file + "-wal");
    return made && QFileInfo(live.filePath("s.db-wal")).size() > 0 && QFile::copy(live.filePath("s.db"), file) &&
           QFile::copy(live.filePath("s.db-wal"), file + "-wal");
}

// "<rows named old> <rows named new>" of the store, opened as the program opens it.
QString OldAndNew(const QString& file)
{
    Store store(file);
    if (store.answer("PRAGMA integrity_check") != "ok")
        return "damaged";
    return store.answer("select (select count(*) from devices where name like 'old %') || ' ' || "
                        "(select count(*) from devices where name like 'new %')");
}

QList<QByteArray> g_synced;

void NoteSynced(const QByteArray& path)
{
    g_synced << path;
}

}  // namespace

// A backup put back into a data folder: what is replaced, kept, removed, and what is
// never touched when the two folders are not two distinct named folders.
class TestCRecoveryCopy : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void dataFilesReplaceTheirNamesOnly();
    void readOnlyBackupRestoresWritableFiles();
    void mapsHoldTheBackupsPicturesOnly();
    void missingBackupMapsEmptiesTheTarget();
    void unusableFoldersTouchNothing_data();
    void unusableFoldersTouchNothing();
    void aFailedReplacementKeepsTheOldFile();
    void mapsLeadingOutOfTheFolderAreLeftAlone();
    void aStoreWhoseLogStaysIsNotRestored_data();
    void aStoreWhoseLogStaysIsNotRestored();
    void aBackupsOwnLogGoesIntoTheCopy_data();
    void aBackupsOwnLogGoesIntoTheCopy();
    void aCutLeavesTheOldStoreOrTheNew_data();
    void aCutLeavesTheOldStoreOrTheNew();
    void whatIsPutInPlaceIsSyncedFirst();
    void aJournalNamingAnotherFileDeletesNothing_data();
    void aJournalNamingAnotherFileDeletesNothing();
    void theOldStoresJournalNamingAnotherFileIsSetAside_data();
    void theOldStoresJournalNamingAnotherFileIsSetAside();
    void aLongNamedStoresJournalIsSetAsideToo_data();
    void aLongNamedStoresJournalIsSetAsideToo();
    void aJournalSetAsideBeforeACutIsToldAtTheRunAfter();
    void aStoreNotRestoredAfterItsJournalWasSetAsideStaysAsItWas_data();
    void aStoreNotRestoredAfterItsJournalWasSetAsideStaysAsItWas();
    void aStoreNotReplacedPastItsJournalsSetAsideSaysSo();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_backup;
    QString m_data;
    QString m_root;
};

void TestCRecoveryCopy::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_backup = m_dir->filePath("backup");
    m_data = m_dir->filePath("data/users/admin");
    m_root = m_dir->filePath("data");
    QDir().mkpath(m_backup);
    QDir().mkpath(m_data);
}

void TestCRecoveryCopy::dataFilesReplaceTheirNamesOnly()
{
    Write(m_backup + "/devices.db", "new devices");
    Write(m_backup + "/CONFIG.INI", "new config");
    Write(m_backup + "/alarmlink.XML", "new links");
    Write(m_backup + "/notes.txt", "not data");
    Write(m_backup + "/.hidden.db", "hidden");
    Write(m_backup + "/sub/view.db", "in a sub-folder");
    QFile::link(m_backup + "/devices.db", m_backup + "/link.db");
    Write(m_data + "/devices.db", "old devices");
    Write(m_data + "/tour.db", "kept tours");
    // The log of the replaced store goes with it; the log of a store kept stays.
    Write(m_data + "/devices.db-wal", "old log");
    Write(m_data + "/devices.db-shm", "old index");
    Write(m_data + "/devices.db-journal", "old journal");
    Write(m_data + "/tour.db-wal", "kept log");

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();

    QVERIFY(copy.failures().isEmpty());
    QCOMPARE(Read(m_data + "/devices.db"), QByteArray("new devices"));
    QCOMPARE(Read(m_data + "/CONFIG.INI"), QByteArray("new config"));
    QCOMPARE(Read(m_data + "/alarmlink.XML"), QByteArray("new links"));
    QCOMPARE(Read(m_data + "/tour.db"), QByteArray("kept tours"));
    QCOMPARE(Entries(m_data), QStringList({"CONFIG.INI", "alarmlink.XML", "devices.db", "tour.db", "tour.db-wal"}));
}

// A backup on a read-only medium restores files the program can save to again.
void TestCRecoveryCopy::readOnlyBackupRestoresWritableFiles()
{
    {
        Store store(m_backup + "/devices.db");
        QVERIFY(store.run("create table devices (name text)"));
        QVERIFY(store.run("insert into devices values ('device 1')"));
    }
    Write(m_backup + "/config.ini", "[Record]\n");
    Write(m_backup + "/maps/floor.png", "floor");
    for (const QString& file : {"devices.db", "config.ini", "maps/floor.png"})
        QVERIFY(::chmod(QFile::encodeName(m_backup + "/" + file).constData(), 0444) == 0);

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();
    copy.replaceMapPictures();

    QVERIFY(copy.failures().isEmpty());
    for (const QString& file : {"devices.db", "config.ini", "maps/floor.png"}) {
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(m_data + "/" + file).constData(), &st) == 0);
        QVERIFY2((st.st_mode & 0600) == 0600, qPrintable(file));
    }
    Store store(m_data + "/devices.db");
    QVERIFY(store.run("insert into devices values ('device 2')"));
    QCOMPARE(Devices(m_data + "/devices.db"), 2);
}

void TestCRecoveryCopy::mapsHoldTheBackupsPicturesOnly()
{
    Write(m_backup + "/maps/floor.png", "new floor");
    Write(m_backup + "/maps/yard.JPG", "new yard");
    Write(m_backup + "/maps/plan.bmp", "new plan");
    Write(m_backup + "/maps/shed.xpm", "new shed");
    Write(m_backup + "/maps/anim.gif", "not a map picture");
    Write(m_data + "/maps/floor.png", "old floor");
    Write(m_data + "/maps/old.gif", "old gif");
    Write(m_data + "/maps/readme.txt", "any visible file");
    Write(m_data + "/maps/keep/inner.png", "sub-folders stay");

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.replaceMapPictures();

    QVERIFY(copy.failures().isEmpty());
    QCOMPARE(Entries(m_data + "/maps"), QStringList({"floor.png", "keep", "plan.bmp", "shed.xpm", "yard.JPG"}));
    QCOMPARE(Read(m_data + "/maps/floor.png"), QByteArray("new floor"));
    QCOMPARE(Read(m_data + "/maps/keep/inner.png"), QByteArray("sub-folders stay"));
}

void TestCRecoveryCopy::missingBackupMapsEmptiesTheTarget()
{
    Write(m_data + "/maps/floor.png", "old floor");
    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.replaceMapPictures();
    QVERIFY(Entries(m_data + "/maps").isEmpty());

    // Without a maps folder in the data folder it is made, one level.
    QDir(m_data + "/maps").removeRecursively();
    copy.replaceMapPictures();
    QVERIFY(QFileInfo(m_data + "/maps").isDir());
}

void TestCRecoveryCopy::unusableFoldersTouchNothing_data()
{
    QTest::addColumn<QString>("backup");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("root");
    QTest::newRow("no backup folder") << "" << "DATA" << "ROOT";
    QTest::newRow("no data folder") << "DATA" << "" << "ROOT";
    QTest::newRow("blank backup folder") << "  " << "DATA" << "ROOT";
    QTest::newRow("the same folder") << "DATA" << "DATA" << "ROOT";
    QTest::newRow("the same folder spelled apart") << "DATA/../admin/" << "DATA" << "ROOT";
    QTest::newRow("outside the data root") << "BACKUP" << "DATA" << "OTHER";
    QTest::newRow("the data root itself") << "BACKUP" << "DATA" << "DATA";
    QTest::newRow("a link out of the data root") << "BACKUP" << "OTHER/admin" << "OTHER";
}

void TestCRecoveryCopy::unusableFoldersTouchNothing()
{
    QFETCH(QString, backup);
    QFETCH(QString, data);
    QFETCH(QString, root);
    const QString other = m_dir->filePath("other");
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QFile::link(m_data, other + "/admin"));
    for (QString* text : {&backup, &data, &root}) {
        text->replace("BACKUP", m_backup);
        text->replace("DATA", m_data);
        text->replace("ROOT", m_root);
        text->replace("OTHER", other);
    }
    Write(m_backup + "/devices.db", "backup copy");
    Write(m_data + "/devices.db", "only copy");
    Write(m_data + "/maps/floor.png", "only picture");

    CRecoveryCopy copy(backup, data, root);
    QVERIFY(!copy.isUsable());
    copy.copyDataFiles();
    copy.replaceMapPictures();
    QCOMPARE(Read(m_data + "/devices.db"), QByteArray("only copy"));
    QCOMPARE(Read(m_data + "/maps/floor.png"), QByteArray("only picture"));
    QCOMPARE(Entries(m_data), QStringList({"devices.db", "maps"}));
}

void TestCRecoveryCopy::aFailedReplacementKeepsTheOldFile()
{
    // A folder where the file should go cannot be replaced by a file.
    Write(m_backup + "/view.db", "new view");
    Write(m_backup + "/tour.db", "new tour");
    Write(m_data + "/view.db/inside", "old");
    Write(m_backup + "/maps/floor.png", "new floor");
    Write(m_data + "/maps/floor.png/inside", "old picture folder");

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();
    QCOMPARE(copy.failures(), QStringList({"view.db"}));
    QCOMPARE(Read(m_data + "/view.db/inside"), QByteArray("old"));
    QCOMPARE(Read(m_data + "/tour.db"), QByteArray("new tour"));
    QCOMPARE(Entries(m_data), QStringList({"maps", "tour.db", "view.db"}));

    copy.replaceMapPictures();
    QCOMPARE(copy.failures(), QStringList({"floor.png"}));
    QCOMPARE(Entries(m_data + "/maps"), QStringList({"floor.png"}));
}

void TestCRecoveryCopy::mapsLeadingOutOfTheFolderAreLeftAlone()
{
    // Another account's pictures, shown through a link in this account's folder.
    const QString elsewhere = m_root + "/users/other/maps";
    Write(elsewhere + "/theirs.png", "their picture");
    QVERIFY(QFile::link(elsewhere, m_data + "/maps"));
    Write(m_backup + "/maps/floor.png", "new floor");

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.replaceMapPictures();

    QCOMPARE(Entries(elsewhere), QStringList({"theirs.png"}));
    QCOMPARE(Read(elsewhere + "/theirs.png"), QByteArray("their picture"));
    QCOMPARE(copy.failures(), QStringList({"floor.png"}));
}

void TestCRecoveryCopy::aStoreWhoseLogStaysIsNotRestored_data()
{
    QTest::addColumn<QString>("blocked");
    QTest::addColumn<QStringList>("reasons");
    const QString reason = "devices.db was not restored: %1 could not be removed";
    // Root removes files from a read-only folder; a folder in a file's place stops anyone.
    QTest::newRow("a folder in the log's place") << "devices.db-wal" << QStringList{reason.arg("devices.db-wal")};
    QTest::newRow("a folder in the journal's place") << "devices.db-journal"
                                                     << QStringList{reason.arg("devices.db-journal")};
    QTest::newRow("a folder in the log index's place") << "devices.db-shm" << QStringList{reason.arg("devices.db-shm")};
    // The restored copy cannot even be made there, which is said as a failed copy.
    QTest::newRow("a read-only folder") << "" << QStringList();
}

void TestCRecoveryCopy::aStoreWhoseLogStaysIsNotRestored()
{
    QFETCH(QString, blocked);
    QFETCH(QStringList, reasons);
    Write(m_backup + "/devices.db", "restored devices");
    Write(m_backup + "/view.db", "restored view");
    Write(m_data + "/devices.db", "current devices");
    Write(m_data + "/devices.db-wal", "current log");
    if (!blocked.isEmpty()) {
        QFile::remove(m_data + "/" + blocked);
        Write(m_data + "/" + blocked + "/inside", "in the way");
    } else {
        QVERIFY(QFile::setPermissions(m_data, QFile::ReadOwner | QFile::ExeOwner));
        if (::access(QFile::encodeName(m_data).constData(), W_OK) == 0) {
            QFile::setPermissions(m_data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("this user writes into a read-only folder");
        }
    }
    const QStringList before = Entries(m_data);

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();
    QFile::setPermissions(m_data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The store stays as it was, with its log, and says why; the others are restored.
    QCOMPARE(Read(m_data + "/devices.db"), QByteArray("current devices"));
    QCOMPARE(copy.reasons(), reasons);
    if (blocked != "devices.db-wal")
        QCOMPARE(Read(m_data + "/devices.db-wal"), QByteArray("current log"));
    if (blocked.isEmpty()) {
        QCOMPARE(copy.failures(), QStringList({"devices.db", "view.db"}));
        QCOMPARE(Entries(m_data), before);
    } else {
        QCOMPARE(copy.failures(), QStringList({"devices.db"}));
        QCOMPARE(Read(m_data + "/view.db"), QByteArray("restored view"));
        QCOMPARE(Entries(m_data), QStringList(before + QStringList{"view.db"}));
    }
}

void TestCRecoveryCopy::aBackupsOwnLogGoesIntoTheCopy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("devices");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("a log of committed rows") << "log" << 50 << QStringList();
    // A transaction under way when the files were copied: the journal takes it back.
    QTest::newRow("a journal of a transaction cut off") << "journal" << 100 << QStringList();
    QTest::newRow("a log that is a folder")
        << "log folder" << -1 << QStringList{"devices.db was not restored: the backup's devices.db-wal could not be moved into it"};
    // Read as a file, a pipe waits for a writer: the tool would never start the program again.
    QTest::newRow("a journal that is a pipe")
        << "journal pipe" << -1
        << QStringList{"devices.db was not restored: the backup's devices.db-journal could not be moved into it"};
    QTest::newRow("a log beside a damaged store")
        << "damaged store" << -1 << QStringList{"devices.db was not restored: the backup's log could not be moved into it"};
}

void TestCRecoveryCopy::aBackupsOwnLogGoesIntoTheCopy()
{
    QFETCH(QString, kind);
    QFETCH(int, devices);
    QFETCH(QStringList, reasons);
    const QString file = m_backup + "/devices.db";
    // The backup is the operator's plain copy of the files of a store in use.
    QTemporaryDir live;
    {
        Store store(live.filePath("devices.db"));
        QVERIFY(store.run(kind == "journal" ? "PRAGMA journal_mode=DELETE" : "PRAGMA journal_mode=WAL"));
        QVERIFY(store.run("PRAGMA wal_autocheckpoint=0"));
        QVERIFY(store.run("create table devices (id integer primary key, name text)"));
        QVERIFY(store.run("PRAGMA wal_checkpoint(TRUNCATE)"));
        const int committed = kind == "log" || kind == "log folder" ? 50 : 100;
        for (int i = 0; i < committed; ++i)
            QVERIFY(store.run(QString("insert into devices (name) values ('device %1 %2')").arg(i).arg(QString(500, 'y'))));
        if (kind == "journal") {
            // A cache too small for the transaction writes changed pages into the file before it ends.
            QVERIFY(store.run("PRAGMA cache_size=1"));
            QVERIFY(store.run("begin"));
            QVERIFY(store.run("update devices set name = 'changed'"));
            for (int i = 0; i < 300; ++i)
                QVERIFY(store.run(QString("insert into devices (name) values ('%1')").arg(QString(500, 'x'))));
        } else if (kind == "damaged store") {
            // The log holds a few pages only; the rest of the store is in the file.
            QVERIFY(store.run("PRAGMA wal_checkpoint(TRUNCATE)"));
            QVERIFY(store.run("insert into devices (name) values ('one more')"));
        }
        const QString side = kind == "journal" ? "-journal" : "-wal";
        QVERIFY(QFileInfo(live.filePath("devices.db" + side)).size() > 0);
        QVERIFY(QFile::copy(live.filePath("devices.db"), file));
        if (kind == "log folder")
            Write(file + "-wal/inside", "no log");
        else if (kind == "journal pipe")
            QVERIFY(::mkfifo(QFile::encodeName(file + "-journal").constData(), 0600) == 0);
        else
            QVERIFY(QFile::copy(live.filePath("devices.db" + side), file + side));
        if (kind == "log")
            QVERIFY(QFile::copy(live.filePath("devices.db-shm"), file + "-shm"));
        if (kind == "damaged store")
            Write(file, QByteArray(QFileInfo(file).size(), 'x'));
        if (kind == "journal")
            QVERIFY(store.run("rollback"));
    }
    // The file alone misses what its log or journal holds.
    QTemporaryDir alone;
    QVERIFY(QFile::copy(file, alone.filePath("devices.db")));
    QVERIFY(Devices(alone.filePath("devices.db")) != devices || devices < 0);
    const QStringList backupBefore = Entries(m_backup);
    QByteArray backupLog = Read(file + "-wal");
    Write(m_data + "/devices.db", "current devices");

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();

    // The copy stands alone with every committed row, or the store stays as it was;
    // the backup is not touched.
    if (devices < 0)
        QCOMPARE(Read(m_data + "/devices.db"), QByteArray("current devices"));
    else
        QCOMPARE(Devices(m_data + "/devices.db"), devices);
    QCOMPARE(copy.reasons(), reasons);
    QCOMPARE(copy.failures(), reasons.isEmpty() ? QStringList() : QStringList{"devices.db"});
    QCOMPARE(Entries(m_data), QStringList{"devices.db"});
    QCOMPARE(Entries(m_backup), backupBefore);
    QCOMPARE(Read(file + "-wal"), backupLog);
    if (devices < 0)
        return;
    Store restored(m_data + "/devices.db");
    QCOMPARE(restored.answer("PRAGMA integrity_check"), QString("ok"));
}

void TestCRecoveryCopy::aCutLeavesTheOldStoreOrTheNew_data()
{
    QTest::addColumn<int>("step");
    const char* steps[] = {"the copy made", "the backup's log beside it", "the backup's log moved into it",
                           "the old store's log moved into it", "its log index removed", "its journal removed",
                           "its log removed", "the folder synced"};
    for (int i = 0; i < int(std::size(steps)); ++i)
        QTest::newRow(steps[i]) << i + 1;
}

// Both stores hold committed rows in their logs only: a restore cut after any of its
// steps leaves the old store whole or the new one, never a mixture or a loss.
void TestCRecoveryCopy::aCutLeavesTheOldStoreOrTheNew()
{
    QFETCH(int, step);
    QVERIFY(StoreWithLog(m_data + "/devices.db", "old", 30));
    QVERIFY(StoreWithLog(m_backup + "/devices.db", "new", 40));

    CRecoveryCopy cut(m_backup, m_data, m_root);
    cut.stopAfterStep(step);
    cut.copyDataFiles();
    QVERIFY(cut.stopped());
    const QString found = OldAndNew(m_data + "/devices.db");
    QVERIFY2(found == "30 0" || found == "0 40", qPrintable(found));

    // Run again, the restore ends what the cut left.
    CRecoveryCopy again(m_backup, m_data, m_root);
    again.copyDataFiles();
    QVERIFY(again.failures().isEmpty());
    QCOMPARE(OldAndNew(m_data + "/devices.db"), QString("0 40"));
    QCOMPARE(Entries(m_data), QStringList{"devices.db"});
}

// Each file is on the disk under its temporary name before it takes its place, and
// its folder after.
void TestCRecoveryCopy::whatIsPutInPlaceIsSyncedFirst()
{
    namespace df = torvik::datafiles;
    QVERIFY(StoreWithLog(m_data + "/devices.db", "old", 30));
    QVERIFY(StoreWithLog(m_backup + "/devices.db", "new", 40));
    Write(m_backup + "/config.ini", "[Record]\n");
    Write(m_backup + "/maps/floor.png", "floor");

    CRecoveryCopy copy(m_backup, m_data, m_root);
    g_synced.clear();
    df::SetSyncWatch(NoteSynced);
    copy.copyDataFiles();
    copy.replaceMapPictures();
    df::SetSyncWatch(nullptr);

    QVERIFY(copy.failures().isEmpty());
    const QList<QPair<QString, QByteArray>> placed = {
        {m_data, "devices.db"}, {m_data, "config.ini"}, {m_data + "/maps", "floor.png"}};
    for (const auto& [folder, name] : placed) {
        const qsizetype file = g_synced.lastIndexOf(df::Temporary(folder, name, ".restoring"));
        QVERIFY2(file >= 0, name.constData());
        QVERIFY2(g_synced.indexOf(QFile::encodeName(folder), file) > file, name.constData());
    }
}

void TestCRecoveryCopy::aJournalNamingAnotherFileDeletesNothing_data()
{
    QTest::addColumn<QString>("named");
    QTest::newRow("a file outside the data folder") << "OUTSIDE/precious.txt";
    QTest::newRow("a file inside the data folder") << "DATA/alarmlink.xml";
}

// Rolling a journal back deletes the file its super-journal record names: a backup's
// journal must not choose a file to delete.
void TestCRecoveryCopy::aJournalNamingAnotherFileDeletesNothing()
{
    QFETCH(QString, named);
    named.replace("OUTSIDE", m_dir->filePath("elsewhere")).replace("DATA", m_data);
    Write(named, "precious");
    const QString file = m_backup + "/devices.db";
    // A transaction under way when the files were copied, as in a plain copy of a store in use.
    QVERIFY(StoreWithJournal(file, QFile::encodeName(named)));
    const QByteArray backupJournal = Read(file + "-journal");
    Write(m_data + "/devices.db", "current devices");

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();

    QCOMPARE(Read(named), QByteArray("precious"));
    QCOMPARE(Read(file + "-journal"), backupJournal);
    QCOMPARE(copy.failures(), QStringList{"devices.db"});
    QCOMPARE(copy.reasons(),
             QStringList{QString("devices.db was not restored: the backup's devices.db-journal names "
                                 "another file to delete with it (%1)")
                             .arg(named)});
    QCOMPARE(Read(m_data + "/devices.db"), QByteArray("current devices"));
}

void TestCRecoveryCopy::theOldStoresJournalNamingAnotherFileIsSetAside_data()
{
    QTest::addColumn<QString>("journal");  // "names": naming the file; "pipe": a pipe in its place
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("earlier");  // a journal set aside by an earlier restore is there
    QTest::addColumn<QString>("aside");
    QTest::newRow("naming a file outside the data folder")
        << "names" << "OUTSIDE/precious.txt" << false << "devices.db-journal.set-aside";
    QTest::newRow("naming a data file the backup does not hold")
        << "names" << "DATA/alarmlink.xml" << false << "devices.db-journal.set-aside";
    QTest::newRow("an earlier one set aside") << "names" << "OUTSIDE/precious.txt" << true
                                              << "devices.db-journal.set-aside-2";
    // Read as a file, a pipe waits for a writer: the tool would never start the program again.
    QTest::newRow("a pipe in the journal's place") << "pipe" << "" << false << "";
}

// The store a restore replaces is opened to move its log in, which rolls its journal
// back: one that names another file would delete that file.
void TestCRecoveryCopy::theOldStoresJournalNamingAnotherFileIsSetAside()
{
    QFETCH(QString, journal);
    QFETCH(QString, named);
    QFETCH(bool, earlier);
    QFETCH(QString, aside);
    named.replace("OUTSIDE", m_dir->filePath("elsewhere")).replace("DATA", m_data);
    if (!named.isEmpty())
        Write(named, "precious");
    const QString old = m_data + "/devices.db";
    if (journal == "names")
        QVERIFY(StoreWithJournal(old, QFile::encodeName(named)));
    else
        QVERIFY(StoreWithJournal(old) && QFile::remove(old + "-journal") &&
                ::mkfifo(QFile::encodeName(old + "-journal").constData(), 0600) == 0);
    const QByteArray oldJournal = journal == "names" ? Read(old + "-journal") : QByteArray();
    if (earlier)
        Write(old + "-journal.set-aside", "earlier journal");
    Write(m_backup + "/devices.db", "restored devices");
    const QStringList namedFolder = Entries(QFileInfo(named).path());

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();

    // The store is restored; the journal is kept unread and said so, and nothing else changes.
    QCOMPARE(copy.failures(), QStringList());
    QCOMPARE(Read(old), QByteArray("restored devices"));
    QStringList left{"devices.db"};
    if (!named.isEmpty()) {
        QCOMPARE(Read(named), QByteArray("precious"));
        if (!named.startsWith(m_data))
            QCOMPARE(Entries(QFileInfo(named).path()), namedFolder);
        QStringList reasons{QString("devices.db-journal names another file to delete with it (%1); "
                                    "it was set aside unread as %2")
                                .arg(named, aside)};
        // The earlier one is told of again.
        if (earlier)
            reasons.prepend("A journal of devices.db that names another file to delete with it was set aside unread "
                            "by an earlier restore, as devices.db-journal.set-aside");
        QCOMPARE(copy.reasons(), reasons);
        QCOMPARE(Read(m_data + "/" + aside), oldJournal);
        left << aside;
    } else {
        QCOMPARE(copy.reasons(), QStringList());
    }
    if (earlier) {
        QCOMPARE(Read(old + "-journal.set-aside"), QByteArray("earlier journal"));
        left << "devices.db-journal.set-aside";
    }
    if (named.startsWith(m_data))
        left << QFileInfo(named).fileName();
    left.sort();
    QCOMPARE(Entries(m_data), left);
}

void TestCRecoveryCopy::aLongNamedStoresJournalIsSetAsideToo_data()
{
    QTest::addColumn<int>("length");  // of the store's name; its journal's name is 8 longer
    QTest::newRow("a short name") << 10;
    QTest::newRow("a journal's name 10 short of the limit") << 255 - 8 - 10;
    QTest::newRow("a journal's name at the limit") << 255 - 8;
}

// A store whose name leaves its journal's name (8 longer) within the file-name limit: the
// journal naming another file is set aside all the same and the store restored.
void TestCRecoveryCopy::aLongNamedStoresJournalIsSetAsideToo()
{
    QFETCH(int, length);
    const QString name = QString(length - 3, 'd') + ".db";
    const QString named = m_dir->filePath("elsewhere/precious.txt");
    Write(named, "precious");
    const QString old = m_data + "/" + name;
    QVERIFY(StoreWithJournal(old, QFile::encodeName(named)));
    const QByteArray journal = Read(old + "-journal");
    Write(m_backup + "/" + name, "restored devices");

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();

    QCOMPARE(Read(named), QByteArray("precious"));
    QVERIFY2(copy.failures().isEmpty(), qPrintable(copy.reasons().join("; ").right(160)));
    QCOMPARE(Read(old), QByteArray("restored devices"));
    // The operator is told the name the journal was kept under.
    const QString aside = copy.reasons().value(0).section(" as ", -1);
    QCOMPARE(Read(m_data + "/" + aside), journal);
    QStringList left{name, aside};
    left.sort();
    QCOMPARE(Entries(m_data), left);
}

// A power cut right after the journal was set aside, the restore run again: the operator
// still hears that a journal was set aside, and where it is.
void TestCRecoveryCopy::aJournalSetAsideBeforeACutIsToldAtTheRunAfter()
{
    const QString named = m_dir->filePath("elsewhere/precious.txt");
    Write(named, "precious");
    const QString old = m_data + "/devices.db";
    QVERIFY(StoreWithJournal(old, QFile::encodeName(named)));
    Write(m_backup + "/devices.db", "restored devices");
    {
        CRecoveryCopy cut(m_backup, m_data, m_root);
        cut.stopAfterStep(3);
        cut.copyDataFiles();
        QVERIFY(QFile::exists(old + "-journal.set-aside"));
        QVERIFY(!QFile::exists(old + "-journal"));
    }
    CRecoveryCopy again(m_backup, m_data, m_root);
    again.copyDataFiles();
    QCOMPARE(again.failures(), QStringList());
    QCOMPARE(Read(old), QByteArray("restored devices"));
    QVERIFY2(again.reasons().join(' ').contains("devices.db-journal.set-aside"), qPrintable(again.reasons().join("; ")));
}

void TestCRecoveryCopy::aStoreNotRestoredAfterItsJournalWasSetAsideStaysAsItWas_data()
{
    QTest::addColumn<bool>("namesAnother");
    QTest::newRow("a journal naming another file") << true;
    // Not set aside but removed with the other sides before the log's place was found taken.
    QTest::newRow("a journal of its own") << false;
}

// The journal set aside, then the store not replaced after all (something in its log's
// place): the store the operator is told "stays as it was" holds its committed rows.
void TestCRecoveryCopy::aStoreNotRestoredAfterItsJournalWasSetAsideStaysAsItWas()
{
    QFETCH(bool, namesAnother);
    const QString named = m_dir->filePath("elsewhere/precious.txt");
    Write(named, "precious");
    const QString old = m_data + "/devices.db";
    QVERIFY(StoreWithJournal(old, namesAnother ? QFile::encodeName(named) : QByteArray()));
    const QByteArray journal = Read(old + "-journal");
    Write(old + "-wal/inside", "in the log's place");
    Write(m_backup + "/devices.db", "restored devices");

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();
    QCOMPARE(copy.failures(), QStringList{"devices.db"});
    QCOMPARE(copy.reasons(), QStringList{"devices.db was not restored: devices.db-wal could not be removed"});
    QCOMPARE(Read(named), QByteArray("precious"));
    QCOMPARE(Entries(m_data), QStringList({"devices.db", "devices.db-journal", "devices.db-wal"}));
    QCOMPARE(Read(old + "-journal"), journal);
    QDir(old + "-wal").removeRecursively();
    // Opened alone, as the program opens it next.
    QCOMPARE(Devices(old), 100);
}

// The journal set aside, then the store not replaced after all (its log held by another
// program): the operator learns the store no longer stays as it was, and where its
// journal is.
void TestCRecoveryCopy::aStoreNotReplacedPastItsJournalsSetAsideSaysSo()
{
    const QString named = m_dir->filePath("elsewhere/precious.txt");
    Write(named, "precious");
    const QString old = m_data + "/devices.db";
    QVERIFY(StoreWithJournal(old, QFile::encodeName(named)));
    const QByteArray journal = Read(old + "-journal");
    Write(old + "-wal", "current log");
    Write(m_backup + "/devices.db", "restored devices");
    LockedElsewhere lock(old);
    QVERIFY(lock.held());

    CRecoveryCopy copy(m_backup, m_data, m_root);
    copy.copyDataFiles();
    QCOMPARE(copy.failures(), QStringList{"devices.db"});
    QCOMPARE(copy.reasons(),
             QStringList{QString("devices.db was not restored: its log could not be moved into it. It was left without "
                                 "its journal: devices.db-journal names another file to delete with it (%1); it was "
                                 "set aside unread as devices.db-journal.set-aside")
                             .arg(named)});
    QCOMPARE(Read(old + "-journal.set-aside"), journal);
    QCOMPARE(Read(named), QByteArray("precious"));
    QCOMPARE(Entries(m_data), QStringList({"devices.db", "devices.db-journal.set-aside", "devices.db-wal"}));
}

QTEST_MAIN(TestCRecoveryCopy)
#include "tst_crecoverycopy.moc"
