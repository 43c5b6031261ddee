// Recordings of many devices at once, half of them silent (links kept, nothing
// answered): every answering device's playback opens, and its download starts, as when
// it is alone in the same run, before the first silent device's start fails; each silent
// device's start fails once. Against an in-process simulator on loopback.
#include <QDateTime>
#include <QDir>
#include <QScopeGuard>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "cappthread.h"
#include "ccallbackcenter.h"
#include "cclientcontext.h"
#include "cdevsim.h"
#include "cdecodechannel.h"
#include "clientmessage.h"
#include "clogicmdl.h"
#include "cplaybackhandle.h"
#include "cplaywndtable.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "localrecordfile.h"
#include "messagenames.h"
#include "testhome.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "crowd-Secret-9";
constexpr int kDevices = 40;
constexpr int kWindow = 256;  // the first playback window; one per device
constexpr int kPlayFile = 0;

enum Kind : int { kStartAnswer, kControlAnswer, kStopAnswer, kOpened, kClosed, kDownloadProgress, kDownloadState };

struct Report
{
    Kind kind;
    intptr_t key;  // the window of a playback's reports, the device of a download's
    intptr_t value;
    qint64 at;  // ms on g_clock
};

QMutex g_lock;
QList<Report> g_reports;
QHash<intptr_t, Kalvo_RecordInfo> g_records;  // the first record found, by device
QElapsedTimer g_clock;

void Keep(Kind kind, intptr_t key, intptr_t value)
{
    QMutexLocker l(&g_lock);
    g_reports.append({kind, key, value, g_clock.elapsed()});
}

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t, intptr_t v3, intptr_t v4, intptr_t, intptr_t v6, void*)
{
    if (type == 1 && code == 12 && v4 != 0) {
        QMutexLocker l(&g_lock);
        if (!g_records.contains(v1))
            g_records.insert(v1, *reinterpret_cast<const Kalvo_RecordInfo*>(v4));
    } else if (type == 3 && code == 8) {
        Keep(kOpened, v3, v1);
    } else if (type == 3 && code == 9) {
        Keep(kClosed, v3, v1);
    } else if (type == 3 && code == 10) {
        Keep(kDownloadProgress, v1, v6);
    } else if (type == 3 && code == 12) {
        Keep(kDownloadState, v1, v3);
    }
    return 0;
}

// The playback starts' answers, on their way to the library's event thread.
int OnUpper(const ClientMessage& m, void* user)
{
    if (m.Kind() == kKindAnswer && m.Code() == msgcode::kStartPlayback && m.w[5] == kPlayFile)
        Keep(kStartAnswer, m.w[4], m.w[msgword::kResult]);
    if (m.Kind() == kKindAnswer && (m.Code() == msgcode::kPausePlayback || m.Code() == msgcode::kSeekPlayback))
        Keep(kControlAnswer, m.w[12], m.w[msgword::kResult]);
    if (m.Kind() == kKindAnswer && m.Code() == msgcode::kStopPlayback && m.w[5] == kPlayFile)
        Keep(kStopAnswer, m.w[12], m.w[msgword::kResult]);
    return CAppThread::OnModuleMessage(m, user);
}

// A copy of its own: one shared with the list would be grown on another thread after the
// lock, as far as the race detector can tell.
QList<Report> Reports()
{
    QMutexLocker l(&g_lock);
    return QList<Report>(g_reports.cbegin(), g_reports.cend());
}

void ClearReports()
{
    QMutexLocker l(&g_lock);
    g_reports.clear();
}

int Count(const QList<Report>& reports, Kind kind, intptr_t key)
{
    return int(std::count_if(reports.begin(), reports.end(),
                             [&](const Report& r) { return r.kind == kind && r.key == key; }));
}

SSimDeviceConfig Device(int index)
{
    SSimDeviceConfig d;
    d.id = QStringLiteral("play%1").arg(index);
    d.name = d.id;
    d.address = QStringLiteral("127.0.14.%1").arg(index + 1);
    d.users = {{QStringLiteral("admin"), QString::fromLatin1(kDevicePassword)}};
    d.analog = 1;
    d.recordDays = 1;
    d.recordFiles = 2;
    d.recordSeconds = 60;
    d.serial = "SN-" + d.id;
    d.mac = QStringLiteral("00:11:22:44:00:%1").arg(index, 2, 16, QLatin1Char('0'));
    return d;
}

}  // namespace

class TestPlaybackCrowd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void silentDevicesHoldNoPlayback();
    void paneTakenFromSilentDevice();
    void localPlayTakesPaneFromSilentDevice_data();
    void localPlayTakesPaneFromSilentDevice();
    void endWhileSilentOpensWait();

private:
    static bool IsSilent(int index) { return index % 2 == 1; }
    // Starts a playback of its first record in each device's window; the ms from the
    // start to its answer, by window, once every start is answered.
    QHash<intptr_t, qint64> Play(const QList<int>& indexes, const std::function<void()>& meanwhile = {});

    QTemporaryDir m_home;
    CDevSim m_sim;
    QList<int> m_ids;  // by simulator index
    std::vector<std::unique_ptr<CRenderWidget>> m_panes;
    bool m_ended = false;
};

void TestPlaybackCrowd::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    for (int i = 0; i < kDevices; ++i)
        fleet.devices.append(Device(i));
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    g_clock.start();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    CCallbackCenter::GetInstance()->GetLogicMdl()->SetUpperCallback(&OnUpper, &g_lock);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    for (int i = 0; i < kDevices; ++i) {
        const QByteArray address = m_sim.DeviceAddress(i).toLatin1();
        const QByteArray name = "play" + QByteArray::number(i);
        const int id = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(i), "admin", kDevicePassword, 0,
                                                  name.constData(), 0);
        QVERIFY2(id > 0, qPrintable(QString::number(id)));
        m_ids.append(id);
    }
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(m_ids.begin(), m_ids.end(), [](int id) {
        return CSessionState::GetInstance()->GetDeviceLinkState(id) == CSessionState::kLinkOnline;
    }), 120000);
    for (int i = 0; i < kDevices; ++i) {
        m_panes.push_back(std::make_unique<CRenderWidget>());
        m_panes.back()->resize(64, 48);
        m_panes.back()->show();
        QCOMPARE(Kalvo_Client_CreatePlayWindow(kWindow + i, m_panes.back()->WindowHandle(), 1), 0);
    }
    QVERIFY(QDir().mkpath(m_home.filePath("downloads")));
    QCOMPARE(Kalvo_Client_SetDownloadPath(m_home.filePath("downloads").toUtf8().constData()), 1);
    const qint64 dayStart = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
    for (int id : m_ids)
        Kalvo_Client_QueryDeviceRecord(id, 0, dayStart, dayStart + 86399, 0, 1);
    QTRY_VERIFY_WITH_TIMEOUT([] {
        QMutexLocker l(&g_lock);
        return g_records.size() == kDevices;
    }(), 60000);
}

void TestPlaybackCrowd::cleanupTestCase()
{
    if (!m_ended)
        Kalvo_Client_UnInit();
    m_panes.clear();
    m_sim.Stop();
}

QHash<intptr_t, qint64> TestPlaybackCrowd::Play(const QList<int>& indexes, const std::function<void()>& meanwhile)
{
    QHash<intptr_t, qint64> posted;
    for (int i : indexes) {
        Kalvo_RecordInfo record;
        {
            QMutexLocker l(&g_lock);
            record = g_records.value(m_ids[i]);
        }
        posted.insert(kWindow + i, g_clock.elapsed());
        Kalvo_Client_PlaybackByFile(kWindow + i, &record, 1, 0, nullptr, nullptr);
    }
    if (meanwhile)
        meanwhile();
    // A silent device's start fails after the library's bound.
    const bool all = QTest::qWaitFor([&] {
        const QList<Report> reports = Reports();
        return std::all_of(posted.keyBegin(), posted.keyEnd(),
                           [&](intptr_t window) { return Count(reports, kStartAnswer, window) > 0; });
    }, 120000);
    if (!all)
        qWarning("not every playback start was answered");
    QHash<intptr_t, qint64> took;
    for (const Report& r : Reports())
        if (r.kind == kStartAnswer && !took.contains(r.key))
            took.insert(r.key, r.at - posted.value(r.key));
    return took;
}

// Half of the devices silent: one playback and one download of each device at once. Every
// answering device's playback answers and opens, and its download reports progress,
// before the first silent device's start fails; each silent device's playback start
// fails once and opens nothing, and its download is told failed once.
void TestPlaybackCrowd::silentDevicesHoldNoPlayback()
{
    QList<int> answering, everyone;
    for (int i = 0; i < kDevices; ++i) {
        everyone.append(i);
        if (!IsSilent(i))
            answering.append(i);
    }

    ClearReports();
    const QHash<intptr_t, qint64> alone = Play(answering);
    QCOMPARE(alone.size(), answering.size());
    qint64 aloneWorst = 0;
    for (qint64 ms : alone)
        aloneWorst = std::max(aloneWorst, ms);
    for (int i : answering) {
        const QList<Report> reports = Reports();
        QCOMPARE(Count(reports, kStartAnswer, kWindow + i), 1);
        QTRY_COMPARE(Count(Reports(), kOpened, kWindow + i), 1);
    }
    for (int i : answering)
        QCOMPARE(Kalvo_Client_StopPlayback(kWindow + i), 1);
    for (int i : answering)
        QTRY_COMPARE_WITH_TIMEOUT(Count(Reports(), kClosed, kWindow + i), 1, 20000);

    for (int i = 0; i < kDevices; ++i) {
        if (IsSilent(i))
            QCOMPARE(m_sim.Control(QStringLiteral("SILENT %1 on").arg(i)).value(0), QStringLiteral("OK"));
    }
    ClearReports();
    for (int i : everyone) {
        Kalvo_RecordInfo record;
        {
            QMutexLocker l(&g_lock);
            record = g_records.value(m_ids[i]);
        }
        QCOMPARE(Kalvo_Client_StartDownloadRecordFile(&record, nullptr, nullptr), 1);
    }
    QHash<intptr_t, qint64> crowd = Play(everyone, [&] {
        // Once every answering device's playback runs, each is paused, resumed and sought
        // while the silent ones still wait.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(answering.begin(), answering.end(), [](int i) {
            return Count(Reports(), kStartAnswer, kWindow + i) > 0;
        }), 60000);
        for (int i : answering) {
            QCOMPARE(Kalvo_Client_PasuePlayback(kWindow + i), 1);
            QCOMPARE(Kalvo_Client_PasuePlayback(kWindow + i), 1);
            QCOMPARE(Kalvo_Client_SeekPlayback(kWindow + i, 500), 1);
        }
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(crowd.size(), kDevices);
    // A silent device's playback start waits behind its download's, then for its own bound.
    const auto downloadTold = [this] {
        const QList<Report> reports = Reports();
        return std::all_of(m_ids.begin(), m_ids.end(), [&](int id) {
            return Count(reports, kDownloadProgress, id) + Count(reports, kDownloadState, id) > 0;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(downloadTold(), 120000);
    const QList<Report> reports = Reports();

    qint64 crowdWorst = 0;
    for (int i : answering)
        crowdWorst = std::max(crowdWorst, crowd.value(kWindow + i));
    qInfo("answering devices' playback starts: worst %lld ms alone, %lld ms beside %d silent ones", aloneWorst,
          crowdWorst, int(kDevices - answering.size()));

    const auto isSilentReport = [this](const Report& r) {
        const int index = r.kind == kStartAnswer ? int(r.key) - kWindow : int(m_ids.indexOf(int(r.key)));
        return IsSilent(index);
    };
    const auto firstFailure = std::find_if(reports.begin(), reports.end(), [&](const Report& r) {
        return (r.kind == kStartAnswer || r.kind == kDownloadState) && isSilentReport(r);
    });
    QVERIFY(firstFailure != reports.end());
    for (int i : answering) {
        const intptr_t window = kWindow + i;
        const intptr_t id = m_ids[i];
        const auto answered = std::find_if(reports.begin(), reports.end(), [&](const Report& r) {
            return r.kind == kStartAnswer && r.key == window;
        });
        QVERIFY2(answered < firstFailure, qPrintable(QStringLiteral("window %1 answered after a silent device's failure")
                                                         .arg(window)));
        QCOMPARE(answered->value, intptr_t(0));
        QCOMPARE(Count(reports, kStartAnswer, window), 1);
        QList<intptr_t> controls;
        for (auto r = reports.begin(); r != reports.end(); ++r) {
            if (r->kind != kControlAnswer || r->key != window)
                continue;
            QVERIFY2(r < firstFailure, qPrintable(QStringLiteral("window %1's control answered after a silent "
                                                                 "device's failure").arg(window)));
            controls.append(r->value);
        }
        QCOMPARE(controls, (QList<intptr_t>{0, 0, 0}));
        QVERIFY(Count(reports, kOpened, window) <= 1);
        const auto progress = std::find_if(reports.begin(), reports.end(), [&](const Report& r) {
            return r.kind == kDownloadProgress && r.key == id;
        });
        QVERIFY2(progress < firstFailure, qPrintable(QStringLiteral("device %1's download reported after a silent "
                                                                    "device's failure").arg(id)));
        QCOMPARE(Count(reports, kDownloadState, id), 0);
    }
    for (int i = 0; i < kDevices; ++i) {
        if (!IsSilent(i))
            continue;
        const intptr_t window = kWindow + i;
        const intptr_t id = m_ids[i];
        QCOMPARE(Count(reports, kStartAnswer, window), 1);
        const auto answered = std::find_if(reports.begin(), reports.end(), [&](const Report& r) {
            return r.kind == kStartAnswer && r.key == window;
        });
        QVERIFY2(answered->value != 0, qPrintable(QString::number(window)));
        QCOMPARE(Count(reports, kOpened, window), 0);
        QCOMPARE(Count(reports, kDownloadProgress, id), 0);
        QCOMPARE(Count(reports, kDownloadState, id), 1);
        const auto failed = std::find_if(reports.begin(), reports.end(), [&](const Report& r) {
            return r.kind == kDownloadState && r.key == id;
        });
        QCOMPARE(failed->value, intptr_t(-1));
    }
    // Each answering playback opened in its pane.
    for (int i : answering)
        QTRY_COMPARE(Count(Reports(), kOpened, kWindow + i), 1);
}

// A pane whose silent device's playback is still opening is given to an answering
// device: that one opens at once, and what the silent device's open and stop do later
// neither closes the pane nor tells its close.
void TestPlaybackCrowd::paneTakenFromSilentDevice()
{
    constexpr int silent = 1, answering = 0;
    const intptr_t window = kWindow + silent;
    Kalvo_RecordInfo silentRecord, answeringRecord;
    {
        QMutexLocker l(&g_lock);
        silentRecord = g_records.value(m_ids[silent]);
        answeringRecord = g_records.value(m_ids[answering]);
    }
    // The answering device's channel plays in its own pane: it ends there first.
    ClearReports();
    QCOMPARE(Kalvo_Client_StopPlayback(kWindow + answering), 1);
    QTRY_COMPARE_WITH_TIMEOUT(Count(Reports(), kClosed, kWindow + answering), 1, 20000);

    const QString device = QString::number(silent);
    QCOMPARE(m_sim.Control("CLEAR " + device).value(0), QStringLiteral("OK"));
    QCOMPARE(Kalvo_Client_PlaybackByFile(int32_t(window), &silentRecord, 1, 0, nullptr, nullptr), 1);
    const auto asked = [&] {
        const QStringList sent = m_sim.Control("SENT " + device);
        return std::any_of(sent.begin(), sent.end(), [](const QString& line) { return line.startsWith("PlayByName"); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(), 20000);
    ClearReports();
    QCOMPARE(Kalvo_Client_PlaybackByFile(int32_t(window), &answeringRecord, 1, 0, nullptr, nullptr), 1);
    // The answering device's start, then the silent one's failure after the library's bound.
    QTRY_VERIFY_WITH_TIMEOUT(Count(Reports(), kStartAnswer, window) == 2, 60000);
    const QList<Report> reports = Reports();
    QList<Report> answers, opened;
    for (const Report& r : reports) {
        if (r.key != window)
            continue;
        if (r.kind == kStartAnswer)
            answers.append(r);
        else if (r.kind == kOpened)
            opened.append(r);
    }
    QCOMPARE(answers[0].value, intptr_t(0));
    QVERIFY(answers[1].value != 0);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].value, intptr_t(m_ids[answering]));
    QVERIFY(opened[0].at <= answers[1].at);
    // Its pictures still reach the pane after the silent device gave up.
    CRenderWidget* pane = m_panes[size_t(silent)].get();
    const uint64_t presented = pane->FramesPresented();
    QTRY_VERIFY_WITH_TIMEOUT(pane->FramesPresented() > presented + 5, 20000);
    QVERIFY(liveflow::LooksLikePattern(pane->LatestFrame()));
    QCOMPARE(Count(Reports(), kClosed, window), 0);
}

void TestPlaybackCrowd::localPlayTakesPaneFromSilentDevice_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("opening") << false;
    QTest::newRow("shown") << true;
}

// A local file played into a pane whose silent device still holds a request there (its
// playback's open, or a pause of its playback shown there): the local start gives up
// waiting for the device's stop and plays; what the device answers later, and its stop,
// neither close the local playback's channel nor tell a close, but for the device's own
// when its playback had been shown.
void TestPlaybackCrowd::localPlayTakesPaneFromSilentDevice()
{
    QFETCH(bool, shown);
    constexpr int silent = 3;
    const intptr_t window = kWindow + silent;
    const QString device = QString::number(silent);
    CPlaybackHandle::SetStopWaitForTest(1000);
    const auto restore = qScopeGuard([&] {
        CPlaybackHandle::SetStopWaitForTest(0);
        Kalvo_Client_StopPlayback(int32_t(window));
        m_sim.Control("SILENT " + device + " on");
    });
    Kalvo_RecordInfo record;
    {
        QMutexLocker l(&g_lock);
        record = g_records.value(m_ids[silent]);
    }
    const QDateTime t0 = QDateTime::currentDateTime().addDays(-2).addSecs(shown ? 120 : 0);
    const Kalvo_RecordInfo local =
        WriteLocalRecord(m_home.filePath(t0.toString("yyyyMMddhhmmss") + ".h264"), t0, 40, m_ids[silent]);
    QVERIFY(local.FileName[0]);
    const auto sent = [&](const QString& what) {
        const QStringList lines = m_sim.Control("SENT " + device);
        return std::any_of(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(what); });
    };

    ClearReports();
    Kind held = kStartAnswer;
    if (shown) {
        QCOMPARE(m_sim.Control("SILENT " + device + " off").value(0), QStringLiteral("OK"));
        QCOMPARE(Kalvo_Client_PlaybackByFile(int32_t(window), &record, 1, 0, nullptr, nullptr), 1);
        QTRY_COMPARE_WITH_TIMEOUT(Count(Reports(), kOpened, window), 1, 20000);
        QCOMPARE(m_sim.Control("SILENT " + device + " on").value(0), QStringLiteral("OK"));
        QCOMPARE(m_sim.Control("CLEAR " + device).value(0), QStringLiteral("OK"));
        QCOMPARE(Kalvo_Client_PasuePlayback(int32_t(window)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(sent("PlayControl"), 20000);
        held = kControlAnswer;
    } else {
        QCOMPARE(m_sim.Control("CLEAR " + device).value(0), QStringLiteral("OK"));
        QCOMPARE(Kalvo_Client_PlaybackByFile(int32_t(window), &record, 1, 0, nullptr, nullptr), 1);
        QTRY_VERIFY_WITH_TIMEOUT(sent("PlayByName"), 20000);
    }

    ClearReports();
    QCOMPARE(Kalvo_Client_PlaybackByFile(int32_t(window), &local, 1, 0, nullptr, nullptr), 1);
    QVERIFY2(Count(Reports(), held, window) == 0, "the device answered before the local playback started");
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(int32_t(window)), 1);
    // The device gives up after the library's bound, and then its stop is served.
    QTRY_COMPARE_WITH_TIMEOUT(Count(Reports(), held, window), 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(Count(Reports(), kStopAnswer, window), 1, 30000);
    const QList<Report> reports = Reports();
    const auto answer = std::find_if(reports.begin(), reports.end(),
                                     [&](const Report& r) { return r.kind == held && r.key == window; });
    QVERIFY(answer->value != 0);

    const CDecodeChannel* channel = CPlayWndTable::GetChannel(int32_t(window));
    QVERIFY(channel && channel->IsOpened());
    QCOMPARE(Kalvo_Client_GetPlaybackStatus(int32_t(window)), 1);
    CRenderWidget* pane = m_panes[size_t(silent)].get();
    const uint64_t presented = pane->FramesPresented();
    QTRY_VERIFY_WITH_TIMEOUT(pane->FramesPresented() > presented + 5, 20000);
    QVERIFY(liveflow::LooksLikePattern(pane->LatestFrame()));
    QCOMPARE(Count(Reports(), kOpened, window), 0);
    QList<intptr_t> closed;
    for (const Report& r : Reports())
        if (r.kind == kClosed && r.key == window)
            closed.append(r.value);
    QCOMPARE(closed, shown ? QList<intptr_t>{m_ids[silent]} : QList<intptr_t>{});
}

// The end while every silent device's playback open waits for its answer and the
// answering devices' playbacks and downloads run: it stops them all within its bound.
void TestPlaybackCrowd::endWhileSilentOpensWait()
{
    QList<int> silent;
    for (int i = 0; i < kDevices; ++i) {
        if (IsSilent(i) && i != 1) {  // the second one's pane plays another device's recording
            silent.append(i);
            QCOMPARE(m_sim.Control(QStringLiteral("CLEAR %1").arg(i)).value(0), QStringLiteral("OK"));
        }
    }
    for (int i : silent) {
        Kalvo_RecordInfo record;
        {
            QMutexLocker l(&g_lock);
            record = g_records.value(m_ids[i]);
        }
        QCOMPARE(Kalvo_Client_PlaybackByFile(kWindow + i, &record, 1, 0, nullptr, nullptr), 1);
    }
    const auto asked = [&] {
        return std::all_of(silent.begin(), silent.end(), [&](int i) {
            const QStringList sent = m_sim.Control(QStringLiteral("SENT %1").arg(i));
            return std::any_of(sent.begin(), sent.end(), [](const QString& line) { return line.startsWith("PlayByName"); });
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(asked(), 20000);
    QElapsedTimer end;
    end.start();
    Kalvo_Client_UnInit();
    m_ended = true;
    const qint64 took = end.elapsed();
    qInfo("the end with %d playback opens waiting on silent devices: %lld ms", int(silent.size()), took);
    // The end's bound: its stops and the device libraries' shut-down, about two seconds.
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
}

QTEST_MAIN(TestPlaybackCrowd)
#include "tst_playbackcrowd.moc"
