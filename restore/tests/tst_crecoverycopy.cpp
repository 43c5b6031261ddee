#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "crecoverycopy.h"
#include "filefixture.h"

namespace {

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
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
    void mapsHoldTheBackupsPicturesOnly();
    void missingBackupMapsEmptiesTheTarget();
    void unusableFoldersTouchNothing_data();
    void unusableFoldersTouchNothing();
    void aFailedReplacementKeepsTheOldFile();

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

QTEST_MAIN(TestCRecoveryCopy)
#include "tst_crecoverycopy.moc"
