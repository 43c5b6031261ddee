#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

#include "cprocesslauncher.h"
#include "cprogramstart.h"
#include "csingleinstance.h"

// Program start: the application name, one copy at a time (also after a copy was
// killed) and the restart on 799. Child copies are this test program started with
// "--hold": they try to get the lock and say what they got.
class TestProgramStart : public QObject
{
    Q_OBJECT
private slots:
    void applicationName_data();
    void applicationName();
    void twoCopiesStartedTogether();
    void aKilledCopyDoesNotBlockTheNextStart();
    void restartOnlyOn799();

private:
    QProcess* startCopy();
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

QProcess* TestProgramStart::startCopy()
{
    auto* p = new QProcess(this);
    p->setProgram(QCoreApplication::applicationFilePath());
    p->setArguments({"--hold"});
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
    if (argc == 2 && qstrcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        CSingleInstance instance;
        const bool held = instance.acquire();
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
