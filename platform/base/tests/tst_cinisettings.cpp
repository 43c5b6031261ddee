#include <QTemporaryDir>
#include <QTest>

#include "appfolder.h"
#include "cinisettings.h"

class TestCIniSettings : public QObject
{
    Q_OBJECT
private slots:
    void keysMatchWithoutCase_data();
    void keysMatchWithoutCase();
    void writeKeepsStoredSpelling();
    void applicationFolderFollowsEnvironment();
};

void TestCIniSettings::keysMatchWithoutCase_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("same") << "Path/CapturePath" << "Path/CapturePath";
    QTest::newRow("lower") << "Path/CapturePath" << "path/capturepath";
    QTest::newRow("upper group") << "Local/language" << "LOCAL/Language";
    QTest::newRow("general") << "General/Key" << "key";
}

void TestCIniSettings::keysMatchWithoutCase()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    QTemporaryDir dir;
    const QString file = dir.filePath("config.ini");
    {
        CIniSettings s(file);
        s.SetValue(written, "v1");
        s.Sync();
    }
    CIniSettings s(file);
    QVERIFY(s.Contains(read));
    QCOMPARE(s.Value(read).toString(), QString("v1"));
    QCOMPARE(s.Value("Other/Missing", 7).toInt(), 7);
}

void TestCIniSettings::writeKeepsStoredSpelling()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("config.ini");
    {
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue("Record/IsCover", 1);
    }
    CIniSettings s(file);
    s.SetValue("record/iscover", 0);
    s.Sync();
    QSettings raw(file, QSettings::IniFormat);
    QCOMPARE(raw.allKeys(), QStringList{"Record/IsCover"});
    QCOMPARE(raw.value("Record/IsCover").toInt(), 0);
    s.Remove("RECORD/ISCOVER");
    QVERIFY(!s.Contains("Record/IsCover"));
}

void TestCIniSettings::applicationFolderFollowsEnvironment()
{
    QTemporaryDir dir;
    qputenv("TORVIK_HOME", dir.path().toLocal8Bit());
    QCOMPARE(torvik::ApplicationFolder(), QDir::cleanPath(dir.path()));
    QCOMPARE(torvik::InApplicationFolder("/ErrorLog"), QDir::cleanPath(dir.path()) + "/ErrorLog");
    qunsetenv("TORVIK_HOME");
    QCOMPARE(torvik::ApplicationFolder(), QCoreApplication::applicationDirPath());
}

QTEST_GUILESS_MAIN(TestCIniSettings)
#include "tst_cinisettings.moc"
