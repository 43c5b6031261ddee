#include <QDir>
#include <QFile>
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

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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
    QTest::newRow("access violation") << QByteArray("segv") << "0xb";
    QTest::newRow("abort") << QByteArray("abort") << "0x6";
    QTest::newRow("handler replaced by a library") << QByteArray("replaced") << "0xb";
}

void TestCCrashHandler::faultIsDumpedAndReported()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, code);
    QTemporaryDir home;
    QVERIFY(WriteFile(home.filePath("zirrow"), kReporter, true));
    QVERIFY(WriteFile(home.filePath("version.txt"), "[info]\nversion=V3.1.0.2.7\nreleasedate=20240305\n"));
    QVERIFY(WriteFile(home.filePath("CrashDumpFile.dmp"), QByteArray(100000, 'o')));

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TORVIK_HOME", home.path());
    probe.setProcessEnvironment(env);
    probe.start(CRASHPROBE, {QString::fromLatin1(mode)});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 255);
    QVERIFY(probe.readAllStandardError().contains("Crashed, Report Error Exception Code:" + code.toLatin1()));

    // The older dump is replaced by this one.
    const QByteArray dump = ReadFile(home.filePath("CrashDumpFile.dmp"));
    QVERIFY(dump.startsWith("Torvik crash report\n"));
    QVERIFY(!dump.contains("ooooo"));
    QVERIFY(dump.contains("Backtrace:"));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(home.filePath("args.txt")), 10000);
    QStringList lines = QString::fromUtf8(ReadFile(home.filePath("args.txt"))).split('\n');
    QCOMPARE(lines.takeFirst(), QString("7"));
    const QStringList args = lines.join('\n').split("\n--\n");
    QCOMPARE(args.size(), 8);  // seven and what follows the last separator
    QCOMPARE(args.at(0), QString(CRASHPROBE));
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

void TestCCrashHandler::withoutReporterTheProcessStillEnds()
{
    QTemporaryDir home;
    QVERIFY(WriteFile(home.filePath("zirrow"), kReporter, true));
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TORVIK_HOME", home.path());
    probe.setProcessEnvironment(env);
    probe.start(CRASHPROBE, {"none"});
    QVERIFY(probe.waitForFinished(30000));
    QCOMPARE(probe.exitCode(), 255);
    QVERIFY(QFile::exists(home.filePath("CrashDumpFile.dmp")));
    QVERIFY(!QFile::exists(home.filePath("args.txt")));
}

QTEST_GUILESS_MAIN(TestCCrashHandler)
#include "tst_ccrashhandler.moc"
