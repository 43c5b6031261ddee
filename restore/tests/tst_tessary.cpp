#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QDirIterator>

#include <grp.h>
#include <unistd.h>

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

    // A restore that does not wait: copied, and the main program started again.
    void restoreUnheld(QProcess& tessary)
    {
        startTessary(tessary, {backup, data});
        QVERIFY(tessary.waitForFinished(30000));
        QCOMPARE(tessary.exitCode(), 0);
        QVERIFY(!tessary.readAllStandardError().contains("waiting for"));
        QCOMPARE(Read(data + "/devices.db"), QByteArray("restored devices"));
        QTRY_VERIFY_WITH_TIMEOUT(started(), 10000);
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
    void anotherUsersProgramDoesNotHoldItBack();
    void everyNameIsRestored();
    void translationOnlyForAPlainLanguage_data();
    void translationOnlyForAPlainLanguage();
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
    app.restoreUnheld(tessary);
    QVERIFY(!QTest::currentTestFailed());
    holder.kill();
    holder.waitForFinished(10000);
}

void TestTessary::anotherUsersProgramDoesNotHoldItBack()
{
    // The tool runs as another user than the program it must not wait for.
    if (::geteuid() != 0)
        QSKIP("needs root to run the tool as another user");
    constexpr uid_t kNobody = 65534;
    QTemporaryDir elsewhere;
    QProcess holder;
    QVERIFY(QFile::copy("/bin/sleep", elsewhere.filePath("torvik")));
    holder.start(elsewhere.filePath("torvik"), {"60"});
    QVERIFY(holder.waitForStarted(10000));

    AppFolder app;
    QDirIterator it(app.dir.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QVERIFY(::chown(QFile::encodeName(app.dir.path()).constData(), kNobody, kNobody) == 0);
    while (it.hasNext())
        QVERIFY(::lchown(QFile::encodeName(it.next()).constData(), kNobody, kNobody) == 0);
    QProcess tessary;
    tessary.setChildProcessModifier([] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(127);
    });
    app.restoreUnheld(tessary);
    QVERIFY(!QTest::currentTestFailed());
    holder.kill();
    holder.waitForFinished(10000);
}

void TestTessary::everyNameIsRestored()
{
    AppFolder app;
    const RawRemover remover{app.dir.path()};
    const QList<QByteArray> dataNames = OddNames("ini");
    const QList<QByteArray> pictureNames = OddNames("png");
    for (const QByteArray& name : dataNames)
        QVERIFY(WriteAt(app.backup, name, "restored " + name));
    for (const QByteArray& name : pictureNames)
        QVERIFY(WriteAt(app.backup + "/maps", name, "restored " + name));
    QVERIFY(WriteAt(app.data, dataNames.first(), "current"));
    for (const char* old : {":old.png", "\xff old.png", "-old.gif"})
        QVERIFY(WriteAt(app.data + "/maps", old, "old"));

    QProcess tessary;
    app.startTessary(tessary, {app.backup, app.data});
    QVERIFY(tessary.waitForFinished(30000));
    QCOMPARE(tessary.exitCode(), 0);
    for (const QByteArray& name : dataNames)
        QVERIFY2(ReadAt(app.data, name) == "restored " + name, name.toPercentEncoding().constData());
    for (const QByteArray& name : pictureNames)
        QVERIFY2(ReadAt(app.data + "/maps", name) == "restored " + name, name.toPercentEncoding().constData());
    // What stays in maps/ is the backup's pictures, nothing old and no temporary copy.
    QCOMPARE(RawEntries(app.data + "/maps").size(), pictureNames.size() + 1);
    QCOMPARE(RawEntries(app.data).size(), dataNames.size() + 2);
}

void TestTessary::translationOnlyForAPlainLanguage_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QString>("file");
    QTest::newRow("plain name") << QByteArray("[Local]\nlanguage=en_GB\n") << "/translations/RecoveryData/en_GB.qm";
    QTest::newRow("the installed name") << QByteArray("[local]\nLanguage=SimpChinese\n")
                                        << "/translations/RecoveryData/SimpChinese.qm";
    QTest::newRow("no key") << QByteArray("[Local]\n") << "";
    QTest::newRow("parent folders") << QByteArray("[Local]\nlanguage=../../../tmp/x\n") << "";
    QTest::newRow("absolute path") << QByteArray("[Local]\nlanguage=/tmp/x\n") << "";
    QTest::newRow("a dot") << QByteArray("[Local]\nlanguage=en.GB\n") << "";
}

void TestTessary::translationOnlyForAPlainLanguage()
{
    QFETCH(QByteArray, config);
    QFETCH(QString, file);
    QTemporaryDir app;
    Write(app.filePath("config.ini"), config);
    QCOMPARE(Tessary::translationFile(app.path()), file.isEmpty() ? QString() : app.path() + file);
}

void TestTessary::missingFolderCopiesNothingButRestarts_data()
{
    QTest::addColumn<int>("form");
    QTest::newRow("no arguments") << 0;
    QTest::newRow("backup folder only") << 1;
    QTest::newRow("empty data folder") << 2;
    QTest::newRow("the same folder twice") << 3;
    QTest::newRow("a folder outside data/") << 4;
    QTest::newRow("data/ itself") << 5;
}

void TestTessary::missingFolderCopiesNothingButRestarts()
{
    QFETCH(int, form);
    AppFolder app;
    const QString outside = app.dir.filePath("outside");
    Write(outside + "/maps/kept.png", "outside picture");
    const QList<QStringList> forms = {{},
                                      {app.backup},
                                      {app.backup, ""},
                                      {app.data, app.data},
                                      {app.backup, outside},
                                      {app.backup, app.dir.filePath("data")}};
    QProcess tessary;
    app.startTessary(tessary, forms[form]);
    QVERIFY(tessary.waitForFinished(30000));
    QCOMPARE(tessary.exitCode(), 0);
    QCOMPARE(Read(app.data + "/devices.db"), QByteArray("current devices"));
    QCOMPARE(Read(app.data + "/maps/old.png"), QByteArray("current floor"));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"maps"}));
    QCOMPARE(Read(outside + "/maps/kept.png"), QByteArray("outside picture"));
    QCOMPARE(QDir(app.dir.filePath("data")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"users"}));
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
