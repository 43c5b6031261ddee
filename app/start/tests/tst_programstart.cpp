#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>

#include "cprocesslauncher.h"
#include "cprogramstart.h"
#include "csingleinstance.h"
#include "gallery.h"

// Program start: the application name, one copy at a time (also after a copy was
// killed), a start while a copy is ending, and the restart on 799. Child copies are
// this test program started with "--hold" (or "--closing", a holder whose run is
// ending): they try to get the lock and say what they got.
class TestProgramStart : public QObject
{
    Q_OBJECT
private slots:
    void applicationName_data();
    void applicationName();
    void twoCopiesStartedTogether();
    void aKilledCopyDoesNotBlockTheNextStart();
    void startWhileACopyRunsOrCloses_data();
    void startWhileACopyRunsOrCloses();
    void aMarkLeftByADeadCopyIsDropped();
    void restartOnlyOn799();

private:
    QProcess* startCopy(const char* how = "--hold");
};

void TestProgramStart::applicationName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("no extension") << "/opt/torvik/torvik" << "torvik";
    QTest::newRow(".exe") << "C:/Program Files/Torvik/Torvik.exe" << "Torvik";
    QTest::newRow("backslashes") << "C:\\Torvik\\Torvik.exe" << "Torvik";
    QTest::newRow("upper-case .EXE stays") << "/a/Torvik.EXE" << "Torvik.EXE";
    QTest::newRow("the last .exe") << "/a/b.exe.exe" << "b.exe";
    QTest::newRow("other extension") << "/a/torvik.bin" << "torvik.bin";
}

void TestProgramStart::applicationName()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(CProgramStart::applicationNameFromPath(path), name);
}

QProcess* TestProgramStart::startCopy(const char* how)
{
    auto* p = new QProcess(this);
    p->setProgram(QCoreApplication::applicationFilePath());
    p->setArguments({QString::fromLatin1(how)});
    p->start();
    return p;
}

void TestProgramStart::twoCopiesStartedTogether()
{
    QProcess* a = startCopy();
    QProcess* b = startCopy();
    QVERIFY(a->waitForStarted() && b->waitForStarted());
    auto answer = [](QProcess* p) {
        QElapsedTimer t;
        t.start();
        while (!p->canReadLine() && t.elapsed() < 30000)
            p->waitForReadyRead(100);
        return QString::fromLatin1(p->readLine()).trimmed();
    };
    const QStringList answers{answer(a), answer(b)};
    QCOMPARE(answers.count("held"), 1);
    QCOMPARE(answers.count("is running"), 1);
    // While a copy holds it, this one is refused too.
    CSingleInstance here;
    QVERIFY(!here.acquire());
    for (QProcess* p : {a, b}) {
        p->closeWriteChannel();
        QVERIFY(p->waitForFinished(30000));
        QCOMPARE(p->exitCode(), 0);
    }
    // Both gone: the block is free again.
    QVERIFY(here.acquire());
}

void TestProgramStart::aKilledCopyDoesNotBlockTheNextStart()
{
    QProcess* copy = startCopy();
    QVERIFY(copy->waitForReadyRead(30000));
    QCOMPARE(QString::fromLatin1(copy->readLine()).trimmed(), QString("held"));
    ::kill(pid_t(copy->processId()), SIGKILL);
    QVERIFY(copy->waitForFinished(30000));
    QCOMPARE(copy->exitStatus(), QProcess::CrashExit);
    CSingleInstance next;
    QVERIFY(next.acquire());
    QVERIFY(next.isHolding());
}

void TestProgramStart::startWhileACopyRunsOrCloses_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("text");
    QTest::newRow("runs") << "--hold" << "torvik is running";
    QTest::newRow("still closing") << "--closing" << "torvik is still closing. Please start it again in a moment.";
}

// What the operator is told, as a box he can read; a copy that is ending is waited for.
void TestProgramStart::startWhileACopyRunsOrCloses()
{
    QFETCH(QString, how);
    QFETCH(QString, text);
    QProcess* copy = startCopy(qPrintable(how));
    QVERIFY(copy->waitForReadyRead(30000));
    QCOMPARE(QString::fromLatin1(copy->readLine()).trimmed(), QString("held"));
    QCOMPARE(CSingleInstance::holderIsClosing(), how == "--closing");

    QString shown;
    QTimer look;
    look.setInterval(20);
    connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                look.stop();
                shown = box->text();
                QVERIFY(Save(Picture(box), "start-refused-" + QString(QTest::currentDataTag()).replace(' ', '-')));
                box->done(0);
            }
    });
    look.start();
    CSingleInstance here;
    QVERIFY(!CProgramStart::claimInstance(here, "torvik", 300));
    QCOMPARE(shown, text);
    QVERIFY(!here.isHolding());

    // A copy that ends while this one waits lets this one start.
    copy->closeWriteChannel();
    if (how == "--closing")
        QVERIFY(CProgramStart::claimInstance(here, "torvik", 30000));
    QVERIFY(copy->waitForFinished(30000));
    QCOMPARE(copy->exitCode(), 0);
    QVERIFY(here.acquire());
}

// A copy that died while it ended leaves its mark; a later holder with the same process
// id must not read as one that is ending.
void TestProgramStart::aMarkLeftByADeadCopyIsDropped()
{
    QFile mark(QDir(QDir::tempPath()).filePath(QStringLiteral("SystemObject.closing")));
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.write(QByteArray::number(QCoreApplication::applicationPid()));
    mark.close();
    CSingleInstance here;
    QVERIFY(here.acquire());
    QVERIFY(!CSingleInstance::holderIsClosing());
    QVERIFY(!mark.exists());
}

void TestProgramStart::restartOnlyOn799()
{
    QList<QPair<QString, QStringList>> started;
    CProcessLauncher::setLauncher([&](const QString& program, const QStringList& arguments) {
        started.append({program, arguments});
        return true;
    });
    for (int code : {0, 1, 798, 800, -799})
        QVERIFY(!CProgramStart::restartIfAsked(code, "/opt/torvik/torvik"));
    QVERIFY(started.isEmpty());
    QVERIFY(CProgramStart::restartIfAsked(799, "/opt/torvik/torvik"));
    QCOMPARE(started.size(), 1);
    QCOMPARE(started.first().first, QString("/opt/torvik/torvik"));
    QVERIFY(started.first().second.isEmpty());
    CProcessLauncher::setLauncher({});
}

int main(int argc, char* argv[])
{
    if (argc == 2 && (qstrcmp(argv[1], "--hold") == 0 || qstrcmp(argv[1], "--closing") == 0)) {
        QCoreApplication app(argc, argv);
        CSingleInstance instance;
        const bool held = instance.acquire();
        if (held && qstrcmp(argv[1], "--closing") == 0)
            instance.markClosing();
        std::printf("%s\n", held ? "held" : "is running");
        std::fflush(stdout);
        // A holder keeps the block until its input closes (or it is killed).
        if (held)
            while (std::fgetc(stdin) != EOF) {
            }
        return 0;
    }
    // The lock's name is fixed and it lies in the temporary folder: copies of other
    // programs running meanwhile (start-up flows, other test runs) are kept out by a
    // folder of this run's own, which the child copies inherit.
    QTemporaryDir keys;
    if (!keys.isValid())
        return 1;
    qputenv("TMPDIR", keys.path().toLocal8Bit());
    QApplication app(argc, argv);
    TestProgramStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_programstart.moc"
