// Recordings end to end: record search, device playback into panes, downloads and the
// playback of this computer's files, through the exports, the playback module and the
// own maker's adapter against an in-process simulator on loopback.
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "cclientcontext.h"
#include "cdecodechannel.h"
#include "cdevsim.h"
#include "cplaybackhandle.h"
#include "dusker.h"
#include "cplaybacksession.h"
#include "cplaywndtable.h"
#include "crecordfilestore.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "cstoragemanager.h"
#include "ctestpattern.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "localrecordfile.h"
#include "messagenames.h"
#include "postrequest.h"
#include "testhome.h"

using namespace liveflow;

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
constexpr int kWindow = 256;
constexpr int kRecordSeconds = 6;

struct Call
{
    int type, code;
    qint64 v[6];
    QByteArray text;
    Kalvo_RecordInfo record;
};

QMutex g_lock;
QList<Call> g_calls;

struct Position
{
    int window, position;
    qint64 time;
};
QList<Position> g_positions;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
            intptr_t v6, void*)
{
    Call c{type, code, {v1, v2, v3, v4, v5, v6}, {}, {}};
    if (type == 1 && code == 12 && v4)
        std::memcpy(&c.record, reinterpret_cast<const void*>(v4), sizeof c.record);
    if (type == 3 && code >= 10 && code <= 13 && v4)
        c.text = QByteArray(reinterpret_cast<const char*>(v4));
    if (type == 3 && (code == 10 || code == 11) && v5)
        c.text += '|' + QByteArray(reinterpret_cast<const char*>(v5));
    QMutexLocker l(&g_lock);
    g_calls.append(c);
    return 0;
}

void OnPosition(int32_t window, int32_t position, int32_t low, int32_t high, void*)
{
    QMutexLocker l(&g_lock);
    g_positions.append({window, position, qint64((uint64_t(uint32_t(high)) << 32) | uint32_t(low))});
}

QList<Call> Calls(int type, int code)
{
    QMutexLocker l(&g_lock);
    QList<Call> out;
    for (const Call& c : g_calls)
        if (c.type == type && c.code == code)
            out.append(c);
    return out;
}

QList<Position> Positions()
{
    QMutexLocker l(&g_lock);
    return g_positions;
}

// Whether a file download reported completion.
bool Finished()
{
    const QList<Call> progress = Calls(3, 10);
    return std::any_of(progress.cbegin(), progress.cend(), [](const Call& c) { return c.v[5] == 1000; });
}

void ClearCalls()
{
    QMutexLocker l(&g_lock);
    g_calls.clear();
    g_positions.clear();
}

std::atomic<uint32_t> g_fakeNow{0};
uint32_t FakeClock()
{
    return g_fakeNow.load();
}

}  // namespace

class TestPlaybackFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void searchDayInPages();
    void searchEdges_data();
    void searchEdges();
    void newQueryDropsKeptResults();
    void newQueryDropsPagesOfEarlierQuery();
    void threeRecordingsPlayInTurn();
    void controlsOfDevicePlayback();
    void seekInThirdFileLandsThere();
    void downloadByFileEqualsRecording();
    void downloadByTimeNamedByDevice();
    void secondDownloadAndStop();
    void stalledDownloadIsNotFinished();
    void downloadNeverFedIsStalledAndStops();
    void searchesOnAFrozenLinkAllEnd();
    void localFilesPlayOneAfterAnother();
    void localStartWaitsForDeviceStop();
    void localStopFromTwoThreadsReportsOnce();
    void typeTwoFileStartsWhereItsNameSays();
    void playbackOfATimeSpan();
    void hostileAnswers();

private:
    void Control(const QString& line) { QCOMPARE(m_sim.Control(line).value(0), QStringLiteral("OK")); }
    QList<Kalvo_RecordInfo> Search(int channel, qint64 start, qint64 end, int query, int* endCalls = nullptr);
    QStringList Sent(const QString& prefix);
    bool WaitPattern(int window, int timeoutMs = 10000);
    QByteArray Digest(const QString& path);
    CRenderWidget* Pane(int window) { return m_panes[size_t(window - kWindow)].get(); }
    void SpanRequest(int code, int32_t task, int32_t word10 = 0);

    QTemporaryDir m_home;
    CDevSim m_sim;
    int m_device = 0;
    int m_slow = 0;  // answers each search late
    QDate m_day;
    std::vector<std::unique_ptr<CRenderWidget>> m_panes;
};

void TestPlaybackFlow::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    SSimDeviceConfig rec = SimDevice("rec", "127.0.6.1", kDevicePassword);
    rec.analog = 2;
    rec.recordDays = 2;
    rec.recordFiles = 150;
    rec.recordSeconds = kRecordSeconds;
    rec.recordMarks = {"R", "MA", "H", "A", "-"};
    fleet.devices.append(rec);
    SSimDeviceConfig slow = SimDevice("slow", "127.0.6.2", kDevicePassword);
    slow.analog = 1;
    slow.recordDays = 2;
    slow.recordFiles = 10;
    slow.recordSeconds = kRecordSeconds;
    slow.searchAnswerMs = 700;
    fleet.devices.append(slow);
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_day = QDate::currentDate().addDays(-1);

    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    const QByteArray address = m_sim.DeviceAddress(0).toLatin1();
    m_device = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(0), "admin", kDevicePassword, 0,
                                          "Gate", 0);
    QVERIFY(m_device > 0);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_device), 2, 15000);
    const QByteArray slowAddress = m_sim.DeviceAddress(1).toLatin1();
    m_slow = Kalvo_Client_AddDeviceByIP(slowAddress.constData(), m_sim.DevicePort(1), "admin", kDevicePassword, 0,
                                        "Slow", 0);
    QVERIFY(m_slow > 0);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_slow), 2, 15000);
    for (int i = 0; i < 3; ++i) {
        auto pane = std::make_unique<CRenderWidget>();
        pane->resize(320, 240);
        pane->show();
        QCOMPARE(Kalvo_Client_CreatePlayWindow(kWindow + i, pane->WindowHandle(), 1), 0);
        m_panes.push_back(std::move(pane));
    }
    QVERIFY(QDir().mkpath(m_home.filePath("downloads")));
    QCOMPARE(Kalvo_Client_SetDownloadPath(m_home.filePath("downloads").toUtf8().constData()), 1);
}

void TestPlaybackFlow::cleanupTestCase()
{
    for (int i = 0; i < 3; ++i)
        Kalvo_Client_StopPlayback(kWindow + i);
    Kalvo_Client_UnInit();
    CPlaybackSession::SetClock(nullptr);
    m_panes.clear();
    m_sim.Stop();
}

void TestPlaybackFlow::init()
{
    ClearCalls();
    m_sim.Control("CLEAR rec");
}

void TestPlaybackFlow::cleanup()
{
    for (int i = 0; i < 3; ++i)
        Kalvo_Client_StopPlayback(kWindow + i);
    m_sim.Control("MALFORM rec off");
    m_sim.Control("FAILSEARCH rec off");
    m_sim.Control("STALLREC rec 0 off");
    m_sim.Control("RATE rec real");
    CPlaybackSession::SetClock(nullptr);
}

QList<Kalvo_RecordInfo> TestPlaybackFlow::Search(int channel, qint64 start, qint64 end, int query, int* endCalls)
{
    ClearCalls();
    Kalvo_Client_QueryDeviceRecord(m_device, channel, start, end, 0, query);
    // The last page is known by a count below 64; wait until the calls stop coming.
    int last = -1;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 1500) {
        const int n = int(Calls(1, 12).size());
        if (n != last) {
            last = n;
            quiet.restart();
        }
        QTest::qWait(50);
    }
    QList<Kalvo_RecordInfo> out;
    int ends = 0;
    for (const Call& c : Calls(1, 12)) {
        if (c.v[3] != 0)
            out.append(c.record);
        else
            ++ends;
    }
    if (endCalls)
        *endCalls = ends;
    return out;
}

QStringList TestPlaybackFlow::Sent(const QString& prefix)
{
    QStringList out;
    for (const QString& line : m_sim.Control("SENT rec"))
        if (line.startsWith(prefix))
            out << line;
    return out;
}

bool TestPlaybackFlow::WaitPattern(int window, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (LooksLikePattern(Pane(window)->LatestFrame()))
            return true;
        QTest::qWait(10);
    }
    return false;
}

QByteArray TestPlaybackFlow::Digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex();
}

void TestPlaybackFlow::searchDayInPages()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const qint64 end = QDateTime(m_day, QTime(23, 59, 59)).toSecsSinceEpoch();
    int ends = 0;
    const QList<Kalvo_RecordInfo> found = Search(0, start, end, 1, &ends);
    QCOMPARE(found.size(), 150);
    QCOMPARE(ends, 0);  // the third page has 22: no further request, no end call
    for (int i = 0; i < found.size(); ++i) {
        QCOMPARE(found[i].Source, 1);
        QCOMPARE(found[i].DeviceID, m_device);
        if (i > 0)
            QVERIFY(found[i].StartTime > found[i - 1].StartTime);
        QCOMPARE(found[i].EndTime - found[i].StartTime, qint64(kRecordSeconds));
    }
    // Names to types: [R] 3, [M][A] 2, [H] 4, [A] 1, no mark 3.
    const int types[] = {3, 2, 4, 1, 3};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(found[i].Type, types[i]);
    // Three requests, each next one from the end of the 64th record before it.
    const QStringList finds = Sent("FindFile");
    QCOMPARE(finds.size(), 3);
    for (int page = 1; page < 3; ++page) {
        const QTime from = QDateTime::fromSecsSinceEpoch(found[64 * page - 1].EndTime).time();
        const QString begin = QStringLiteral("bhour=%1 ").arg(from.hour());
        QVERIFY2(finds[page].contains(begin) && finds[page].contains(QStringLiteral("bminute=%1 ").arg(from.minute())) &&
                     finds[page].contains(QStringLiteral("bsecond=%1 ").arg(from.second())),
                 qPrintable(finds[page]));
    }
}

void TestPlaybackFlow::searchEdges_data()
{
    QTest::addColumn<int>("records");  // of the day's first, -1 for an empty span
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("ends");
    QTest::newRow("exactly 64") << 64 << QString() << 64 << 1;
    QTest::newRow("63") << 63 << QString() << 63 << 0;
    QTest::newRow("nothing found") << -1 << QString() << 0 << 1;
    QTest::newRow("refused") << 10 << QString("FAILSEARCH rec on") << 0 << 1;
    QTest::newRow("more claimed than sent") << 10 << QString("MALFORM rec overcount") << 10 << 0;
}

void TestPlaybackFlow::searchEdges()
{
    QFETCH(int, records);
    QFETCH(QString, setup);
    QFETCH(int, expected);
    QFETCH(int, ends);
    if (!setup.isEmpty())
        Control(setup);
    const int step = 86400 / 150;
    const qint64 midnight = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    qint64 start = midnight, end = midnight + qint64(records - 1) * step + kRecordSeconds - 1;
    if (records < 0)
        start = end = midnight + kRecordSeconds + 10;  // between two recordings
    int endCalls = 0;
    const QList<Kalvo_RecordInfo> found = Search(0, start, end, 7, &endCalls);
    QCOMPARE(found.size(), expected);
    QCOMPARE(endCalls, ends);
    // Only records the device sent: each has its name and times.
    for (const Kalvo_RecordInfo& r : found)
        QVERIFY(r.FileName[0] != '\0' && r.StartTime >= midnight && r.EndTime > r.StartTime);
    if (ends == 1) {
        const Call e = Calls(1, 12).last();
        QVERIFY(e.v[2] < 0);
        QCOMPARE(e.v[3], qint64(0));
    }
}

void TestPlaybackFlow::newQueryDropsKeptResults()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    QCOMPARE(Search(0, start, start + 86399, 20).size(), 150);
    RecordResultEntry entry;
    QCOMPARE(CRecordFileStore::GetInstance()->GetResultInfo(2, entry), 0);  // three pages kept
    QCOMPARE(Search(1, start, start + 3000, 21).size(), 6);
    QCOMPARE(CRecordFileStore::GetInstance()->GetResultInfo(0, entry), 0);
    QCOMPARE(entry.count, 6);
    QCOMPARE(CRecordFileStore::GetInstance()->GetResultInfo(1, entry), -1);
}

void TestPlaybackFlow::newQueryDropsPagesOfEarlierQuery()
{
    // The first query's search is still waiting for the slow device when the second
    // clears the results; its page, which comes later, must not join the second's.
    const qint64 earlier = QDateTime(m_day.addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    ClearCalls();
    Kalvo_Client_QueryDeviceRecord(m_slow, 0, earlier, earlier + 86399, 0, 60);
    Kalvo_Client_QueryDeviceRecord(m_slow, 0, start, start + 86399, 0, 61);
    const auto found = [] {
        QList<Kalvo_RecordInfo> out;
        for (const Call& c : Calls(1, 12))
            if (c.v[3] != 0)
                out.append(c.record);
        return out;
    };
    // The device answers one search after the other: once the second's ten records are
    // here, the first's page has come and gone.
    const auto ofSecond = [&] {
        const QList<Kalvo_RecordInfo> all = found();
        return std::count_if(all.cbegin(), all.cend(), [&](const Kalvo_RecordInfo& r) { return r.StartTime >= start; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(ofSecond() >= 10, 15000);
    const QList<Kalvo_RecordInfo> records = found();
    for (const Kalvo_RecordInfo& r : records) {
        QCOMPARE(r.DeviceID, m_slow);
        QVERIFY2(r.StartTime >= start && r.StartTime < start + 86400, "a record of the earlier query");
    }
    QCOMPARE(records.size(), 10);
    RecordResultEntry entry;
    QCOMPARE(CRecordFileStore::GetInstance()->GetResultInfo(0, entry), 0);
    QCOMPARE(entry.count, 10);
    QCOMPARE(CRecordFileStore::GetInstance()->GetResultInfo(1, entry), -1);
}

void TestPlaybackFlow::threeRecordingsPlayInTurn()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const QList<Kalvo_RecordInfo> found = Search(0, start, start + 2000, 30);
    QVERIFY(found.size() >= 3);
    ClearCalls();
    m_sim.Control("CLEAR rec");
    QElapsedTimer t;
    t.start();
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow, found.constData(), 3, 0, &OnPosition, nullptr), 1);
    QVERIFY(WaitPattern(kWindow));
    qInfo("first picture of a playback after %lld ms", t.elapsed());
    QCOMPARE(Calls(3, 15).size(), 1);
    QCOMPARE(Calls(3, 15).first().v[2], qint64(0));
    QCOMPARE(Calls(3, 15).first().v[4], qint64(kWindow));
    QCOMPARE(Calls(3, 15).first().v[5], qint64(1));
    int state = 0;
    QCOMPARE(Kalvo_Client_GetPlayStatus(kWindow, &state), 1);
    QCOMPARE(state, 2);
    QCOMPARE(Kalvo_Client_GetPlaySpeed(kWindow), -23);
    // All three, one after the other, then the window is reset.
    QTRY_COMPARE_WITH_TIMEOUT(Sent("PlayByName").size(), 3, 4 * kRecordSeconds * 1000);
    QTRY_COMPARE_WITH_TIMEOUT(Kalvo_Client_GetPlaybackStatus(kWindow), 0, 3 * kRecordSeconds * 1000);
    const QStringList plays = Sent("PlayByName");
    for (int i = 0; i < 3; ++i)
        QVERIFY2(plays[i].contains(QString::fromLatin1(found[i].FileName)), qPrintable(plays[i]));
    // Positions carry the recorded time; after the end the watcher says -1.
    bool inFile0 = false;
    for (const Position& p : Positions())
        inFile0 = inFile0 || (p.window == kWindow && p.position >= 0 && p.time >= found[0].StartTime &&
                              p.time <= found[0].EndTime);
    QVERIFY(inFile0);
    QTRY_VERIFY(!Positions().isEmpty() && Positions().last().position == -1);
    QCOMPARE(Kalvo_Client_GetPlayStatus(kWindow, &state), -23);
    QCOMPARE(Kalvo_Client_GetPlayStatus(kWindow, nullptr), -1);
}

void TestPlaybackFlow::controlsOfDevicePlayback()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const QList<Kalvo_RecordInfo> found = Search(0, start, start + 2000, 31);
    QVERIFY(!found.isEmpty());
    ClearCalls();
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow + 1, found.constData(), 1, 0, &OnPosition, nullptr), 1);
    QVERIFY(WaitPattern(kWindow + 1));
    const int w = kWindow + 1;
    QCOMPARE(Kalvo_Client_FastPlayback(w), 1);
    QCOMPARE(Kalvo_Client_FastPlayback(w), 1);
    QCOMPARE(Kalvo_Client_FastPlayback(w), 1);
    QCOMPARE(Kalvo_Client_FastPlayback(w), 0);  // 8x is the end
    QList<qint64> speeds;
    for (const Call& c : Calls(3, 16))
        speeds << c.v[2];
    QCOMPARE(speeds, (QList<qint64>{2048, 4096, 8192}));
    QCOMPARE(Kalvo_Client_PasuePlayback(w), 1);
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(w), 2);
    QCOMPARE(Kalvo_Client_FastPlayback(w), 0);  // not while paused
    QCOMPARE(Kalvo_Client_SlowPlayback(w), 0);
    QCOMPARE(Kalvo_Client_PasuePlayback(w), 1);
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(w), 1);
    QCOMPARE(Kalvo_Client_SlowPlayback(w), 1);
    QCOMPARE(Kalvo_Client_PlaybackNextFrame(w), 1);
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(w), 4);
    QCOMPARE(Kalvo_Client_PasuePlayback(w), 1);  // back to normal play
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(w), 1);
    QCOMPARE(Kalvo_Client_PasuePlayback(w), 1);
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(w), 2);
    // The device was told: pause, continue, fast levels 1 to 3, then slow back down.
    QTRY_VERIFY(Sent("PlayControl").size() >= 7);
    QCOMPARE(Kalvo_Client_StopPlayback(w), 1);
    QTRY_COMPARE(Calls(3, 15).size(), 2);
    QCOMPARE(Calls(3, 15).last().v[2], qint64(1));
    QTRY_COMPARE(Calls(3, 9).size(), 1);
}

void TestPlaybackFlow::seekInThirdFileLandsThere()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const QList<Kalvo_RecordInfo> found = Search(1, start, start + 2000, 32);
    QVERIFY(found.size() >= 3);
    ClearCalls();
    m_sim.Control("CLEAR rec");
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow + 2, found.constData(), 3, 0, &OnPosition, nullptr), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Sent("PlayByName").size(), 3, 20000);
    QElapsedTimer t;
    t.start();
    QCOMPARE(Kalvo_Client_SeekPlayback(kWindow + 2, 500), 1);
    // Half of the third file, in seconds of that file.
    QTRY_VERIFY2(Sent("PlayControl").join('\n').contains(QStringLiteral("action=2 stream=")) &&
                     Sent("PlayControl").join('\n').contains(QStringLiteral("value=%1").arg(kRecordSeconds / 2)),
                 qPrintable(m_sim.Control("SENT rec").join('\n')));
    qInfo("seek answered after %lld ms", t.elapsed());
}

void TestPlaybackFlow::downloadByFileEqualsRecording()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const QList<Kalvo_RecordInfo> found = Search(0, start, start + 2000, 40);
    QVERIFY(!found.isEmpty());
    Control("RATE rec max");
    ClearCalls();
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&found[1], nullptr, nullptr), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!Calls(3, 10).isEmpty() && Calls(3, 10).last().v[5] == 1000, 20000);
    const QList<Call> progress = Calls(3, 10);
    for (int i = 1; i < progress.size(); ++i)
        QVERIFY(progress[i].v[5] >= progress[i - 1].v[5]);
    QCOMPARE(progress.last().v[0], qint64(m_device));
    const QString path = QString::fromUtf8(progress.last().text.mid(progress.last().text.indexOf('|') + 1));
    QVERIFY2(QFileInfo(path).fileName().startsWith("Gate_1_") && path.endsWith(".h264"), qPrintable(path));
    // Written under its partial name until it is whole, then under its own alone.
    for (const Call& c : progress)
        if (c.v[5] < 1000)
            QCOMPARE(QString::fromUtf8(c.text.mid(c.text.indexOf('|') + 1)), path + ".part");
    QVERIFY(!QFileInfo::exists(path + ".part"));
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(m_home.filePath("downloads")).absolutePath());
    const QStringList digest = m_sim.Control("DIGEST rec " + QString::fromLatin1(found[1].FileName)).first().split(' ');
    QCOMPARE(Digest(path), digest.value(1).toLatin1());
    QTRY_VERIFY(!Sent("StopGetFile").isEmpty());
    // The library closes a finished download itself: its stop report comes after the 1000, or a
    // program that empties a stopped download's bar would empty a finished one.
    QTRY_COMPARE(Calls(3, 12).size(), 1);
    QCOMPARE(Calls(3, 12).first().v[2], qint64(-2));
    QMutexLocker l(&g_lock);
    const auto isEnd = [](const Call& c) { return c.type == 3 && c.code == 10 && c.v[5] == 1000; };
    const auto isStop = [](const Call& c) { return c.type == 3 && c.code == 12; };
    QVERIFY(std::find_if(g_calls.cbegin(), g_calls.cend(), isEnd) <
            std::find_if(g_calls.cbegin(), g_calls.cend(), isStop));
}

void TestPlaybackFlow::downloadByTimeNamedByDevice()
{
    Control("RATE rec max");
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    DownloadByTimeRequest request{};
    request.DeviceID = m_device;
    request.Channel = 1;
    request.StartTime = start;
    request.EndTime = start + 1200;
    std::strcpy(request.FileName, "span");
    // An operator's own folder, and what a crash left while a download was written.
    const QDir downloads(m_home.filePath("downloads"));
    QVERIFY(downloads.mkpath("partial") && downloads.mkpath(".partial"));
    QFile crashed(downloads.filePath(".partial/crashed.h264"));
    QVERIFY(crashed.open(QIODevice::WriteOnly) && crashed.write("bytes") == 5);
    crashed.close();
    const auto tidy = qScopeGuard([&] {
        QDir(downloads.filePath("partial")).removeRecursively();
        QFile::remove(downloads.filePath("crashed.h264.part"));
    });
    ClearCalls();
    QCOMPARE(Kalvo_Client_DownloadByTime(&request, nullptr, nullptr), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!Calls(3, 11).isEmpty() && Calls(3, 11).last().v[5] == 1000, 20000);
    QVERIFY(QFileInfo(downloads.filePath("partial")).isDir());
    QCOMPARE(QFileInfo(downloads.filePath("crashed.h264.part")).size(), 5);
    QVERIFY(!QFileInfo::exists(downloads.filePath("crashed.h264")));
    const Call last = Calls(3, 11).last();
    const QByteArray name = last.text.mid(last.text.indexOf('|') + 1);
    QVERIFY2(!name.isEmpty() && !name.contains('/'), last.text.constData());
    const QString path = QDir(m_home.filePath("downloads")).filePath(QString::fromUtf8(name));
    const QStringList digest =
        m_sim.Control(QStringLiteral("SPANDIGEST rec 1 %1 %2").arg(start).arg(start + 1200)).first().split(' ');
    QCOMPARE(Digest(path), digest.value(1).toLatin1());
    QVERIFY(!name.endsWith(".part"));
    QVERIFY(!QFileInfo::exists(path + ".part"));
    // The folder the device named it in is gone with it.
    QVERIFY(!QFileInfo::exists(m_home.filePath("downloads/.partial")));
    QCOMPARE(Kalvo_Client_DownloadByTime(nullptr, nullptr, nullptr), -1);
}

void TestPlaybackFlow::secondDownloadAndStop()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const QList<Kalvo_RecordInfo> found = Search(0, start, start + 2000, 41);
    QVERIFY(found.size() >= 2);
    ClearCalls();
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&found[0], nullptr, nullptr), 1);
    QTRY_VERIFY(!Calls(3, 10).isEmpty());
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&found[1], nullptr, nullptr), 1);
    QTRY_COMPARE(Calls(3, 12).size(), 1);
    QCOMPARE(Calls(3, 12).first().v[2], qint64(-1));
    const qint64 id = Calls(3, 10).first().v[2];
    const QByteArray reported = Calls(3, 10).first().text;
    const QString partial = QString::fromUtf8(reported.mid(reported.indexOf('|') + 1));
    QCOMPARE(Kalvo_Client_StopDownloadRecordFile(int32_t(id)), 1);
    QTRY_COMPARE(Calls(3, 12).size(), 2);
    QCOMPARE(Calls(3, 12).last().v[2], qint64(-2));
    QVERIFY(!Finished());
    // Cut short: its bytes stay under the partial name, none under the whole one.
    QVERIFY2(partial.endsWith(".h264.part"), qPrintable(partial));
    QVERIFY(QFileInfo::exists(partial));
    QVERIFY(!QFileInfo::exists(partial.chopped(5)));
    // Ids come from one counter: a new download gets a new one.
    ClearCalls();
    Control("RATE rec max");
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&found[1], nullptr, nullptr), 1);
    QTRY_VERIFY(!Calls(3, 10).isEmpty());
    QVERIFY(Calls(3, 10).first().v[2] > id);
}

void TestPlaybackFlow::stalledDownloadIsNotFinished()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const QList<Kalvo_RecordInfo> found = Search(0, start, start + 2000, 42);
    QVERIFY(!found.isEmpty());
    g_fakeNow = uint32_t(QDateTime::currentSecsSinceEpoch());
    CPlaybackSession::SetClock(&FakeClock);
    ClearCalls();
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&found[2], nullptr, nullptr), 1);
    QTRY_VERIFY(!Calls(3, 10).isEmpty());
    Control("STALLREC rec 0 on");
    g_fakeNow += 31;
    QTRY_VERIFY_WITH_TIMEOUT(!Calls(3, 12).isEmpty(), 5000);
    QCOMPARE(Calls(3, 12).first().v[2], qint64(-3));
    QVERIFY(!Finished());
    Kalvo_Client_StopDownloadRecordFile(int32_t(Calls(3, 10).first().v[2]));
    QTRY_VERIFY(Calls(3, 12).last().v[2] == -2);
    const QByteArray reported = Calls(3, 10).last().text;
    const QString partial = QString::fromUtf8(reported.mid(reported.indexOf('|') + 1));
    QVERIFY2(partial.endsWith(".part") && QFileInfo(partial).size() > 0, qPrintable(partial));
    QVERIFY(!QFileInfo::exists(partial.chopped(5)));
}

// The device sends nothing from the start: after the stall time the caller has the
// download's id (a progress of 0) and its stall, stops it, and the channel downloads again.
void TestPlaybackFlow::downloadNeverFedIsStalledAndStops()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const QList<Kalvo_RecordInfo> found = Search(0, start, start + 2000, 43);
    QVERIFY(found.size() >= 2);
    g_fakeNow = uint32_t(QDateTime::currentSecsSinceEpoch());
    CPlaybackSession::SetClock(&FakeClock);
    Control("STALLREC rec 0 on");
    ClearCalls();
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&found[0], nullptr, nullptr), 1);
    QTRY_VERIFY(Sent("GetFile ").size() == 1);
    // The stall time counts from when the library has taken the start, which under load
    // can come after the request was seen on the wire: the clock moves on until it passed.
    QTRY_VERIFY_WITH_TIMEOUT((g_fakeNow += 31, !Calls(3, 12).isEmpty()), 5000);
    QCOMPARE(Calls(3, 12).first().v[2], qint64(-3));
    QCOMPARE(Calls(3, 10).size(), 1);
    const Call announced = Calls(3, 10).first();
    QCOMPARE(announced.v[5], qint64(0));
    QVERIFY(!Finished());
    QCOMPARE(Kalvo_Client_StopDownloadRecordFile(int32_t(announced.v[2])), 1);
    QTRY_VERIFY(Calls(3, 12).last().v[2] == -2);

    Control("STALLREC rec 0 off");
    Control("RATE rec max");
    ClearCalls();
    QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&found[1], nullptr, nullptr), 1);
    QTRY_VERIFY_WITH_TIMEOUT(Finished(), 15000);
    for (const Call& c : Calls(3, 12))
        QVERIFY(c.v[2] != -1);  // not refused as a second download of the channel
}

// A recorder whose link freezes, drops and comes back: every search asked meanwhile
// ends with records or a failure, and the next search finds records again.
void TestPlaybackFlow::searchesOnAFrozenLinkAllEnd()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    QVERIFY(Dusker_SetLinkCheck(500, 500));
    const auto restore = qScopeGuard([this] {
        m_sim.Control("FREEZE rec off");
        Dusker_SetLinkCheck(4000, 4000);
    });
    ClearCalls();
    const auto ended = [] {
        int n = 0;
        for (const Call& c : Calls(1, 12))
            n += c.v[3] == 0 ? 1 : 0;
        return n;
    };
    Control("FREEZE rec on");
    int asked = 0;
    const auto ask = [&](int channel, int type) {
        Kalvo_Client_QueryDeviceRecord(m_device, channel, start, start + 3600, type, 70 + asked);
        ++asked;
    };
    // On the frozen link, then while the device is offline.
    ask(0, 0);
    ask(1, 1);
    QTRY_VERIFY_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_device) != 2, 10000);
    ask(0, 2);
    ask(1, 0);
    QTRY_COMPARE_WITH_TIMEOUT(ended(), asked, 15000);
    for (const Call& c : Calls(1, 12))
        QVERIFY(c.v[3] != 0 || c.v[2] < 0);

    Control("FREEZE rec off");
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_device), 2, 30000);
    QVERIFY(!Search(0, start, start + 2000, 80).isEmpty());
}

void TestPlaybackFlow::localFilesPlayOneAfterAnother()
{
    // At 4x a file of 4 s plays for one second: positions are looked at often enough
    // that a loaded machine still sees the second file play.
    CPlaybackHandle::SetWatchIntervalForTest(100);
    const auto restore = qScopeGuard([] { CPlaybackHandle::SetWatchIntervalForTest(0); });
    const QDateTime t0 = QDateTime(m_day, QTime(10, 15, 0));
    const QString folder = m_home.filePath("local");
    QVERIFY(QDir().mkpath(folder));
    for (int i = 0; i < 2; ++i) {
        const QDateTime t = t0.addSecs(i * 60);
        const QString path = QDir(folder).filePath(t.toString("yyyyMMddhhmmss") + ".h264");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(PrivateFile(t, 4));
        f.close();
        LocalRecordFileInfo e;
        e.DevID = m_device;
        e.Channel = 1;
        e.StartTime = int32_t(t.toSecsSinceEpoch());
        e.EndTime = int32_t(t.toSecsSinceEpoch() + 4);
        e.Type = 1;
        e.FileSize = int32_t(f.size());
        std::strncpy(e.FilePath, path.toUtf8().constData(), sizeof e.FilePath - 1);
        QVERIFY(CStorageManager::GetInstance()->AddRecordFile(&e));
    }
    std::vector<Kalvo_RecordInfo> records(8);
    int32_t count = 8;
    QCOMPARE(Kalvo_Client_QureyLocalRecordByChannel(m_device, 1, t0.toSecsSinceEpoch(), t0.toSecsSinceEpoch() + 300,
                                                    0, records.data(), &count),
             2);
    ClearCalls();
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow, records.data(), 2, 0, &OnPosition, nullptr), 1);
    QCOMPARE(Kalvo_Client_GetPlayStatus(kWindow, &count), 1);
    QCOMPARE(count, 3);
    QCOMPARE(Kalvo_Client_FastPlayback(kWindow), 1);
    QCOMPARE(Kalvo_Client_FastPlayback(kWindow), 1);
    QCOMPARE(Kalvo_Client_GetPlaySpeed(kWindow), 4096);
    // The first file ends: -1, a stop and a start, and two steps back to 4x.
    QTRY_VERIFY_WITH_TIMEOUT(Calls(3, 15).size() >= 3, 10000);
    QTRY_COMPARE(Calls(3, 16).size(), 4);
    QCOMPARE(Kalvo_Client_GetPlaySpeed(kWindow), 4096);
    const QList<Call> starts = Calls(3, 15);
    QCOMPARE(starts[0].v[2], qint64(0));
    QCOMPARE(starts[1].v[2], qint64(1));
    QCOMPARE(starts[2].v[2], qint64(0));
    QCOMPARE(starts[2].v[5], qint64(0));
    const QList<Position> positions = Positions();
    QVERIFY(std::any_of(positions.cbegin(), positions.cend(), [](const Position& p) { return p.position == -1; }));
    QVERIFY(WaitPattern(kWindow));
    // The second file plays: its own frames' time.
    const auto inSecond = [&] {
        const QList<Position> all = Positions();
        return std::any_of(all.cbegin(), all.cend(), [&](const Position& p) { return p.time >= t0.toSecsSinceEpoch() + 60; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(inSecond(), 5000);
    // And after it the window is idle.
    QTRY_COMPARE_WITH_TIMEOUT(Kalvo_Client_GetPlaybackStatus(kWindow), 0, 10000);
}

void TestPlaybackFlow::localStartWaitsForDeviceStop()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const QList<Kalvo_RecordInfo> found = Search(0, start, start + 2000, 50);
    QVERIFY(!found.isEmpty());
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow, found.constData(), 1, 0, &OnPosition, nullptr), 1);
    QVERIFY(WaitPattern(kWindow));
    const QDateTime t0 = QDateTime(m_day, QTime(11, 0, 0));
    Kalvo_RecordInfo local =
        WriteLocalRecord(m_home.filePath(t0.toString("yyyyMMddhhmmss") + ".h264"), t0, 2, m_device);
    QVERIFY(local.FileName[0]);
    m_sim.Control("CLEAR rec");
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow, &local, 1, 0, &OnPosition, nullptr), 1);
    // On return the device playback is over: its stop was sent and answered.
    QVERIFY(!Sent("StopPlay").isEmpty() || !Sent("PlayStop").isEmpty() || m_sim.Control("SENT rec").join(' ').contains("Stop"));
    QCOMPARE(Kalvo_Client_GetPlayStatus(kWindow, &local.Window), 1);
    QCOMPARE(local.Window, 3);
    // A count below 1 only stops.
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow, &local, 0, 0, nullptr, nullptr), 1);
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(kWindow), 0);
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow, nullptr, 1, 0, nullptr, nullptr), -1);
    QCOMPARE(Kalvo_Client_PlaybackByFile(400, &local, 1, 0, nullptr, nullptr), -37);
}

// Two stops of one local playback at once (an export and the file's end): the port is
// closed once and the stop reported once.
void TestPlaybackFlow::localStopFromTwoThreadsReportsOnce()
{
    const QDateTime t0 = QDateTime(m_day, QTime(13, 0, 0));
    const QString folder = m_home.filePath("twostops");
    QVERIFY(QDir().mkpath(folder));
    const Kalvo_RecordInfo local =
        WriteLocalRecord(QDir(folder).filePath(t0.toString("yyyyMMddhhmmss") + ".h264"), t0, 2, m_device);
    QVERIFY(local.FileName[0]);
    const auto stops = [] {
        const QList<Call> all = Calls(3, 15);
        return std::count_if(all.cbegin(), all.cend(), [](const Call& c) { return c.v[2] == 1; });
    };
    for (int round = 0; round < 5; ++round) {
        QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow, &local, 1, 0, &OnPosition, nullptr), 1);
        QCOMPARE(Kalvo_Client_GetPlaybackStatus(kWindow), 1);
        ClearCalls();
        std::atomic<bool> go{false};
        std::thread other([&] {
            while (!go.load())
                std::this_thread::yield();
            Kalvo_Client_StopPlayback(kWindow);
        });
        go = true;
        Kalvo_Client_StopPlayback(kWindow);
        other.join();
        QCOMPARE(stops(), 1);
        QCOMPARE(Kalvo_Client_GetPlaybackStatus(kWindow), 0);
    }
}

void TestPlaybackFlow::typeTwoFileStartsWhereItsNameSays()
{
    const QDateTime t0 = QDateTime(m_day, QTime(12, 30, 0));
    const QString path = m_home.filePath("local/" + t0.toString("yyyyMMddhhmmss") + ".h264");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(PrivateFile(t0, 8));
    f.close();
    LocalRecordFileInfo e;
    e.DevID = m_device;
    e.Channel = 0;
    e.StartTime = int32_t(t0.toSecsSinceEpoch());
    e.EndTime = int32_t(t0.toSecsSinceEpoch() + 8);
    e.Type = 2;
    std::strncpy(e.FilePath, path.toUtf8().constData(), sizeof e.FilePath - 1);
    QVERIFY(CStorageManager::GetInstance()->AddRecordFile(&e));
    // The record's own times do not describe the file: its name and the store do.
    Kalvo_RecordInfo r{};
    r.DeviceID = m_device;
    r.Type = 2;
    std::strncpy(r.FileName, path.toUtf8().constData(), sizeof r.FileName - 1);
    ClearCalls();
    QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow, &r, 1, t0.toSecsSinceEpoch() + 4, &OnPosition, nullptr), 1);
    QCOMPARE(Kalvo_Client_PasuePlayback(kWindow), 1);  // hold the place
    QTRY_VERIFY(!Positions().isEmpty());
    const Position first = Positions().first();
    QVERIFY2(first.position >= 400 && first.position <= 650, qPrintable(QString::number(first.position)));
    QVERIFY(first.time >= t0.toSecsSinceEpoch() + 3);
}

// What an export of a span playback would post: the task under word 4, kind 1.
void TestPlaybackFlow::SpanRequest(int code, int32_t task, int32_t word10)
{
    ClientMessage m;
    m.w[msgword::kCode] = code;
    m.w[msgword::kKind] = kKindRequest;
    m.w[4] = task;
    m.w[5] = CPlaybackSession::kPlayTime;
    m.w[10] = word10;
    QCOMPARE(PostRequest(m), 0);
}

// No export starts a playback of a time span; the module and session behind it are
// driven here with a stored task, against the device.
void TestPlaybackFlow::playbackOfATimeSpan()
{
    const int w = kWindow + 2;
    const qint64 midnight = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    DownloadByTimeTask task;
    task.deviceId = m_device;
    task.channel = 1;
    task.window = w;
    CDecodeChannel* channel = CPlayWndTable::GetChannel(w);
    QVERIFY(channel);
    ClearCalls();
    m_sim.Control("CLEAR rec");

    // A span between two recordings: the device refuses, and the session is free again.
    task.id = 7001;
    task.startTime = int32_t(midnight + kRecordSeconds + 10);
    task.endTime = task.startTime + 20;
    CRecordFileStore::GetInstance()->AddDownloadTask(task.id, task);
    SpanRequest(msgcode::kStartPlayback, task.id);
    QTRY_COMPARE(Sent("PlayByTime").size(), 1);

    // Twenty minutes with three recordings in them.
    task.id = 7002;
    task.startTime = int32_t(midnight);
    task.endTime = int32_t(midnight + 1200);
    CRecordFileStore::GetInstance()->AddDownloadTask(task.id, task);
    SpanRequest(msgcode::kStartPlayback, task.id);
    QTRY_COMPARE(Calls(3, 8).size(), 1);  // none for the refused span
    const Call opened = Calls(3, 8).first();
    QCOMPARE((QList<qint64>{opened.v[0], opened.v[1], opened.v[2]}), (QList<qint64>{m_device, 1, w}));
    const QString open = Sent("PlayByTime").value(1);
    for (const char* field : {" channel=1 ", " bhour=0 ", " bminute=0 ", " ehour=0 ", " eminute=20 "})
        QVERIFY2(open.contains(QLatin1String(field)), qPrintable(open));
    // The stream reaches the window's channel with its recorded time, which the span's
    // position is computed from.
    const auto played = [channel] {
        int32_t t[6] = {};
        int needed = 0;
        if (!channel->QueryPlayTime(0, 1, t, sizeof t, &needed) || t[0] <= 1970)
            return qint64(0);
        return QDateTime(QDate(t[0], t[1], t[2]), QTime(t[3], t[4], t[5])).toSecsSinceEpoch();
    };
    QTRY_VERIFY_WITH_TIMEOUT(played() >= midnight, 10000);
    QVERIFY(played() <= midnight + 1200);

    // Pause and continue reach the device; a second start of the same span opens nothing.
    SpanRequest(msgcode::kPausePlayback, task.id, 1);
    QTRY_VERIFY(Sent("PlayControl").join('\n').contains(QStringLiteral("action=0")));
    SpanRequest(msgcode::kPausePlayback, task.id, 0);
    QTRY_VERIFY(Sent("PlayControl").join('\n').contains(QStringLiteral("action=1")));
    SpanRequest(msgcode::kStartPlayback, task.id);

    SpanRequest(msgcode::kStopPlayback, task.id);
    QTRY_COMPARE(Calls(3, 9).size(), 1);
    QCOMPARE(Calls(3, 9).first().v[2], qint64(w));
    QCOMPARE(Sent("StopPlayback").size(), 1);
    QCOMPARE(Sent("PlayByTime").size(), 2);
    QVERIFY(!channel->IsOpened());  // closed before (3, 9) was sent
    QCOMPARE(Calls(3, 8).size(), 1);
}

void TestPlaybackFlow::hostileAnswers()
{
    const qint64 start = QDateTime(m_day, QTime(0, 0)).toSecsSinceEpoch();
    const char* modes[] = {"overcount", "longnames", "stuckpage", "dotdot", "badtotal"};
    for (const char* mode : modes) {
        Control(QStringLiteral("MALFORM rec %1").arg(mode));
        Search(0, start, start + 86399, 60);
        Control("RATE rec max");
        ClearCalls();
        const QList<Kalvo_RecordInfo> none;
        DownloadByTimeRequest request{};
        request.DeviceID = m_device;
        request.StartTime = start;
        request.EndTime = start + 600;
        std::strcpy(request.FileName, "hostile");
        QCOMPARE(Kalvo_Client_DownloadByTime(&request, nullptr, nullptr), 1);
        QTest::qWait(1500);
        Control("MALFORM rec off");
    }
    // Nothing was written outside the download folder.
    QCOMPARE(QDir(m_home.path()).entryList({"*.h264"}, QDir::Files).size(), 1);  // the local fixture above
    QVERIFY(QDir(m_home.filePath("downloads")).entryList({"*..*"}, QDir::Files).isEmpty());
}

QTEST_MAIN(TestPlaybackFlow)
#include "tst_playbackflow.moc"
