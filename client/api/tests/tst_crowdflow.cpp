// Many devices, half of them silent (links kept, nothing answered): every answering
// device's PTZ command and save are served as when the silent ones answer too, in the
// same run, and each silent device is told the failure of each of its requests once,
// in the order it asked them; so are record searches, of the own maker's devices and of
// another maker's, and live opens beside devices that hold theirs. Against an
// in-process simulator on loopback.
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include "cclientcontext.h"
#include "cdevsim.h"
#include "clientmessage.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "deviceconfigtypes.h"
#include "kalvo_client.h"
#include "messagenames.h"
#include "postrequest.h"
#include "testhome.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "crowd-Secret-7";
constexpr int kDevices = 200;  // of the own maker
constexpr int kDahua = 20;     // after them, in the record searches only
constexpr int kSaveType = DeviceConfig::kNetEmail;
constexpr int kPtzUp = 0;

struct Answer
{
    int type;
    int code;
    intptr_t device;
    intptr_t result;
    qint64 at;  // ms on g_clock
};

QMutex g_lock;
// PTZ (3, 18), save (4, 1), record (1, 12) and live open (2, 0) reports, in the order they came
QList<Answer> g_answers;
QElapsedTimer g_clock;

int OnEvent(int32_t type, int32_t code, intptr_t v1, intptr_t, intptr_t v3, intptr_t v4, intptr_t, intptr_t v6, void*)
{
    const bool ptz = type == 3 && code == 18;
    const bool save = type == 4 && code == 1;
    const bool record = type == 1 && code == 12;
    const bool open = type == 2 && code == 0;
    if (!ptz && !save && !record && !open)
        return 0;
    // A found record names its entry; the search's failure, its result.
    const intptr_t result = ptz ? v4
                            : save ? (v4 == 1 ? 0 : -1)
                            : record ? (v4 != 0 ? 0 : std::min<intptr_t>(v3, -1))
                                     : v6;
    QMutexLocker l(&g_lock);
    g_answers.append({type, code, v1, result, g_clock.elapsed()});
    return 0;
}

int AnswerCount()
{
    QMutexLocker l(&g_lock);
    return int(g_answers.size());
}

QList<Answer> TakeAnswers()
{
    QMutexLocker l(&g_lock);
    QList<Answer> out;
    out.swap(g_answers);
    return out;
}

// A pan start as the PTZ export posts it for a window's channel.
void PostPtz(int device)
{
    ClientMessage m;
    m.w[msgword::kCode] = msgcode::kPtzMove;
    m.w[msgword::kKind] = kKindRequest;
    m.w[msgword::kChannel] = 0;
    m.w[5] = kPtzUp;
    m.w[6] = 4;   // speed
    m.w[12] = 0;  // start
    m.w[msgword::kDevice] = device;
    PostRequest(m);
}

SSimDeviceConfig Device(int index)
{
    SSimDeviceConfig d;
    d.vendor = index < kDevices ? 0 : 3;
    d.id = QStringLiteral("crowd%1").arg(index);
    d.name = d.id;
    d.address = QStringLiteral("127.0.9.%1").arg(index + 1);
    d.users = {{QStringLiteral("admin"), QString::fromLatin1(kDevicePassword)}};
    d.analog = 1;
    d.recordDays = 1;
    d.recordFiles = 2;
    d.recordSeconds = 120;
    d.serial = "SN-" + d.id;
    d.mac = QStringLiteral("00:11:22:33:%1:%2").arg(index / 256, 2, 16, QLatin1Char('0')).arg(index % 256, 2, 16,
                                                                                            QLatin1Char('0'));
    return d;
}

}  // namespace

class TestCrowdFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void silentDevicesHoldNoOther();
    void searchesOfSilentDevicesHoldNoOther();
    void heldLiveOpensHoldNoOther();

private:
    bool IsSilent(int index) const { return index % 2 == 1; }
    bool SilenceHalf();
    // One PTZ start, then one save, to each device of the list at once; per device the
    // ms from its posts to the last of its two reports. Waits for every report.
    QHash<intptr_t, qint64> Round(const QList<int>& devices, QList<Answer>* answers);

    QTemporaryDir m_home;
    CDevSim m_sim;
    QList<int> m_ids;  // by simulator index
    // The live panes outlive the library's end: a stream may draw into one until then.
    std::vector<std::unique_ptr<CRenderWidget>> m_panes;
};

void TestCrowdFlow::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    for (int i = 0; i < kDevices + kDahua; ++i)
        fleet.devices.append(Device(i));
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    g_clock.start();
    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    for (int i = 0; i < kDevices + kDahua; ++i) {
        const QByteArray address = m_sim.DeviceAddress(i).toLatin1();
        const QByteArray name = "crowd" + QByteArray::number(i);
        const int id = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(i), "admin", kDevicePassword,
                                                  i < kDevices ? 0 : 3, name.constData(), 0);
        QVERIFY2(id > 0, qPrintable(QString::number(id)));
        m_ids.append(id);
    }
    auto online = [this] {
        return std::all_of(m_ids.begin(), m_ids.end(), [](int id) {
            return CSessionState::GetInstance()->GetDeviceLinkState(id) == CSessionState::kLinkOnline;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(online(), 120000);
}

void TestCrowdFlow::cleanupTestCase()
{
    for (int i = 0; i < kDevices + kDahua; ++i) {
        m_sim.Control(QStringLiteral("SILENT %1 off").arg(i));
        if (i < kDevices)
            m_sim.Control(QStringLiteral("HOLDOPEN %1 off").arg(i));
    }
    Kalvo_Client_UnInit();
    m_panes.clear();
    m_sim.Stop();
}

bool TestCrowdFlow::SilenceHalf()
{
    for (int i = 0; i < kDevices + kDahua; ++i) {
        if (IsSilent(i) && m_sim.Control(QStringLiteral("SILENT %1 on").arg(i)).value(0) != QStringLiteral("OK"))
            return false;
    }
    return true;
}

QHash<intptr_t, qint64> TestCrowdFlow::Round(const QList<int>& devices, QList<Answer>* answers)
{
    TakeAnswers();
    static std::vector<char> record(size_t(DeviceConfig::RecordSize(kSaveType)));
    QHash<intptr_t, qint64> posted;
    for (int id : devices) {
        posted.insert(id, g_clock.elapsed());
        PostPtz(id);
        Kalvo_Client_SetDeviceConfig(id, 0, kSaveType, record.data(), int32_t(record.size()));
    }
    // A silent device is told each failure after the library's bound: up to 15 s each.
    const bool all = QTest::qWaitFor([&] { return AnswerCount() >= 2 * devices.size(); }, 120000);
    *answers = TakeAnswers();
    if (!all)
        qWarning("%d reports of %d", int(answers->size()), int(2 * devices.size()));
    QHash<intptr_t, qint64> took;
    for (const Answer& a : *answers)
        took[a.device] = std::max(took.value(a.device), a.at - posted.value(a.device));
    return took;
}

// Half of the devices silent: the answering half is served as when every device
// answers, each of its reports before the first silent device's time-out; each silent
// device hears of its PTZ command's failure, then of its save's, once each.
void TestCrowdFlow::silentDevicesHoldNoOther()
{
    QList<int> answering, silent;
    for (int i = 0; i < kDevices; ++i)
        (IsSilent(i) ? silent : answering).append(m_ids[i]);

    QList<Answer> alone;
    const QHash<intptr_t, qint64> aloneTook = Round(answering, &alone);
    QCOMPARE(alone.size(), 2 * answering.size());
    for (const Answer& a : alone)
        QCOMPARE(a.result, intptr_t(0));
    qint64 aloneWorst = 0;
    for (qint64 ms : aloneTook)
        aloneWorst = std::max(aloneWorst, ms);

    QVERIFY(SilenceHalf());
    QList<int> everyone;
    for (int i = 0; i < kDevices; ++i)
        everyone.append(m_ids[i]);
    QList<Answer> crowd;
    const QHash<intptr_t, qint64> crowdTook = Round(everyone, &crowd);
    QCOMPARE(crowd.size(), 2 * kDevices);

    // Where the first silent device's failure stands among the reports.
    const auto firstFailure = std::find_if(crowd.begin(), crowd.end(),
                                           [&](const Answer& a) { return silent.contains(int(a.device)); });
    const qsizetype answeredBefore = firstFailure - crowd.begin();
    qint64 crowdWorst = 0;
    for (int id : answering)
        crowdWorst = std::max(crowdWorst, crowdTook.value(id));
    qInfo("answering devices: worst %lld ms alone, %lld ms beside %d silent ones", aloneWorst, crowdWorst,
          int(silent.size()));
    QCOMPARE(answeredBefore, 2 * answering.size());
    // A margin for a loaded machine; a device that waited for a silent one's worker
    // would take the library's bound of 5 s or more.
    QVERIFY2(crowdWorst <= 2 * aloneWorst + 1000, qPrintable(QString::number(crowdWorst)));

    QHash<intptr_t, QList<int>> told;  // device -> its reports' types, in order
    for (const Answer& a : crowd) {
        const bool isSilent = silent.contains(int(a.device));
        QVERIFY2((a.result == 0) != isSilent, qPrintable(QStringLiteral("device %1 result %2").arg(a.device).arg(a.result)));
        told[a.device].append(a.type);
    }
    for (int id : everyone)
        QCOMPARE(told.value(id), (QList<int>{3, 4}));
}

// One search of yesterday's recordings on each device at once, half of them silent,
// some of another maker whose library answers a search only once its device has:
// every answering device's records come before the first silent device's failure, and
// no answering device's search fails for want of a worker; each silent device is told
// its search failed, once.
void TestCrowdFlow::searchesOfSilentDevicesHoldNoOther()
{
    QVERIFY(SilenceHalf());
    TakeAnswers();
    const qint64 dayStart = QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)).toSecsSinceEpoch();
    for (int id : m_ids)
        Kalvo_Client_QueryDeviceRecord(id, 0, dayStart, dayStart + 86399, 0, 1);
    auto settled = [this] {
        QMutexLocker l(&g_lock);
        QSet<intptr_t> told;
        for (const Answer& a : g_answers)
            told.insert(a.device);
        return told.size() == kDevices + kDahua;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 60000);
    const QList<Answer> reports = TakeAnswers();
    QHash<intptr_t, int> records, failures;
    qsizetype lastRecordOfAnswering = -1, firstFailureOfSilent = reports.size();
    for (qsizetype i = 0; i < reports.size(); ++i) {
        const Answer& a = reports[i];
        const bool silent = IsSilent(int(m_ids.indexOf(int(a.device))));
        (a.result == 0 ? records : failures)[a.device] += 1;
        if (!silent && a.result == 0)
            lastRecordOfAnswering = std::max(lastRecordOfAnswering, i);
        if (silent)
            firstFailureOfSilent = std::min(firstFailureOfSilent, i);
    }
    for (int i = 0; i < kDevices + kDahua; ++i) {
        const intptr_t id = m_ids[i];
        if (IsSilent(i)) {
            QCOMPARE(records.value(id), 0);
            QCOMPARE(failures.value(id), 1);
        } else {
            QVERIFY2(records.value(id) > 0, qPrintable(QString::number(id)));
            QCOMPARE(failures.value(id), 0);
        }
    }
    QVERIFY2(lastRecordOfAnswering < firstFailureOfSilent,
             qPrintable(QStringLiteral("%1 %2").arg(lastRecordOfAnswering).arg(firstFailureOfSilent)));
}

// A live open of every device at once, one pane each, half of them holding their
// stream opens unanswered (links kept, the rest answered): every answering device's
// stream opens before the first held open fails, and each holding device is told of
// its open's failure once.
void TestCrowdFlow::heldLiveOpensHoldNoOther()
{
    for (int i = 0; i < kDevices; ++i) {
        QCOMPARE(m_sim.Control(QStringLiteral("SILENT %1 off").arg(i)).value(0), QStringLiteral("OK"));
        if (IsSilent(i))
            QCOMPARE(m_sim.Control(QStringLiteral("HOLDOPEN %1 on").arg(i)).value(0), QStringLiteral("OK"));
    }
    // Links that the silence cost are logged in again first.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(m_ids.begin(), m_ids.begin() + kDevices, [](int id) {
        return CSessionState::GetInstance()->GetDeviceLinkState(id) == CSessionState::kLinkOnline;
    }), 120000);
    TakeAnswers();
    for (int i = 0; i < kDevices; ++i) {
        m_panes.push_back(std::make_unique<CRenderWidget>());
        m_panes.back()->resize(64, 48);
        m_panes.back()->show();
        QCOMPARE(Kalvo_Client_CreatePlayWindow(i, m_panes.back()->WindowHandle(), 0), 0);
    }
    const qint64 posted = g_clock.elapsed();
    for (int i = 0; i < kDevices; ++i)
        QCOMPARE(Kalvo_Client_StartPreview(m_ids[i], i, 0, 1, 0), 1);
    auto told = [] {
        QMutexLocker l(&g_lock);
        QSet<intptr_t> devices;
        for (const Answer& a : g_answers)
            devices.insert(a.device);
        return devices.size();
    };
    // The answering half opens first; a held open fails after the library's bound, and
    // one that failed earlier ends the wait.
    auto answeringOpened = [this](const QList<Answer>& reports) {
        QSet<intptr_t> opened;
        for (const Answer& a : reports) {
            if (IsSilent(int(m_ids.indexOf(int(a.device)))))
                break;
            if (a.result == 0)
                opened.insert(a.device);
        }
        return int(opened.size());
    };
    auto settled = [&] {
        QMutexLocker l(&g_lock);
        const bool silentTold = std::any_of(g_answers.begin(), g_answers.end(), [this](const Answer& a) {
            return IsSilent(int(m_ids.indexOf(int(a.device))));
        });
        return silentTold || answeringOpened(g_answers) == kDevices / 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 120000);
    {
        QMutexLocker l(&g_lock);
        const int before = answeringOpened(g_answers);
        qInfo("%d of %d answering devices opened within %lld ms of the posts, before a held open failed", before,
              kDevices / 2, g_answers.isEmpty() ? 0 : g_answers.last().at - posted);
        QVERIFY2(before == kDevices / 2, qPrintable(QStringLiteral("%1 opened before a silent device's failure").arg(before)));
    }
    QTRY_VERIFY_WITH_TIMEOUT(told() == kDevices, 120000);
    const QList<Answer> reports = TakeAnswers();
    QHash<intptr_t, int> opened, failed;
    for (const Answer& a : reports)
        (a.result == 0 ? opened : failed)[a.device] += 1;
    for (int i = 0; i < kDevices; ++i) {
        const intptr_t id = m_ids[i];
        QCOMPARE(opened.value(id), IsSilent(i) ? 0 : 1);
        QCOMPARE(failed.value(id), IsSilent(i) ? 1 : 0);
    }
}

QTEST_MAIN(TestCrowdFlow)
#include "tst_crowdflow.moc"
