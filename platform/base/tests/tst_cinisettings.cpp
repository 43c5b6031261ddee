/*
 * Exercises CIniSettings on files in temporary folders, and the folder lookup through the
 * TORVIK_HOME variable. Tests write with one object and check with another, or with plain
 * QSettings, to see what was stored under which spelling. Qt Test runs the slots one after another
 * and feeds keysMatchWithoutCase one row at a time from its _data function.
 */
#include <QTemporaryDir>
#include <QTest>

#include <thread>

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
    void oneFileFromTwoThreads();
};

void TestCIniSettings::keysMatchWithoutCase_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::newRow("same") << "Path/CapturePath" << "Path/CapturePath";
    QTest::newRow("lower") << "Path/CapturePath" << "path/capturepath";
    QTest::newRow("upper group") << "Local/language" << "LOCAL/Language";
    // Covers the dropped group prefix as well as letter case: written as "General/Key", read as
    // "key".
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
        // Plain QSettings plants the mixed-case spelling without the class under test; leaving the
        // block destroys it, which writes the change out.
        QSettings raw(file, QSettings::IniFormat);
        raw.setValue("Record/IsCover", 1);
    }
    CIniSettings s(file);
    s.SetValue("record/iscover", 0);
    s.Sync();
    QSettings raw(file, QSettings::IniFormat);
    // A write that ignored the stored spelling would list two keys here, "Record/IsCover" and
    // "record/iscover".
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
    // The programs stay where they are installed.
    QCOMPARE(torvik::InProgramFolder("/tessary"), QCoreApplication::applicationDirPath() + "/tessary");
    // The variable belongs to the whole process, so the fallback to the program's own folder shows
    // only once it is cleared.
    qunsetenv("TORVIK_HOME");
    QCOMPARE(torvik::ApplicationFolder(), QCoreApplication::applicationDirPath());
}

void TestCIniSettings::oneFileFromTwoThreads()
{
    // The update poller reads the file while a page writes it: each has its own
    // object, and under the race detector their shared cache must look ordered.
    QTemporaryDir dir;
    const QString file = dir.filePath("config.ini");
    std::thread reader([&file] {
        for (int i = 0; i < 50; ++i) {
            const CIniSettings s(file);
            // The value is not checked, since timing decides whether it is the default or an
            // address already written.
            s.Value("Install/UpdateAddress", "127.0.0.1");
        }
    });
    for (int i = 0; i < 50; ++i) {
        CIniSettings s(file);
        s.SetValue("Install/UpdateAddress", QString("10.0.0.%1").arg(i));
        s.Sync();
    }
    // The thread uses the file name by reference, so it must end before this function does. The
    // last pass wrote i = 49, hence 10.0.0.49.
    reader.join();
    QCOMPARE(CIniSettings(file).Value("install/updateaddress").toString(), QString("10.0.0.49"));
}

QTEST_GUILESS_MAIN(TestCIniSettings)
#include "tst_cinisettings.moc"
