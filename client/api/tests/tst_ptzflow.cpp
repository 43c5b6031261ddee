// PTZ from a live pane end to end: the preview export, the configuration module, the
// own maker's adapter and the device library against the simulator's PTZ head.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "cclientcontext.h"
#include "calllog.h"
#include "cdevsim.h"
#include "crenderwidget.h"
#include "csessionstate.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "testhome.h"

using namespace liveflow;

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "ptz-Secret-7";

}  // namespace

class TestPtzFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void directionPressedAndReleased();
    void lensCommand();
    void presetsAndTours();
    void refusedCommandsChangeNoCache();
    void unansweredPressToldOnce_data();
    void unansweredPressToldOnce();
    void windowWithoutPreviewSendsNothing();
    void tourStartWaitsForTheLogin();

private:
    // The head's state line that starts with the word, e.g. "MOVING".
    QString Line(const QString& word);
    QString Tour(int tour) { return Lines(QStringLiteral("TOUR")).filter(QStringLiteral("TOUR %1 ").arg(tour)).value(0); }
    QStringList Lines(const QString& word);
    double Position(const QString& axis);
    int CommandCount();
    QByteArray Key() const { return CSessionState::ChannelKey(m_dev, 0); }

    QTemporaryDir m_home;
    CDevSim m_sim;
    int m_dev = 0;
    std::unique_ptr<CRenderWidget> m_pane;
};

void TestPtzFlow::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    fleet.devices.append(SimDevice("dome", "127.0.6.1", kDevicePassword));
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Kalvo_Client_Init(0, &calllog::Record, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    const QByteArray address = m_sim.DeviceAddress(0).toLatin1();
    m_dev = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(0), "admin", kDevicePassword, 0,
                                       "dome", 0);
    QVERIFY(m_dev > 0);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_dev), 2, 15000);

    m_pane = std::make_unique<CRenderWidget>();
    m_pane->resize(320, 240);
    m_pane->show();
    QCOMPARE(Kalvo_Client_CreatePlayWindow(0, m_pane->WindowHandle(), 0), 0);
    QCOMPARE(Kalvo_Client_StartPreview(m_dev, 0, 0, 1, 0), 1);
    QTRY_VERIFY_WITH_TIMEOUT(calllog::Count(3, 0, m_dev) > 0, 20000);
}

void TestPtzFlow::cleanupTestCase()
{
    Kalvo_Client_StopPreviewByWnd(0);
    Kalvo_Client_UnInit();
    m_pane.reset();
    m_sim.Stop();
}

QStringList TestPtzFlow::Lines(const QString& word)
{
    QStringList out;
    for (const QString& line : m_sim.Control(QStringLiteral("PTZ 0 0")))
        if (line.startsWith(word + ' '))
            out << line;
    return out;
}

QString TestPtzFlow::Line(const QString& word)
{
    return Lines(word).value(0);
}

double TestPtzFlow::Position(const QString& axis)
{
    const QRegularExpression re(axis + QStringLiteral("=(-?[0-9.]+)"));
    return re.match(Line(QStringLiteral("POSITION"))).captured(1).toDouble();
}

int TestPtzFlow::CommandCount()
{
    const QRegularExpression re(QStringLiteral("count=([0-9]+)"));
    return re.match(Line(QStringLiteral("COMMANDS"))).captured(1).toInt();
}

void TestPtzFlow::directionPressedAndReleased()
{
    calllog::Take(3, 18);
    const double pan = Position("pan");
    QCOMPARE(Kalvo_Client_SendPTZCommand(0, 2, 5, 0), 1);
    QTRY_COMPARE(Line("MOVING"), QStringLiteral("MOVING 2:5"));
    QTRY_COMPARE(calllog::Count(3, 18, m_dev), 1);
    const calllog::Call logged = calllog::Take(3, 18).value(0);
    QCOMPARE(logged.v[1], 0);
    QCOMPARE(logged.v[2], 2);
    QTRY_VERIFY2(Position("pan") != pan, qPrintable(Line("POSITION")));  // the head has turned
    Kalvo_Client_SendPTZCommand(0, 2, 5, 1);
    QTRY_COMPARE(Line("MOVING"), QStringLiteral("MOVING none"));
    const double stopped = Position("pan");
    QVERIFY2(stopped != pan, qPrintable(Line("POSITION")));
    // Nothing moves the head after its release: not up to a further release either, which
    // the device takes after whatever was sent before it.
    const int commands = CommandCount();
    Kalvo_Client_SendPTZCommand(0, 2, 5, 1);
    QTRY_COMPARE(CommandCount(), commands + 1);
    QCOMPARE(Position("pan"), stopped);
    QCOMPARE(Line("MOVING"), QStringLiteral("MOVING none"));
    // A release is no start: nothing is logged for it.
    QCOMPARE(calllog::Take(3, 18).size(), 0);
}

void TestPtzFlow::lensCommand()
{
    const double zoom = Position("zoom");
    Kalvo_Client_SendPTZCommand(0, 9, 3, 0);
    QTRY_VERIFY(Line("MOVING").startsWith("MOVING 9:"));
    QTRY_VERIFY(Position("zoom") > zoom);  // the lens has moved
    Kalvo_Client_SendPTZCommand(0, 9, 3, 1);
    QTRY_COMPARE(Line("MOVING"), QStringLiteral("MOVING none"));
    QVERIFY(Position("zoom") > zoom);
}

void TestPtzFlow::presetsAndTours()
{
    CSessionState* state = CSessionState::GetInstance();
    Kalvo_Client_SendPTZCommand(0, 17, 0, 5);
    Kalvo_Client_SendPTZCommand(0, 17, 0, 6);
    QTRY_COMPARE(Lines("PRESET").size(), 2);
    QTRY_VERIFY(state->FindPtzPreset(Key(), 6));
    QVERIFY(state->FindPtzPreset(Key(), 5));

    // Tour 1: presets 5 and 6, a second each.
    Kalvo_Client_SendPTZCommand(0, 26, 0, 1 | (5 << 8) | (1 << 16));
    Kalvo_Client_SendPTZCommand(0, 26, 0, 1 | (6 << 8) | (1 << 16));
    QTRY_COMPARE(Line("TOUR"), QStringLiteral("TOUR 1 running=0 step=-1 presets=5/1,6/1"));
    QTRY_COMPARE(state->PtzTour(Key(), 1).size(), 2);

    // Going to a preset keeps it, on the device and in the cache.
    const int before = CommandCount();
    Kalvo_Client_SendPTZCommand(0, 19, 0, 5);
    QTRY_COMPARE(CommandCount(), before + 1);
    QCOMPARE(Lines("PRESET").size(), 2);
    QVERIFY(state->FindPtzPreset(Key(), 5));
    QCOMPARE(state->PtzTour(Key(), 1).size(), 2);

    // A deleted preset leaves every tour.
    Kalvo_Client_SendPTZCommand(0, 18, 0, 5);
    QTRY_COMPARE(Line("TOUR"), QStringLiteral("TOUR 1 running=0 step=-1 presets=6/1"));
    QTRY_VERIFY(!state->FindPtzPreset(Key(), 5));
    QCOMPARE(state->PtzTour(Key(), 1).size(), 1);
    QCOMPARE(int(state->PtzTour(Key(), 1)[0][1]), 6);
    QCOMPARE(Lines("PRESET").size(), 1);

    Kalvo_Client_SendPTZCommand(0, 28, 0, 1);
    QTRY_VERIFY(Line("TOUR").startsWith("TOUR 1 running=1"));
    int32_t tourState[4] = {};
    QTRY_COMPARE(state->GetPtzTourState(Key(), tourState), 0);
    QCOMPARE(tourState[2], m_dev);
    Kalvo_Client_SendPTZCommand(0, 29, 0, 1);
    QTRY_VERIFY(Line("TOUR").startsWith("TOUR 1 running=0"));

    Kalvo_Client_SendPTZCommand(0, 26, 0, 1 | (6 << 8));
    Kalvo_Client_SendPTZCommand(0, 27, 0, 1 | (6 << 8));
    QTRY_COMPARE(CommandCount(), before + 6);
    QVERIFY(state->PtzTour(Key(), 1).size() == 1);

    Kalvo_Client_SendPTZCommand(0, 30, 0, 1);
    QTRY_VERIFY(Line("TOUR").isEmpty());
    QTRY_VERIFY(state->PtzTour(Key(), 1).isEmpty());
}

void TestPtzFlow::refusedCommandsChangeNoCache()
{
    CSessionState* state = CSessionState::GetInstance();
    calllog::Take(3, 18);
    QCOMPARE(m_sim.Control("REFUSE 0 on ptz").value(0), QStringLiteral("OK"));
    Kalvo_Client_SendPTZCommand(0, 17, 0, 9);
    Kalvo_Client_SendPTZCommand(0, 26, 0, 2 | (9 << 8));
    // A refused start is logged too.
    Kalvo_Client_SendPTZCommand(0, 0, 4, 0);
    QTRY_COMPARE(calllog::Count(3, 18, m_dev), 1);
    QCOMPARE(m_sim.Control("REFUSE 0 off ptz").value(0), QStringLiteral("OK"));
    QVERIFY(!state->FindPtzPreset(Key(), 9));
    QVERIFY(state->PtzTour(Key(), 2).isEmpty());
    QCOMPARE(Line("MOVING"), QStringLiteral("MOVING none"));
    QVERIFY(Lines("PRESET").filter("PRESET 9 ").isEmpty());
}

void TestPtzFlow::unansweredPressToldOnce_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("value");     // of the press
    QTest::addColumn<bool>("release");  // a hold: the press, then its release
    QTest::addColumn<QString>("fault"); // SILENT: nothing answers; REFUSE: the device says no
    QTest::newRow("pan left held") << 2 << 0 << true << "SILENT";
    QTest::newRow("zoom held") << 9 << 0 << true << "SILENT";
    QTest::newRow("go to a preset") << 19 << 4 << false << "SILENT";
    QTest::newRow("start a tour") << 28 << 1 << false << "SILENT";
    QTest::newRow("pan refused") << 2 << 0 << true << "REFUSE";
}

// A press its device keeps silent on is told by its outcome once the library's wait has
// passed: once per press, never for its release; a refusal is not told as silence.
void TestPtzFlow::unansweredPressToldOnce()
{
    QFETCH(int, command);
    QFETCH(int, value);
    QFETCH(bool, release);
    QFETCH(QString, fault);
    const auto results = [this](qint64 result) {
        QMutexLocker l(&calllog::Lock());
        int n = 0;
        for (const calllog::Call& c : calllog::Calls())
            n += c.type == 3 && c.code == 18 && c.v[0] == m_dev && c.v[3] == result ? 1 : 0;
        return n;
    };
    calllog::Take(3, 18);
    const QString off = fault == "SILENT" ? QStringLiteral("SILENT 0 off") : QStringLiteral("REFUSE 0 off ptz");
    const auto restore = qScopeGuard([&] { m_sim.Control(off); });
    QCOMPARE(m_sim.Control(fault == "SILENT" ? QStringLiteral("SILENT 0 on") : QStringLiteral("REFUSE 0 on ptz")).value(0),
             QStringLiteral("OK"));
    QCOMPARE(Kalvo_Client_SendPTZCommand(0, command, 5, value), 1);
    if (release)
        QCOMPARE(Kalvo_Client_SendPTZCommand(0, command, 5, 1), 1);
    if (fault == "SILENT")
        QTRY_COMPARE_WITH_TIMEOUT(results(KALVO_ERR_TIMEOUT), 1, 30000);
    else
        QTRY_COMPARE_WITH_TIMEOUT(results(-1), 1, 30000);
    m_sim.Control(off);
    // An answered hold after it: its start is told as carried out, and by then the
    // device's earlier commands have all ended.
    Kalvo_Client_SendPTZCommand(0, 3, 5, 0);
    Kalvo_Client_SendPTZCommand(0, 3, 5, 1);
    QTRY_COMPARE_WITH_TIMEOUT(results(0), 1, 30000);
    QTRY_COMPARE(Line("MOVING"), QStringLiteral("MOVING none"));
    QCOMPARE(results(KALVO_ERR_TIMEOUT), fault == "SILENT" ? 1 : 0);
    if (fault == "REFUSE")
        QCOMPARE(results(-1), 1);
}

void TestPtzFlow::windowWithoutPreviewSendsNothing()
{
    const int before = CommandCount();
    Kalvo_Client_SendPTZCommand(3, 17, 0, 11);
    Kalvo_Client_SendPTZCommand(3, 2, 5, 0);
    // A command through the live pane afterwards arrives alone.
    Kalvo_Client_SendPTZCommand(0, 17, 0, 12);
    QTRY_COMPARE(CommandCount(), before + 1);
    QCOMPARE(Line("MOVING"), QStringLiteral("MOVING none"));
    QVERIFY(Lines("PRESET").filter("PRESET 11 ").isEmpty());
}

void TestPtzFlow::tourStartWaitsForTheLogin()
{
    Kalvo_Client_SendPTZCommand(0, 17, 0, 20);
    Kalvo_Client_SendPTZCommand(0, 26, 0, 4 | (20 << 8) | (1 << 16));
    QTRY_VERIFY(Tour(4).startsWith("TOUR 4 running=0"));
    // The library sees the device as not logged in: the start waits for a login.
    CSessionState::GetInstance()->SetDeviceLinkState(m_dev, CSessionState::kLinkOffline);
    Kalvo_Client_SendPTZCommand(0, 28, 0, 4);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_dev), 2, 10000);
    QTRY_VERIFY(Tour(4).startsWith("TOUR 4 running=1"));
    Kalvo_Client_SendPTZCommand(0, 29, 0, 4);
    QTRY_VERIFY(Tour(4).startsWith("TOUR 4 running=0"));
}

QTEST_MAIN(TestPtzFlow)
#include "tst_ptzflow.moc"
