/*
 * Runs a probe program as a child process, lets it crash and checks what is left behind: exit
 * code, error output, dump file and the command line given to a reporter. Each test builds an
 * Installation in a temporary folder, puts a shell script where the reporter belongs and starts
 * the probe in a chosen mode. The script saves its arguments in args.txt, which is how they get
 * back to the test. Whatever the probe should find has to be written before start().
 */
#include <QDir>
#include <QFile>
#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The reporter: writes its arguments, one per line, with their count first.
const char kReporter[] = "#!/bin/sh\n"
                         "dir=$(dirname \"$0\")\n"
                         "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done; } > \"$dir/args.tmp\"\n"
                         "mv \"$dir/args.tmp\" \"$dir/args.txt\"\n";

bool WriteFile(const QString& path, const QByteArray& bytes, bool executable = false)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    if (executable)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

// A file that cannot be opened reads as empty, so a missing dump fails the content checks that
// follow.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An installation: the probe and the reporter in the programs' folder, what the program
// writes in the data's folder ($TORVIK_HOME) or, without it, beside them.
struct Installation
{
    // Must stay the first member: the initialisers of the paths below run in declaration order and
    // use it. The folder is deleted with the object, so an Installation has to outlive the process
    // started from it.
    QTemporaryDir dir;
    bool apart;
    QString programs = dir.filePath("programs");
    QString home = apart ? dir.filePath("home") : programs;
    QString probe = programs + "/" + QFileInfo(CRASHPROBE).fileName();

    explicit Installation(bool dataApart)
        : apart(dataApart)
    {
        QDir().mkpath(programs);
        QDir().mkpath(home);
        // A failed copy is only warned about; the test then fails at waitForFinished(), as there
        // is no program to start.
        if (!QFile::copy(CRASHPROBE, probe))
            qWarning() << "no copy of" << CRASHPROBE;
    }

    void start(QProcess& process, const QString& mode) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A TORVIK_HOME inherited from the caller's environment is removed, or the dump would not
        // land beside the programs.
        if (apart)
            env.insert("TORVIK_HOME", home);
        else
            env.remove("TORVIK_HOME");
        // The copy finds the build's libraries where the original does.
        const QString libraries = QString::fromLocal8Bit(qgetenv("TORVIK_TEST_BIN"));
        // An empty value is not joined with a colon, because the loader takes an empty entry as
        // the current folder.
        const QString path = env.value("LD_LIBRARY_PATH");
        env.insert("LD_LIBRARY_PATH", path.isEmpty() ? libraries : libraries + ":" + path);
        process.setProcessEnvironment(env);
        process.start(probe, {mode});
    }
};

}  // namespace

class TestCCrashHandler : public QObject
{
    Q_OBJECT
private slots:
    void faultIsDumpedAndReported_data();
    void faultIsDumpedAndReported();
    void withoutReporterTheProcessStillEnds();
};

void TestCCrashHandler::faultIsDumpedAndReported_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("apart");
    // The codes are signal numbers in hex: SIGSEGV is 11, 0xb, and SIGABRT is 6.
    QTest::newRow("access violation") << QByteArray("segv") << "0xb" << false;
    QTest::newRow("access violation, data apart (TORVIK_HOME)") << QByteArray("segv") << "0xb" << true;
    QTest::newRow("abort") << QByteArray("abort") << "0x6" << true;
    QTest::newRow("handler replaced by a library") << QByteArray("replaced") << "0xb" << true;
}

void TestCCrashHandler::faultIsDumpedAndReported()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, code);
    QFETCH(bool, apart);
    const Installation app(apart);
    const QDir home(app.home);
    const QDir programs(app.programs);
    // The reporter and the version are installed with the programs; the dump is written.
    QVERIFY(WriteFile(programs.filePath("zirrow"), kReporter, true));
    QVERIFY(WriteFile(programs.filePath("version.txt"), "[info]\nversion=V3.1.0.2.7\nreleasedate=20240305\n"));
    // These bytes would show through if the new dump were appended or written over the old one
    // without truncating it.
    QVERIFY(WriteFile(home.filePath("CrashDumpFile.dmp"), QByteArray(100000, 'o')));

    QProcess probe;
    app.start(probe, QString::fromLatin1(mode));
    QVERIFY(probe.waitForFinished(30000));
    // A process killed by the signal itself would give CrashExit, so the probe has to leave
    // through an ordinary exit.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 255);
    QVERIFY(probe.readAllStandardError().contains("Crashed, Report Error Exception Code:" + code.toLatin1()));

    // The older dump is replaced by this one.
    const QByteArray dump = ReadFile(home.filePath("CrashDumpFile.dmp"));
    QVERIFY(dump.startsWith("Torvik crash report\n"));
    QVERIFY(!dump.contains("ooooo"));
    QVERIFY(dump.contains("Backtrace:"));

    // Polled, since the end of the probe does not tell that the script is done. The script renames
    // args.tmp, so args.txt is complete once it exists.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(programs.filePath("args.txt")), 10000);
    QStringList lines = QString::fromUtf8(ReadFile(programs.filePath("args.txt"))).split('\n');
    QCOMPARE(lines.takeFirst(), QString("7"));
    // The separator is a whole line because an argument may hold line breaks itself, as the last
    // one does.
    const QStringList args = lines.join('\n').split("\n--\n");
    QCOMPARE(args.size(), 8);  // seven and what follows the last separator
    QCOMPARE(args.at(0), app.probe);
    QCOMPARE(args.at(1), QFileInfo(CRASHPROBE).fileName());
    QCOMPARE(args.mid(2, 4), (QStringList{"20", "V3.1.0.2.7", "7", "20240305"}));
    const QStringList report = args.at(6).split('\n');
    QCOMPARE(report.size(), 3);
    QCOMPARE(report.at(0), "Exception Code:" + code);
    QVERIFY(report.at(1).startsWith("Exception Address:0x"));
    QVERIFY(report.at(2).startsWith("Param:0x"));
    // The faulting address, which the probe prints before it writes there.
    if (mode != "abort")
        QCOMPARE(report.at(2), "Param:" + QString::fromLatin1(probe.readAllStandardOutput().trimmed()));
}

// The script is installed here too, so that a call of it would leave args.txt behind.
void TestCCrashHandler::withoutReporterTheProcessStillEnds()
{
    const Installation app(true);
    QVERIFY(WriteFile(app.programs + "/zirrow", kReporter, true));
    QProcess probe;
    app.start(probe, "none");
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 255);
    QVERIFY(QFile::exists(app.home + "/CrashDumpFile.dmp"));
    QVERIFY(!QFile::exists(app.programs + "/args.txt"));
}

QTEST_GUILESS_MAIN(TestCCrashHandler)
#include "tst_ccrashhandler.moc"
