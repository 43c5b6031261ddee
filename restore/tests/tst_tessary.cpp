#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QDirIterator>

#include <optional>

#include <grp.h>
#include <unistd.h>

#include "appfolder.h"
#include "cprocesslist.h"
#include "filefixture.h"
#include "storefixture.h"
#include "tessary.h"

namespace {

QString TessaryProgram()
{
    return QString::fromLocal8Bit(qgetenv("TORVIK_TEST_BIN")) + "/tessary";
}

// An installation: the programs' folder with a copy of the restore tool and a "torvik"
// that only leaves a mark of the data folder it was given; the data kept apart in a
// folder of their own ($TORVIK_HOME) or, without it, in the programs' folder.
struct AppFolder
{
    QTemporaryDir dir;
    bool apart;
    QString programs = dir.filePath("programs");
    QString home = apart ? dir.filePath("home") : programs;
    QString backup = home + "/backup";
    QString data = home + "/data/users/admin";
    // A session's runtime folder, as a desktop login gives one: without it Qt says so on
    // the console, which the quiet console's checks would take for the tool's.
    QString runtime = dir.filePath("runtime");

    explicit AppFolder(bool dataApart = true)
        : apart(dataApart)
    {
        QDir().mkpath(programs);
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!QFile::copy(TessaryProgram(), programs + "/tessary"))
            qWarning() << "no copy of" << TessaryProgram();
        // The shared libraries the programs find beside them.
        const QDir built(QString::fromLocal8Bit(qgetenv("TORVIK_TEST_BIN")));
        for (const QString& library : built.entryList({QStringLiteral("lib*.so*")}, QDir::Files))
            QFile::link(built.filePath(library), programs + "/" + library);
        Write(backup + "/devices.db", "restored devices");
        Write(backup + "/maps/floor.png", "restored floor");
        Write(data + "/devices.db", "current devices");
        Write(data + "/maps/old.png", "current floor");
        writeStarter(programs + "/torvik");
    }

    void writeStarter(const QString& path)
    {
        const QString temporary = path + ".new";
        Write(temporary, "#!/bin/sh\nprintf '%s' \"$TORVIK_HOME\" > \"$(dirname \"$0\")/started.new\"\n"
                         "mv \"$(dirname \"$0\")/started.new\" \"$(dirname \"$0\")/started\"\n");
        QFile::setPermissions(temporary, QFile::permissions(temporary) | QFile::ExeOwner | QFile::ExeOther);
        QFile::remove(path);
        QFile::rename(temporary, path);
    }

    bool started() const { return QFile::exists(programs + "/started"); }
    // The data folder the started program was given: the one the tool was given.
    QByteArray startedOn() const { return Read(programs + "/started"); }
    QByteArray given() const { return apart ? QFile::encodeName(home) : QByteArray(); }

    // The environment of a program of this installation working on dataHome: $TORVIK_HOME,
    // or none when the data are kept with the programs.
    QProcessEnvironment environment(const QString& dataHome) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("QT_LOGGING_RULES");
        env.insert("XDG_RUNTIME_DIR", runtime);
        if (dataHome == programs)
            env.remove("TORVIK_HOME");
        else
            env.insert("TORVIK_HOME", dataHome);
        return env;
    }

    // A running program of that name in the programs' folder, working on dataHome (by
    // default this installation's; a relative one is named from workingFolder); the file
    // is then replaced by the starter, as an update could do while the program runs.
    bool hold(QProcess& holder, const QString& name, const QString& dataHome = QString(),
              const QString& workingFolder = QString())
    {
        const QString path = programs + "/" + name;
        QFile::remove(path);
        if (!QFile::copy("/bin/sleep", path))
            return false;
        holder.setProcessEnvironment(environment(dataHome.isEmpty() ? home : dataHome));
        if (!workingFolder.isEmpty())
            holder.setWorkingDirectory(workingFolder);
        holder.start(path, {"60"});
        if (!holder.waitForStarted(10000))
            return false;
        if (name == "torvik")
            writeStarter(path);
        return true;
    }

    // A restore that does not wait: copied, and the main program started again, with
    // nothing said on the console.
    void restoreUnheld(QProcess& tessary)
    {
        startTessary(tessary, {backup, data});
        QVERIFY(tessary.waitForFinished(30000));
        QCOMPARE(tessary.exitCode(), 0);
        QCOMPARE(tessary.readAllStandardError(), QByteArray());
        QCOMPARE(tessary.readAllStandardOutput(), QByteArray());
        QCOMPARE(Read(data + "/devices.db"), QByteArray("restored devices"));
        QTRY_VERIFY_WITH_TIMEOUT(started(), 10000);
    }

    // With traced, the tool's trace lines are on its console.
    void startTessary(QProcess& tessary, const QStringList& args, bool traced = false)
    {
        QProcessEnvironment env = environment(home);
        if (traced)
            env.insert("QT_LOGGING_RULES", "torvik.trace.debug=true");
        tessary.setProcessEnvironment(env);
        tessary.setProcessChannelMode(QProcess::SeparateChannels);
        // Started in the installation's top folder, where "home" names its data.
        tessary.setWorkingDirectory(dir.path());
        tessary.start(programs + "/tessary", args);
    }
};

// What a restore run in this process told in its box.
struct Told
{
    QString box;   // the box's object name, empty when none showed
    QString text;
    bool grabbed = false;
    bool whole = false;  // no word of the text is wider than the box's line, which would cut it off
};

// Restores app's backup with the tool's window shown in this process, whose own folder
// holds no main program to wait for or start; a box the restore shows is read, grabbed
// to picture in the gallery and answered.
void RestoreInWindow(const AppFolder& app, const QString& picture, Told& told)
{
    qputenv("TORVIK_HOME", QFile::encodeName(app.home));
    Tessary window(app.backup, app.data);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QDir().mkpath(TORVIK_GALLERY_DIR);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = window.findChild<QMessageBox*>();
        if (!box || !box->isVisible())
            return;
        poll.stop();
        told.box = box->objectName();
        // As the operator reads it: without the unseen break opportunities in long names.
        told.text = box->text().remove(QChar(0x200B));
        const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
        told.whole = label != nullptr;
        for (const QString& word : box->text().split(QRegularExpression("[\\s\\x{200B}]+"), Qt::SkipEmptyParts))
            told.whole = told.whole && label->fontMetrics().horizontalAdvance(word) <= label->contentsRect().width();
        told.grabbed = box->grab().save(QString(TORVIK_GALLERY_DIR) + "/" + picture);
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    window.RecoveryData();
    qunsetenv("TORVIK_HOME");
}

}  // namespace

// The restore tool as a program: its wait for the main program, its copies and the restart.
class TestTessary : public QObject
{
    Q_OBJECT
private slots:
    void waitsWhileTheMainProgramRuns_data();
    void waitsWhileTheMainProgramRuns();
    void othersDoNotHoldItBack_data();
    void othersDoNotHoldItBack();
    void waitingSaysWhatAndCancels();
    void anotherUsersProgramDoesNotHoldItBack();
    void everyNameIsRestored();
    void translationOnlyForAPlainLanguage_data();
    void translationOnlyForAPlainLanguage();
    void missingFolderCopiesNothingButRestarts_data();
    void missingFolderCopiesNothingButRestarts();
    void windowShowsItsText();
    void whatStaysIsNamedInABox();
    void theOldStoresJournalIsReadOnlyIfItsOwn_data();
    void theOldStoresJournalIsReadOnlyIfItsOwn();
    void aJournalSetAsideIsToldInABox_data();
    void aJournalSetAsideIsToldInABox();
};

void TestTessary::waitsWhileTheMainProgramRuns_data()
{
    QTest::addColumn<bool>("apart");
    QTest::addColumn<bool>("relative");  // the program's $TORVIK_HOME named from its working folder
    QTest::newRow("data kept with the programs") << false << false;
    QTest::newRow("data kept apart (TORVIK_HOME)") << true << false;
    QTest::newRow("data apart, named from the program's working folder") << true << true;
}

void TestTessary::waitsWhileTheMainProgramRuns()
{
    QFETCH(bool, apart);
    QFETCH(bool, relative);
    AppFolder app(apart);
    QProcess holder;
    if (relative)
        QVERIFY(app.hold(holder, "torvik", "../home", app.programs));
    else
        QVERIFY(app.hold(holder, "torvik"));
    QCOMPARE(CProcessList::runningOn("torvik", app.home), holder.processId());

    QProcess tessary;
    app.startTessary(tessary, {app.backup, app.data}, true);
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
    QCOMPARE(app.startedOn(), app.given());
}

void TestTessary::othersDoNotHoldItBack_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("apart");     // the tool's data kept apart from the programs
    // the running program's data: "own", "another", "programs", or "relative": another
    // folder, named "home" from the program's working folder
    QTest::addColumn<QString>("other");
    QTest::newRow("letter case differs") << "Torvik" << true << "own";
    QTest::newRow("longer name") << "torvik2" << true << "own";
    QTest::newRow("another data folder") << "torvik" << true << "another";
    QTest::newRow("data with the programs, the other's apart") << "torvik" << false << "another";
    QTest::newRow("data apart, the other's with the programs") << "torvik" << true << "programs";
    QTest::newRow("another data folder, as named from the tool's working folder") << "torvik" << true << "relative";
}

// Two operators' data folders, one program each: a restore of one ends while the
// other runs.
void TestTessary::othersDoNotHoldItBack()
{
    QFETCH(QString, name);
    QFETCH(bool, apart);
    QFETCH(QString, other);
    AppFolder app(apart);
    const QString otherHome = other == "another" ? app.dir.filePath("other") : other == "programs" ? app.programs : app.home;
    QDir().mkpath(otherHome);
    QProcess holder;
    if (other == "relative") {
        const QString working = app.dir.filePath("elsewhere");
        QDir().mkpath(working + "/home");
        QVERIFY(app.hold(holder, name, "home", working));
    } else {
        QVERIFY(app.hold(holder, name, otherHome));
    }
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
    QCOMPARE(app.startedOn(), app.given());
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
    // The language is the data's setting, the translation is installed with the programs.
    const QString programs = "/opt/programs";
    QCOMPARE(Tessary::translationFile(app.path(), programs), file.isEmpty() ? QString() : programs + file);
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
    const QString outside = app.home + "/outside";
    Write(outside + "/maps/kept.png", "outside picture");
    const QList<QStringList> forms = {{},
                                      {app.backup},
                                      {app.backup, ""},
                                      {app.data, app.data},
                                      {app.backup, outside},
                                      {app.backup, app.home + "/data"}};
    QProcess tessary;
    app.startTessary(tessary, forms[form]);
    QVERIFY(tessary.waitForFinished(30000));
    QCOMPARE(tessary.exitCode(), 0);
    QCOMPARE(Read(app.data + "/devices.db"), QByteArray("current devices"));
    QCOMPARE(Read(app.data + "/maps/old.png"), QByteArray("current floor"));
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"maps"}));
    QCOMPARE(Read(outside + "/maps/kept.png"), QByteArray("outside picture"));
    QCOMPARE(QDir(app.home + "/data").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"users"}));
    QTRY_VERIFY_WITH_TIMEOUT(app.started(), 10000);
}

void TestTessary::waitingSaysWhatAndCancels()
{
    // In this process, as the tool of this installation: its program runs on its data.
    AppFolder app;
    QProcess holder;
    QVERIFY(app.hold(holder, "torvik"));
    qputenv("TORVIK_HOME", QFile::encodeName(app.home));
    torvik::SetProgramFolder(app.programs);
    Tessary window(app.backup, app.data);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString text;
    bool grabbed = false;
    auto* cancel = window.findChild<QPushButton*>("cancel");
    QVERIFY(cancel && !cancel->isVisible());
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        if (!cancel->isVisible())
            return;
        poll.stop();
        text = window.findChild<QLabel*>("label")->text();
        QDir().mkpath(TORVIK_GALLERY_DIR);
        grabbed = window.grab().save(QString(TORVIK_GALLERY_DIR) + "/tessary-waiting.png");
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    poll.start(20);
    window.RecoveryData();
    qunsetenv("TORVIK_HOME");
    torvik::SetProgramFolder(QString());

    QCOMPARE(text, QString("Waiting for torvik (process %1) to end.\nIt still uses the data in %2\n"
                           "The backup is restored once it has ended.")
                       .arg(holder.processId())
                       .arg(QDir::cleanPath(app.home)));
    QVERIFY(grabbed);
    // Cancelled: nothing restored, and no second program started beside the running one.
    QCOMPARE(Read(app.data + "/devices.db"), QByteArray("current devices"));
    QCOMPARE(Read(app.data + "/maps/old.png"), QByteArray("current floor"));
    QVERIFY(!cancel->isVisible());
    QVERIFY(!app.started());
    holder.kill();
    holder.waitForFinished(10000);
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

void TestTessary::whatStaysIsNamedInABox()
{
    AppFolder app;
    Write(app.backup + "/view.db", "restored view");
    Write(app.data + "/devices.db-wal/inside", "in the log's place");
    Write(app.data + "/maps/floor.png/inside", "in the picture's place");
    Told told;
    RestoreInWindow(app, "tessary-not-restored.png", told);
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(Read(app.data + "/devices.db"), QByteArray("current devices"));
    QCOMPARE(Read(app.data + "/view.db"), QByteArray("restored view"));
    QCOMPARE(told.box, QString("notRestored"));
    QCOMPARE(told.text, QString("These files were not restored and stay as they were:\ndevices.db, maps/floor.png\n\n"
                                "devices.db was not restored: devices.db-wal could not be removed"));
    QVERIFY(told.grabbed);
}

void TestTessary::theOldStoresJournalIsReadOnlyIfItsOwn_data()
{
    QTest::addColumn<QString>("journal");
    QTest::newRow("no journal") << "none";
    QTest::newRow("a journal of its own") << "own";
    QTest::newRow("a journal naming another file") << "names";
}

// A program killed in a transaction leaves a journal beside the store a restore
// replaces; opening that store rolls it back, which deletes a file its record names.
void TestTessary::theOldStoresJournalIsReadOnlyIfItsOwn()
{
    QFETCH(QString, journal);
    AppFolder app;
    const QString named = app.dir.filePath("elsewhere/precious.txt");
    Write(named, "precious");
    const QString old = app.data + "/devices.db";
    if (journal != "none")
        QVERIFY(StoreWithJournal(old, journal == "names" ? QFile::encodeName(named) : QByteArray()));
    const QByteArray oldJournal = Read(old + "-journal");
    Told told;
    RestoreInWindow(app, "tessary-journal-set-aside.png", told);
    if (QTest::currentTestFailed())
        return;

    // The store is restored and the named file stays; a journal naming it is kept and told of.
    QCOMPARE(Read(old), QByteArray("restored devices"));
    QCOMPARE(Read(named), QByteArray("precious"));
    QStringList left{"devices.db", "maps"};
    if (journal == "names") {
        QCOMPARE(told.text, QString("The backup was restored.\n\ndevices.db-journal names another file to delete "
                                    "with it (%1); it was set aside unread as devices.db-journal.set-aside")
                                .arg(named));
        QVERIFY(told.grabbed);
        QCOMPARE(Read(old + "-journal.set-aside"), oldJournal);
        left.insert(1, "devices.db-journal.set-aside");
    } else {
        QCOMPARE(told.box, QString());
    }
    QCOMPARE(QDir(app.data).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), left);
}

void TestTessary::aJournalSetAsideIsToldInABox_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");  // NAMED: the file the journal names
    QTest::newRow("a long-named store's journal")
        << "long"
        << "The backup was restored.\n\n" + QString(244, 'd') +
               ".db-journal names another file to delete with it (NAMED); it was set aside unread as ";
    // A power cut right after the set-aside left the operator untold.
    QTest::newRow("one set aside by an earlier restore")
        << "earlier"
        << "The backup was restored.\n\nA journal of devices.db that names another file to delete with it was set "
           "aside unread by an earlier restore, as devices.db-journal.set-aside";
    QTest::newRow("the store kept after all, its log held by another program")
        << "kept"
        << "These files were not restored and stay as they were:\ndevices.db\n\ndevices.db was not restored: its log "
           "could not be moved into it. It was left without its journal: devices.db-journal names another file to "
           "delete with it (NAMED); it was set aside unread as devices.db-journal.set-aside";
}

// What the operator must know of an old store's journal set aside, in the box after the
// restore, whole.
void TestTessary::aJournalSetAsideIsToldInABox()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    AppFolder app;
    const QString named = app.dir.filePath("elsewhere/precious.txt");
    Write(named, "precious");
    text.replace("NAMED", named);
    const QString store = kind == "long" ? QString(244, 'd') + ".db" : QString("devices.db");
    const QString old = app.data + "/" + store;
    if (kind == "earlier") {
        Write(old + "-journal.set-aside", "earlier journal");
    } else {
        QVERIFY(StoreWithJournal(old, QFile::encodeName(named)));
        Write(app.backup + "/" + store, "restored devices");
    }
    if (kind == "kept")
        Write(old + "-wal", "current log");
    std::optional<LockedElsewhere> lock;
    if (kind == "kept")
        QVERIFY(lock.emplace(old).held());
    Told told;
    RestoreInWindow(app, "tessary-journal-" + kind + ".png", told);
    if (QTest::currentTestFailed())
        return;

    // The long name's stand-in is told after the text.
    if (kind == "long")
        QVERIFY2(told.text.startsWith(text), qPrintable(told.text));
    else
        QCOMPARE(told.text, text);
    QVERIFY(told.grabbed);
    QVERIFY(told.whole);
    // The name told is the journal's.
    const QString aside = told.text.section(" as ", -1);
    QVERIFY(QFile::exists(app.data + "/" + aside));
    QCOMPARE(Read(named), QByteArray("precious"));
}

QTEST_MAIN(TestTessary)
#include "tst_tessary.moc"
