/*
 * Checks the version file, the update question and the start of the updater against a small TCP
 * service and a script that the tests make themselves. Each test gets a fresh home folder for
 * config.ini and a separate program folder for version.txt; both files, where a case needs them,
 * are written before its CAppVersionInfo is built. The check blocks, so it runs on a second
 * thread, or on the poller, while the test thread's event loop serves the answer. An offer has to
 * be accepted before startUpdate does anything, and trying to start it uses the offer up.
 */
#include <QDataStream>
#include <QEventLoop>
#include <QRegularExpression>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <thread>

#include "appfolder.h"
#include "cappversioninfo.h"
#include "cinisettings.h"
#include "kalvo_client.h"

namespace {

QByteArray Field(const QByteArray& text, int size)
{
    return text + QByteArray(size - text.size(), '\0');
}

// The answer as the wire format says, built here by hand and not by the code under test.
QByteArray AnswerBytes(qint32 result, const QByteArray& offered, const QByteArray& updater, const QByteArray& description)
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::BigEndian);
    // Written raw, because << on a byte array would put its length in front.
    s.writeRawData("TVUA", 4);
    s << result;
    // The stream has already put its 8 bytes into out, and nothing goes through it after this, so
    // appending directly is fine. The whole answer is 8 + 32 + 128 + 1024 = 1192 bytes.
    out += Field(offered, 32) + Field(updater, 128) + Field(description, 1024);
    return out;
}

// An update service on 127.0.0.1 on the test's thread: records each question and
// answers it with the bytes it was given, then closes.
class FakeUpdateService : public QObject
{
public:
    FakeUpdateService()
    {
        // Port 0 lets the system pick a free one, so runs side by side do not collide; port()
        // tells which it was.
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // TCP may bring the question in pieces. Nothing is taken until all 40 bytes
                    // are there (4 of magic, 4 of number, 32 of version); readyRead comes again
                    // when more arrives.
                    if (socket->bytesAvailable() < 40)
                        return;
                    questions << socket->read(40);
                    socket->write(answer);
                    // Closes only after the bytes still waiting have been written, so the answer
                    // is not cut off.
                    socket->disconnectFromHost();
                });
                // deleteLater, because the socket is still in the middle of emitting its own
                // signal here.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }

    QByteArray answer;
    QList<QByteArray> questions;

private:
    QTcpServer m_server;
};

// checkUpdate blocks; the service needs this thread's event loop meanwhile.
bool CheckWhileServing(CAppVersionInfo& info)
{
    QEventLoop loop;
    bool offered = false;
    std::thread asker([&] {
        offered = info.checkUpdate();
        // Queued to the loop's own thread: if the check ends before exec() has started, the quit
        // waits in the queue and still ends the loop. A direct quit() at that moment would be lost
        // and exec() would never return.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // After the join the asker's write to offered is complete and visible here, so the plain bool
    // needs no lock.
    asker.join();
    return offered;
}

}  // namespace

class TestCAppVersionInfo : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void versionFile_data();
    void versionFile();
    void offeredVersionIsReported();
    void answersThatOfferNothing_data();
    void answersThatOfferNothing();
    void noServiceGivesNoOfferAndNoError();
    void pollerSignalsOnlyForAnUpdatableInstallation_data();
    void pollerSignalsOnlyForAnUpdatableInstallation();
    void startUpdateRunsTheUpdaterWithItsArguments();
    void updaterThatCannotStart();

private:
    void WriteVersion(const QByteArray& text);
    void PointAt(quint16 port);
    // What the program writes, and the programs' folder apart from it.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_programs;
};

void TestCAppVersionInfo::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    qputenv("TORVIK_HOME", m_home->path().toLocal8Bit());
    m_programs = std::make_unique<QTemporaryDir>();
    torvik::SetProgramFolder(m_programs->path());
    // The check asks through the library, which answers only while it runs.
    QCOMPARE(Kalvo_Client_Init(0, nullptr, nullptr, 0), 0);
}

void TestCAppVersionInfo::cleanup()
{
    // The library is stopped before the folders go, since resetting a QTemporaryDir deletes it
    // with its contents.
    Kalvo_Client_UnInit();
    qunsetenv("TORVIK_HOME");
    torvik::SetProgramFolder(QString());
    m_home.reset();
    m_programs.reset();
}

// The file is flushed and closed when f goes out of scope, so the text is on disk before the
// caller goes on. A failed QVERIFY in here leaves only this helper, not the test that called it.
void TestCAppVersionInfo::WriteVersion(const QByteArray& text)
{
    QFile f(m_programs->filePath("version.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
}

void TestCAppVersionInfo::PointAt(quint16 port)
{
    QFile f(m_home->filePath("config.ini"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[install]\nupdateaddress=127.0.0.1\nUPDATEPORT=" + QByteArray::number(port) + "\n");
}

void TestCAppVersionInfo::versionFile_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QList<uint>>("numbers");
    QTest::addColumn<QString>("question");
    QTest::newRow("five parts") << QByteArray("[info]\nversion=V3.1.0.2.7\n") << true
                                << QList<uint>{3, 1, 0, 2, 7} << "2.20.0.2";
    QTest::newRow("no V") << QByteArray("[Info]\nVersion=4.0.9.8.1\n") << true << QList<uint>{4, 0, 9, 8, 1}
                          << "3.20.9.8";
    // Fewer than five parts count as no version at all: every number stays zero, just as without a
    // file, and 0 less one gives the -1 in the question.
    QTest::newRow("four parts") << QByteArray("[info]\nversion=V3.1.0.2\n") << true << QList<uint>{0, 0, 0, 0, 0}
                                << "-1.20.0.0";
    QTest::newRow("no file") << QByteArray() << false << QList<uint>{0, 0, 0, 0, 0} << "-1.20.0.0";
}

void TestCAppVersionInfo::versionFile()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, present);
    QFETCH(QList<uint>, numbers);
    QFETCH(QString, question);
    if (present)
        WriteVersion(file + "appname=Torvik\nreleasedate=20240305\nemail=a@b.c\nhomepage=h\nwhatsnew=w\n");
    const CAppVersionInfo info;
    const AppVersionRecord v = info.installedVersion();
    QCOMPARE(info.hasVersionFile(), present);
    QCOMPARE((QList<uint>{v.numbers[0], v.numbers[1], v.numbers[2], v.numbers[3], v.numbers[4]}), numbers);
    QCOMPARE(CAppVersionInfo::questionVersionText(v), question);
    QCOMPARE(v.appName, present ? QString("Torvik") : QString());
    QCOMPARE(v.releaseDate.date(), present ? QDate(2024, 3, 5) : QDate());
    QCOMPARE(v.email, present ? QString("a@b.c") : QString());
    QCOMPARE(v.whatsNew, present ? QString("w") : QString());
    // The file written above has no updatable key, and a missing key must read as false.
    QVERIFY(!v.updatable);
}

void TestCAppVersionInfo::offeredVersionIsReported()
{
    WriteVersion("[info]\nversion=V3.1.0.2.7\nupdatable=true\n");
    FakeUpdateService service;
    service.answer = AnswerBytes(1, "2.20.5.9", "pkg-2.20.5.9", "What is new");
    PointAt(service.port());
    CAppVersionInfo info;
    QVERIFY(CheckWhileServing(info));
    QVERIFY(info.isUpdateOffered());
    // Comparing the whole list also proves that one check sends exactly one question: magic, a
    // big-endian 1 and the version padded to 32 bytes.
    QCOMPARE(service.questions, QList<QByteArray>{QByteArray("TVUQ") + QByteArray::fromHex("00000001") +
                                                  Field("2.20.0.2", 32)});
    const AppVersionRecord offered = info.offeredVersion();
    // The user sees the installed 3 again where the wire carries 2; the 5 and the 9 come from the
    // answer.
    QCOMPARE(offered.versionText, QString("V3.20.5.9"));
    QCOMPARE((QList<uint>{offered.numbers[0], offered.numbers[1], offered.numbers[2], offered.numbers[3]}),
             (QList<uint>{3, 20, 5, 9}));
    QCOMPARE(offered.updaterArgument, QString("pkg-2.20.5.9"));
    QCOMPARE(offered.whatsNew, QString("What is new"));
}

// The expected texts begin with V3.20 in every row, even where the answer's version is empty; only
// the last two numbers follow what came back.
void TestCAppVersionInfo::answersThatOfferNothing_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("versionText");
    QTest::newRow("none offered") << AnswerBytes(0, "2.20.5.9", "pkg", "") << "V3.20.5.9";
    QTest::newRow("refused") << AnswerBytes(-1, "", "", "") << "V3.20.0.0";
    // "9;x" is not a number and counts as 0, and the offer is refused although its result says 1.
    QTest::newRow("version not numbers") << AnswerBytes(1, "2.20.5.9;x", "pkg", "") << "V3.20.5.0";
    QTest::newRow("empty version") << AnswerBytes(1, "", "pkg", "") << "V3.20.0.0";
    // The version is fine here; the line break in the updater's argument alone is enough to refuse
    // the offer.
    QTest::newRow("control character for the updater") << AnswerBytes(1, "2.20.5.9", "pkg\n--x", "") << "V3.20.5.9";
    // Without an answer the buffer still holds the question's text.
    QTest::newRow("wrong magic") << QByteArray("XXXX") + AnswerBytes(1, "2.20.5.9", "pkg", "").mid(4) << "V3.20.0.2";
    // 600 of the 1192 bytes: the version field is complete, but a partial answer must not be used
    // at all.
    QTest::newRow("short") << AnswerBytes(1, "2.20.5.9", "pkg", "").left(600) << "V3.20.0.2";
    QTest::newRow("closed at once") << QByteArray() << "V3.20.0.2";
}

void TestCAppVersionInfo::answersThatOfferNothing()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, versionText);
    WriteVersion("[info]\nversion=V3.1.0.2.7\nupdatable=true\n");
    FakeUpdateService service;
    service.answer = answer;
    PointAt(service.port());
    CAppVersionInfo info;
    QVERIFY(!CheckWhileServing(info));
    QVERIFY(!info.isUpdateOffered());
    QCOMPARE(service.questions.size(), 1);
    // The offered record is filled from whatever came back, as the poller reads it.
    QCOMPARE(info.offeredVersion().versionText, versionText);
    QVERIFY(!info.startUpdate());
}

void TestCAppVersionInfo::noServiceGivesNoOfferAndNoError()
{
    quint16 port = 0;
    {
        // The system hands out a free port, and the probe closes at the end of the block, so the
        // check then asks a port where nobody listens.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    PointAt(port);
    CAppVersionInfo info;
    // The pattern matches any message with text in it, so a single warning logged from here on
    // fails the test.
    QTest::failOnWarning(QRegularExpression("."));
    QVERIFY(!info.checkUpdate());
    QVERIFY(!info.isUpdateOffered());
    // There is no version file in this case, so the first number is 0 and not 3.
    QCOMPARE(info.offeredVersion().versionText, QString("V0.20.0.0"));
}

void TestCAppVersionInfo::pollerSignalsOnlyForAnUpdatableInstallation_data()
{
    QTest::addColumn<bool>("updatable");
    QTest::newRow("updatable") << true;
    QTest::newRow("not updatable") << false;
}

void TestCAppVersionInfo::pollerSignalsOnlyForAnUpdatableInstallation()
{
    QFETCH(bool, updatable);
    WriteVersion(QByteArray("[info]\nversion=V3.1.0.2.7\nupdatable=") + (updatable ? "true" : "false") + "\n");
    FakeUpdateService service;
    service.answer = AnswerBytes(1, "2.20.5.9", "pkg", "");
    PointAt(service.port());
    QList<bool> signalled;
    // Declared outside the block so that it outlives info. The poller's signal is queued to its
    // receiver, and calls queued to an object are dropped when that object is destroyed.
    QObject receiver;
    {
        // Both rows wait for the offer to be found: an installation that is not updatable still
        // learns of it, and only the signal is held back.
        CAppVersionInfo info;
        connect(&info, &CAppVersionInfo::appUpdated, &receiver, [&signalled](bool on) { signalled << on; });
        info.start();
        // The first question comes about a second after the start.
        QTRY_VERIFY_WITH_TIMEOUT(info.isUpdateOffered(), 10000);
        if (updatable)
            QTRY_COMPARE(signalled, QList<bool>{true});
    }  // the poller has ended: whatever it sent is queued by now
    // Delivers what is still queued. Without it a signal wrongly sent in the "not updatable" row
    // would go unnoticed.
    QCoreApplication::processEvents();
    QCOMPARE(service.questions.size(), 1);
    QCOMPARE(signalled, updatable ? QList<bool>{true} : QList<bool>{});
}

void TestCAppVersionInfo::startUpdateRunsTheUpdaterWithItsArguments()
{
    const QString home = QDir::cleanPath(m_home->path());
    const QString programs = QDir::cleanPath(m_programs->path());
    {
        QFile script(programs + "/brosket");
        QVERIFY(script.open(QIODevice::WriteOnly));
        // Writes its arguments one to a line beside itself, first under another name and then
        // renamed, so args.txt is complete from the moment it exists.
        script.write("#!/bin/sh\n"
                     "dir=$(dirname \"$0\")\n"
                     "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/args.tmp\"\n"
                     "mv \"$dir/args.tmp\" \"$dir/args.txt\"\n");
        // Without the execute right the script could not be started. The end of the block then
        // closes the file, which has to happen before it is run.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    WriteVersion("[info]\nversion=V3.1.0.2.7\nupdatable=true\n");
    FakeUpdateService service;
    // The space, semicolon, quotes and backticks would all mean something to a shell. The updater
    // must get them letter for letter as one argument.
    const QByteArray updater = "pkg 2.20.5.9;touch \"$HOME/x\" `id`";
    service.answer = AnswerBytes(1, "2.20.5.9", updater, "");
    PointAt(service.port());

    CAppVersionInfo info;
    QList<bool> signalled;
    connect(&info, &CAppVersionInfo::appUpdated, &info, [&signalled](bool on) { signalled << on; });
    QVERIFY(!info.startUpdate());  // nothing offered yet
    QVERIFY(signalled.isEmpty());
    QVERIFY(CheckWhileServing(info));
    QVERIFY(info.startUpdate());
    // Sender and receiver live on this thread, so the signal has arrived by the time startUpdate
    // returns.
    QCOMPARE(signalled, QList<bool>{false});
    QVERIFY(!info.isUpdateOffered());
    QVERIFY(QFileInfo(home + "/updates").isDir());

    // The updater is a process of its own and may still be writing after startUpdate has returned.
    QTRY_VERIFY(QFile::exists(programs + "/args.txt"));
    QFile args(programs + "/args.txt");
    QVERIFY(args.open(QIODevice::ReadOnly));
    // Drops the empty piece that follows the last line break.
    const QStringList lines = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
    const QString appName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The download goes with the data, the programs it replaces are the updater's own.
    QCOMPARE(lines, (QStringList{QString::fromUtf8(updater), home + "/updates/", appName, programs}));
    QVERIFY(!QFile::exists(home + "/x"));
    // Asked once, started once.
    QVERIFY(!info.startUpdate());
}

void TestCAppVersionInfo::updaterThatCannotStart()
{
    WriteVersion("[info]\nversion=V3.1.0.2.7\nupdatable=true\n");
    FakeUpdateService service;
    service.answer = AnswerBytes(1, "2.20.5.9", "pkg", "");
    PointAt(service.port());
    CAppVersionInfo info;
    QList<bool> signalled;
    connect(&info, &CAppVersionInfo::appUpdated, &info, [&signalled](bool on) { signalled << on; });
    QVERIFY(CheckWhileServing(info));
    // The program folder is new for each test and nothing was put in it but version.txt, so there
    // is no updater to run.
    QVERIFY(!info.startUpdate());
    // The button goes all the same, and nothing is offered any more.
    QCOMPARE(signalled, QList<bool>{false});
    QVERIFY(!info.isUpdateOffered());
}

QTEST_GUILESS_MAIN(TestCAppVersionInfo)
#include "tst_cappversioninfo.moc"
