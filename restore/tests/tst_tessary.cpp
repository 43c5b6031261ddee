#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "cprocesslist.h"
#include "filefixture.h"
#include "tessary.h"

namespace {

QString TessaryProgram()
{
    return QString::fromLocal8Bit(qgetenv("TORVIK_TEST_BIN")) + "/tessary";
}

// An application folder whose "torvik" only leaves a mark that it was started.
struct AppFolder
{
    QTemporaryDir dir;
    QString backup = dir.filePath("backup");
    QString data = dir.filePath("data/users/admin");

    AppFolder()
    {
        Write(backup + "/devices.db", "restored devices");
        Write(backup + "/maps/floor.png", "restored floor");
        Write(data + "/devices.db", "current devices");
        Write(data + "/maps/old.png", "current floor");
        writeStarter(dir.filePath("torvik"));
    }

    void writeStarter(const QString& path)
    {
        const QString temporary = path + ".new";
        Write(temporary, "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n");
        QFile::setPermissions(temporary, QFile::permissions(temporary) | QFile::ExeOwner);
        QFile::remove(path);
        QFile::rename(temporary, path);
    }

    bool started() const { return QFile::exists(dir.filePath("started")); }

    // A running program of that name in this folder; the file is then replaced by the
    // starter, as an update could do while the program runs.
    bool hold(QProcess& holder, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        if (!QFile::copy("/bin/sleep", path))
            return false;
        holder.start(path, {"60"});
        if (!holder.waitForStarted(10000))
            return false;
        if (name == "torvik")
            writeStarter(path);
        return true;
    }

    void startTessary(QProcess& tessary, const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TORVIK_HOME", dir.path());
        tessary.setProcessEnvironment(env);
        tessary.setProcessChannelMode(QProcess::SeparateChannels);
        tessary.start(TessaryProgram(), args);
    }
};

}  // namespace

// The restore tool as a program: its wait for the main program, its copies and the restart.
class TestTessary : public QObject
{
    Q_OBJECT
private slots:
    void waitsWhileTheMainProgramRuns();
    void otherNamesDoNotHoldItBack_data();
    void otherNamesDoNotHoldItBack();
    void missingFolderCopiesNothingButRestarts_data();
    void missingFolderCopiesNothingButRestarts();
    void windowShowsItsText();
};

void TestTessary::waitsWhileTheMainProgramRuns()
{
    AppFolder app;
    QProcess holder;
    QVERIFY(app.hold(holder, "torvik"));
    QVERIFY(CProcessList::isRunning("torvik", app.dir.path()));

    QProcess tessary;
    app.startTessary(tessary, {app.backup, app.data});
    QVERIFY(tessary.waitForStarted(10000));
    QByteArray err;
    QTRY_VERIFY_WITH_TIMEOUT((err += tessary.readAllStandardError()).count("waiting for") >= 2, 20000);
    QCOMPARE(Read(app.data + "/devices.db"), QByteArray("current devices"));
    QVERIFY(!app.started());

    holder.kill();
    holder.waitForFinished(10000);
    QVERIFY(tessary.waitForFinished(30000));
    QCOMPARE(tessary.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tessary.exitCode(), 0);
    QCOMPARE(Read(app.data + "/devices.db"), QByteArray("restored devices"));
    QCOMPARE(QDir(app.data + "/maps").entryList(QDir::Files | QDir::Hidden), QStringList({"floor.png"}));
    QTRY_VERIFY_WITH_TIMEOUT(app.started(), 10000);
}

void TestTessary::otherNamesDoNotHoldItBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("letter case differs") << "Torvik";
    QTest::newRow("longer name") << "torvik2";
}

void TestTessary::otherNamesDoNotHoldItBack()
{
    QFETCH(QString, name);
    AppFolder app;
    QProcess holder;
    QVERIFY(app.hold(holder, name));
    QProcess tessary;
    app.startTessary(tessary, {app.backup, app.data});
    QVERIFY(tessary.waitForFinished(30000));
    QCOMPARE(tessary.exitCode(), 0);
    QVERIFY(!tessary.readAllStandardError().contains("waiting for"));
    QCOMPARE(Read(app.data + "/devices.db"), QByteArray("restored devices"));
    QTRY_VERIFY_WITH_TIMEOUT(app.started(), 10000);
    holder.kill();
    holder.waitForFinished(10000);
}

void TestTessary::missingFolderCopiesNothingButRestarts_data()
{
    QTest::addColumn<int>("form");
    QTest::newRow("no arguments") << 0;
    QTest::newRow("backup folder only") << 1;
    QTest::newRow("empty data folder") << 2;
    QTest::newRow("the same folder twice") << 3;
}

void TestTessary::missingFolderCopiesNothingButRestarts()
{
    QFETCH(int, form);
    AppFolder app;
    const QList<QStringList> forms = {{}, {app.backup}, {app.backup, ""}, {app.data, app.data}};
    QProcess tessary;
    app.startTessary(tessary, forms[form]);
    QVERIFY(tessary.waitForFinished(30000));
    QCOMPARE(tessary.exitCode(), 0);
    QCOMPARE(Read(app.data + "/devices.db"), QByteArray("current devices"));
    QCOMPARE(Read(app.data + "/maps/old.png"), QByteArray("current floor"));
    QTRY_VERIFY_WITH_TIMEOUT(app.started(), 10000);
}

void TestTessary::windowShowsItsText()
{
    Tessary window("/nowhere/backup", "/nowhere/data");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.objectName(), QString("TessaryClass"));
    QCOMPARE(window.size(), QSize(358, 58));
    QCOMPARE(window.windowTitle(), QString("Tessary"));
    auto* label = window.findChild<QLabel*>("label");
    QVERIFY(label);
    QCOMPARE(label->text(), QString("Data is recovering, please wait a moment"));
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    QVERIFY(!QIcon(":/Tessary/Backup.png").isNull());
    QDir().mkpath(TORVIK_GALLERY_DIR);
    QVERIFY(window.grab().save(QString(TORVIK_GALLERY_DIR) + "/tessary.png"));
}

QTEST_MAIN(TestTessary)
#include "tst_tessary.moc"
