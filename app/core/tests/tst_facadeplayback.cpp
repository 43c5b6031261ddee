// The facade's recording calls over the real library and a simulated recorder: the
// times it turns into seconds, the signals it makes of the library's reports, the
// operation log it writes, and the answers it passes on.
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <memory>

#include "cgloballogic.h"
#include "corekit.h"
#include "crenderwidget.h"

using corekit::OperationRows;

namespace {

constexpr int kWindow = 256;
constexpr int kRecordSeconds = 6;

struct FileReport
{
    int id = 0;
    long progress = 0;
    QByteArray path;
};

}  // namespace

class TestFacadePlayback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void recordsFoundReachThePages();
    void playbackStartsWhereAsked_data();
    void playbackStartsWhereAsked();
    void controlsAndStopOfAPlayback();
    void downloadFolderKeepsItsName();
    void downloadsAnswerAndLog();

private:
    QList<Kalvo_RecordInfo> Search(int channel, int queryId);
    // What the recorder received of one message type.
    QStringList Sent(const QString& type);
    QString Control(const QString& line) { return m_sim.Control(line).value(0); }

    QTemporaryDir m_home;
    CDevSim m_sim;
    CGlobalLogic* m_logic = nullptr;
    std::unique_ptr<CRenderWidget> m_pane;
    int m_device = 0;
    int m_query = 100;
    QDate m_day;
};

void TestFacadePlayback::initTestCase()
{
    SSimDeviceConfig recorder = corekit::SimDevice(0, 2);
    recorder.recordDays = 2;
    recorder.recordFiles = 20;
    recorder.recordSeconds = kRecordSeconds;
    QVERIFY(corekit::StartSimulator(m_sim, {recorder}));
    QVERIFY(corekit::UseHome(m_home));
    m_day = QDate::currentDate().addDays(-1);
    m_logic = CGlobalLogic::instance();
    QSignalSpy status(m_logic, &CGlobalLogic::updateDeviceStatus);
    QVERIFY(corekit::LogIn(m_logic));
    m_device = corekit::AddSimDevice(m_logic, m_sim, 0, "Gate");
    QVERIFY(m_device > 0);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(status.cbegin(), status.cend(),
                                         [this](const QList<QVariant>& s) {
                                             return s.at(0).value<long>() == m_device && s.at(1).toInt() == 1;
                                         }),
                             20000);
    m_pane = std::make_unique<CRenderWidget>();
    m_pane->resize(176, 144);
    m_pane->show();
    QCOMPARE(m_logic->createPlayWindow(kWindow, m_pane->WindowHandle(), 1), 0);
    QVERIFY(QDir().mkpath(m_home.filePath("downloads")));
    QCOMPARE(m_logic->setDownloadPath(m_home.filePath("downloads")), 1);
}

void TestFacadePlayback::cleanupTestCase()
{
    m_logic->stopPlayback(kWindow);
    CGlobalLogic::destroy();
    m_pane.reset();
    m_sim.Stop();
}

void TestFacadePlayback::init()
{
    Control("CLEAR dev0");
}

void TestFacadePlayback::cleanup()
{
    m_logic->stopPlayback(kWindow);
    Control("RATE dev0 real");
    QCoreApplication::processEvents();
}

QList<Kalvo_RecordInfo> TestFacadePlayback::Search(int channel, int queryId)
{
    QSignalSpy found(m_logic, &CGlobalLogic::recordSearched);
    const QDateTime start(m_day, QTime(0, 0));
    m_logic->queryDeviceRecord(m_device, channel, start, start.addSecs(86399), 0, queryId);
    QList<Kalvo_RecordInfo> out;
    // Twenty recordings are one page: the last one ends the search.
    if (!QTest::qWaitFor([&] { return found.size() >= 20; }, 10000))
        return out;
    for (const QList<QVariant>& s : found)
        out << s.at(2).value<Kalvo_RecordInfo>();
    return out;
}

QStringList TestFacadePlayback::Sent(const QString& type)
{
    return m_sim.Control("SENT dev0").filter(QRegularExpression('^' + type + "( |$)"));
}

// The pages get one signal per recording, with the device's times in seconds; an
// empty span gives one signal that carries the failure and no record.
void TestFacadePlayback::recordsFoundReachThePages()
{
    QSignalSpy found(m_logic, &CGlobalLogic::recordSearched);
    const QDateTime start(m_day, QTime(0, 0));
    m_logic->queryDeviceRecord(m_device, 1, start, start.addSecs(86399), 0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(found.size(), 20, 10000);
    for (const QList<QVariant>& s : found) {
        const Kalvo_RecordInfo r = s.at(2).value<Kalvo_RecordInfo>();
        QCOMPARE(s.at(0).value<long>(), long(m_device));
        QCOMPARE(r.Channel, 1);
        QCOMPARE(r.Source, 1);
        QVERIFY(r.StartTime >= start.toSecsSinceEpoch() && r.EndTime <= start.toSecsSinceEpoch() + 86399);
        QCOMPARE(r.EndTime - r.StartTime, qint64(kRecordSeconds));
    }
    // The search went out with the span as local date and time.
    const QString find = Sent("FindFile").value(0);
    QVERIFY2(find.contains(QStringLiteral(" bday=%1 ").arg(m_day.day())) && find.contains(" bhour=0 ") &&
                 find.contains(" ehour=23 ") && find.contains(" eminute=59 "),
             qPrintable(find));

    found.clear();
    const QDateTime gap = start.addSecs(kRecordSeconds + 10);
    m_logic->queryDeviceRecord(m_device, 1, gap, gap.addSecs(5), 0, 2);
    QTRY_COMPARE(found.size(), 1);
    QVERIFY(found.at(0).at(3).toInt() < 0);
    const Kalvo_RecordInfo none = found.at(0).at(2).value<Kalvo_RecordInfo>();
    const Kalvo_RecordInfo zero{};
    QVERIFY(std::memcmp(&none, &zero, sizeof zero) == 0);
}

void TestFacadePlayback::playbackStartsWhereAsked_data()
{
    QTest::addColumn<int>("offset");  // seconds into the first recording; -1 for no start time
    QTest::addColumn<bool>("seeks");
    QTest::newRow("no start time") << -1 << false;
    QTest::newRow("inside the first file") << 3 << true;
    QTest::newRow("before the first file") << -30 << false;
}

// The start time goes to the library as seconds; only a time inside the first
// recording moves the device there. Each start is logged as a device playback.
void TestFacadePlayback::playbackStartsWhereAsked()
{
    QFETCH(int, offset);
    QFETCH(bool, seeks);
    const QList<Kalvo_RecordInfo> found = Search(0, ++m_query);
    QVERIFY(found.size() >= 2);
    const QDateTime first = QDateTime::fromSecsSinceEpoch(found[0].StartTime);
    const QDateTime start = offset == -1 ? QDateTime() : first.addSecs(offset);
    QSignalSpy started(m_logic, &CGlobalLogic::playbackStoped);
    QSignalSpy positions(m_logic, &CGlobalLogic::playbackTimePos);
    const int logged = OperationRows(7).size();
    Control("CLEAR dev0");
    QCOMPARE(m_logic->playbackByFile(kWindow, found.mid(0, 2), start), 1);
    QTRY_VERIFY(!started.isEmpty());
    QCOMPARE(started.at(0).at(0).toBool(), false);
    QCOMPARE(started.at(0).at(3).toInt(), kWindow);
    QTRY_VERIFY_WITH_TIMEOUT(!positions.isEmpty(), 10000);
    QCOMPARE(positions.at(0).at(0).value<long>(), long(kWindow));
    QTRY_COMPARE(OperationRows(7).size(), logged + 1);
    const corekit::LogRow row = OperationRows(7).last();
    QCOMPARE((QList<int>{row.device, row.channel}), (QList<int>{m_device, 0}));
    QCOMPARE(row.info, QStringLiteral("Device Playback"));
    QTRY_VERIFY(!Sent("PlayByName").isEmpty());
    const QString seek = QStringLiteral("action=2 ");
    if (seeks) {
        QTRY_VERIFY(Sent("PlayControl").join('\n').contains(seek));
        QVERIFY2(Sent("PlayControl").join('\n').contains(QStringLiteral("value=%1").arg(offset)),
                 qPrintable(Sent("PlayControl").join('\n')));
    } else {
        QVERIFY(!Sent("PlayControl").join('\n').contains(seek));
    }
}

// The eight forwarders answer as the library does; pause and stop turn into the
// pages' signals and the stop into its log row.
void TestFacadePlayback::controlsAndStopOfAPlayback()
{
    const QList<Kalvo_RecordInfo> found = Search(1, ++m_query);
    QVERIFY(!found.isEmpty());
    QSignalSpy stopped(m_logic, &CGlobalLogic::playbackStoped);
    QSignalSpy paused(m_logic, &CGlobalLogic::emitChangedPausedStyle);
    QSignalSpy faster(m_logic, &CGlobalLogic::playbackFastedSpeed);
    QCOMPARE(m_logic->playbackByFile(kWindow, found.mid(0, 1), QDateTime()), 1);
    QTRY_VERIFY(!stopped.isEmpty());
    stopped.clear();
    paused.clear();
    int state = 0;
    QCOMPARE(m_logic->getPlayStatus(kWindow, &state), 1);
    QCOMPARE(state, 2);  // a device playback
    QCOMPARE(m_logic->getPlayStatus(kWindow, nullptr), -1);
    QCOMPARE(m_logic->getPlaySpeed(kWindow), -23);  // kept for local files
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_logic->fastPlayback(kWindow), 1);
    QCOMPARE(m_logic->fastPlayback(kWindow), 0);
    QTRY_COMPARE(faster.size(), 3);
    QCOMPARE(faster.at(2).at(0).toInt(), 8192);
    QCOMPARE(m_logic->slowPlayback(kWindow), 1);

    QCOMPARE(m_logic->pausePlayback(kWindow), 1);
    QCOMPARE(m_logic->getPlaybackStatus(kWindow), 2);
    QCOMPARE(m_logic->pausePlayback(kWindow), 1);
    QCOMPARE(m_logic->getPlaybackStatus(kWindow), 1);
    QCOMPARE(paused.size(), 2);
    QCOMPARE((QList<bool>{paused.at(0).at(0).toBool(), paused.at(1).at(0).toBool()}), (QList<bool>{true, false}));
    QCOMPARE(m_logic->playbackNextFrame(kWindow), 1);
    QCOMPARE(m_logic->getPlaybackStatus(kWindow), 4);
    QCOMPARE(m_logic->playbackPreFrame(kWindow), 1);
    QCOMPARE(m_logic->getPlaybackStatus(kWindow), 4);
    QCOMPARE(m_logic->seekPlayback(kWindow, 500), 1);
    QTRY_VERIFY(Sent("PlayControl").join('\n').contains(QStringLiteral("action=2 ")));

    const int logged = OperationRows(8).size();
    QCOMPARE(m_logic->stopPlayback(kWindow), 1);
    // At once for the pane, then the library's own report with the window.
    QVERIFY(!stopped.isEmpty());
    QCOMPARE(stopped.at(0).at(0).toBool(), true);
    QTRY_COMPARE(stopped.size(), 2);
    QCOMPARE(stopped.at(1).at(3).toInt(), kWindow);
    QTRY_COMPARE(OperationRows(8).size(), logged + 1);
    QCOMPARE(OperationRows(8).last().info, QStringLiteral("Device Playback"));
    QCOMPARE(m_logic->getPlaybackStatus(kWindow), 0);
    QCOMPARE(m_logic->fastPlayback(kWindow), 0);
}

void TestFacadePlayback::downloadFolderKeepsItsName()
{
    const QString folder = m_home.filePath(QStringLiteral("Überwachung ä"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(m_logic->setDownloadPath(folder), 1);
    QCOMPARE(m_logic->getDownloadPath(), folder);
    // Too long for the library: refused, the folder stays.
    QCOMPARE(m_logic->setDownloadPath(folder + '/' + QString(300, 'x')), -1);
    QCOMPARE(m_logic->getDownloadPath(), folder);
    QCOMPARE(m_logic->setDownloadPath(m_home.filePath("downloads")), 1);
}

// A started download is logged with the recording's span; the reports reach the
// pages with the local path; a stop is reported as stopped; refusals are answered as
// such and log nothing.
void TestFacadePlayback::downloadsAnswerAndLog()
{
    const QList<Kalvo_RecordInfo> found = Search(0, ++m_query);
    QVERIFY(found.size() >= 2);
    QList<FileReport> reports;
    QList<int> states;
    QList<QPair<QString, long>> spans;
    QObject scope;  // ends the connections below before the lists they fill
    // (device, channel, task id, the device's file, the local path, thousandths)
    connect(m_logic, &CGlobalLogic::updateDownloadFilesPos, &scope,
            [&](long, int, int id, char*, char* path, long progress) { reports.append({id, progress, path}); });
    connect(m_logic, &CGlobalLogic::updateDownloadFileState, &scope,
            [&](long, int, const char*, int state) { states.append(state); });
    Control("RATE dev0 max");
    const int logged = OperationRows(9).size();
    QCOMPARE(m_logic->startDownloadRecordFile(&found[1]), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty() && reports.last().progress == 1000, 20000);
    const QString path = QString::fromLocal8Bit(reports.last().path);
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_home.filePath("downloads")).absolutePath());
    QVERIFY(QFileInfo(path).size() > 0);
    QTRY_COMPARE(OperationRows(9).size(), logged + 1);
    const corekit::LogRow row = OperationRows(9).last();
    const QDateTime begin = QDateTime::fromSecsSinceEpoch(found[1].StartTime);
    QCOMPARE(row.info,
             begin.toString("yyyy-MM-dd hh:mm:ss") + '-' + begin.addSecs(kRecordSeconds).toString("hh:mm:ss"));
    QCOMPARE((QList<int>{row.device, row.channel}), (QList<int>{m_device, 0}));

    // By time: the library's answer, and the name of the file it wrote in the folder.
    connect(m_logic, &CGlobalLogic::downloadByTimePosChanged, &scope,
            [&](long, int, int, QString file, QString, long progress) { spans.append({file, progress}); });
    DownloadByTimeRequest request{};
    request.DeviceID = m_device;
    request.StartTime = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    request.EndTime = request.StartTime + 600;
    std::strcpy(request.FileName, "span");
    QCOMPARE(m_logic->downloadByTime(&request), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!spans.isEmpty() && spans.last().second == 1000, 20000);
    QVERIFY(!spans.last().first.contains('/'));
    QVERIFY(QFileInfo::exists(QDir(m_home.filePath("downloads")).filePath(spans.last().first)));

    // Refused: a record whose name has no end, a null request; neither is logged.
    Kalvo_RecordInfo unnamed = found[0];
    std::memset(unnamed.FileName, 'n', sizeof unnamed.FileName);
    QCOMPARE(m_logic->startDownloadRecordFile(&unnamed), -1);
    QCOMPARE(m_logic->downloadByTime(nullptr), -1);
    QCOMPARE(OperationRows(9).size(), logged + 1);

    Control("RATE dev0 real");
    reports.clear();
    QCOMPARE(m_logic->startDownloadRecordFile(&found[0]), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!reports.isEmpty(), 10000);
    QCOMPARE(m_logic->stopDownloadRecordFile(reports.first().id), 1);
    QTRY_VERIFY(states.contains(-2));
    QVERIFY(std::none_of(reports.cbegin(), reports.cend(), [](const FileReport& r) { return r.progress == 1000; }));
}

QTEST_MAIN(TestFacadePlayback)
#include "tst_facadeplayback.moc"
