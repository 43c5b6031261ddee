// The preview tour end to end: tour projects from the store shown one after another
// in panes of the render bridge, against an in-process simulator on loopback.
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

#include "cclientcontext.h"
#include "csessionstate.h"
#include "cdevsim.h"
#include "crenderwidget.h"
#include "kalvo_client.h"
#include "liveflowkit.h"
#include "tourprojectinfo.h"
#include "testhome.h"

namespace {

const char* kAdminPassword = "Adm1n-pass";
const char* kDevicePassword = "dev-Secret-42";
// Both the number of client windows created and the number of entries in a Step; pane n always
// belongs to window n.
constexpr int kPanes = 4;

// Guards g_layouts, which is appended to in the callback and read by the test.
QMutex g_lock;
QList<int> g_layouts;  // window mode of each (3, 17)

int OnEvent(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t v3, intptr_t, intptr_t, intptr_t, void*)
{
    if (type == 3 && code == 17) {
        QMutexLocker l(&g_lock);
        g_layouts.append(int(v3));
    }
    return 0;
}

QList<int> Layouts()
{
    QMutexLocker l(&g_lock);
    return g_layouts;
}

// What a pane shows during a tour step: a device channel, or nothing (device 0).
struct Shown
{
    int device = 0;
    int channel = 0;
};
using Step = std::array<Shown, kPanes>;

}  // namespace

class TestTourFlow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void stepsThroughThreeProjects();

private:
    // Whether every pane shows what the step puts there, pictures included.
    bool Showing(const Step& step, QString* why) const;

    QTemporaryDir m_home;
    CDevSim m_sim;
    int m_a = 0;  // device ids
    int m_b = 0;
    // Indexed by window number. The client holds their handles, so they must live until
    // Kalvo_Client_UnInit has returned.
    std::vector<std::unique_ptr<CRenderWidget>> m_panes;
};

void TestTourFlow::initTestCase()
{
    QVERIFY(UseTestHome(m_home, kAdminPassword));
    CSimFleet fleet;
    fleet.searchPort = 0;
    fleet.devices.append(liveflow::SimDevice("tourA", "127.0.6.1", kDevicePassword));
    fleet.devices.append(liveflow::SimDevice("tourB", "127.0.6.2", kDevicePassword));
    const QString error = m_sim.Start(fleet, 0);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Kalvo_Client_Init(0, &OnEvent, nullptr, 0);
    QCOMPARE(Kalvo_Client_UserLogin("admin", kAdminPassword, 0, nullptr), 1);
    QVERIFY(CClientContext::GetInstance()->WaitForLoader(10000));
    for (int i = 0; i < 2; ++i) {
        // Named locals keep the bytes alive while AddDeviceByIP reads them through constData.
        const QByteArray address = m_sim.DeviceAddress(i).toLatin1();
        const QByteArray name = "dev" + QByteArray::number(i);
        const int id = Kalvo_Client_AddDeviceByIP(address.constData(), m_sim.DevicePort(i), "admin",
                                                  kDevicePassword, 0, name.constData(), 0);
        QVERIFY(id > 0);
        (i == 0 ? m_a : m_b) = id;
    }
    // Both links must be up before the tour starts; otherwise connecting would eat into the short
    // stay of the first step.
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_a), 2, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(CSessionState::GetInstance()->GetDeviceLinkState(m_b), 2, 15000);

    for (int window = 0; window < kPanes; ++window) {
        auto pane = std::make_unique<CRenderWidget>();
        pane->resize(320, 240);
        pane->show();
        QVERIFY(pane->WindowHandle());
        QCOMPARE(Kalvo_Client_CreatePlayWindow(window, pane->WindowHandle(), 0), 0);
        m_panes.push_back(std::move(pane));
    }
}

void TestTourFlow::cleanupTestCase()
{
    // The order matters: the tour stops and the client shuts down while the panes and the
    // simulator still exist, and only then are those two taken away.
    Kalvo_Client_StopTour();
    Kalvo_Client_UnInit();
    m_panes.clear();
    m_sim.Stop();
}

bool TestTourFlow::Showing(const Step& step, QString* why) const
{
    for (int window = 0; window < kPanes; ++window) {
        const Shown& s = step[size_t(window)];
        // Starting from -1 makes it visible in the failure text when the call wrote nothing.
        int32_t device = -1, channel = -1;
        const int32_t open = Kalvo_Client_GetWndChannelInfo(window, &device, &channel);
        const bool playing = Kalvo_Client_IsWindowPlaying(window) != 0;
        const QImage picture = m_panes[size_t(window)]->LatestFrame();
        // A filled pane must agree in playing state, open result, device, channel and picture. An
        // empty one must be closed and hold no frame at all, so a picture left over from the
        // previous step counts as a failure.
        const bool ok = s.device ? playing && open == 1 && device == s.device && channel == s.channel &&
                                       liveflow::LooksLikePattern(picture)
                                 : !playing && open == 0 && picture.isNull();
        if (!ok) {
            *why = QStringLiteral("window %1: playing %2, open %3, shows %4/%5, picture %6")
                       .arg(window)
                       .arg(playing)
                       .arg(open)
                       .arg(device)
                       .arg(channel)
                       .arg(picture.isNull() ? "none" : liveflow::LooksLikePattern(picture) ? "pattern" : "other");
            return false;
        }
    }
    return true;
}

// Sanitizer builds decode several times slower: a one-second stay can end before a
// pane's first picture arrives there.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kStaySeconds = 3;
#else
constexpr int kStaySeconds = 1;
#endif

void TestTourFlow::stepsThroughThreeProjects()
{
    // Each change both empties and fills panes: step 2 clears panes 0 and 1 and fills 2, and step
    // 3 clears 2 and fills 0 and 3. Pane 0 comes back with another device, so a stale picture
    // source would be noticed.
    const Step steps[3] = {
        {{{m_a, 0}, {m_b, 0}, {}, {}}},
        {{{}, {}, {m_a, 1}, {}}},
        {{{m_b, 1}, {}, {}, {m_a, 2}}},
    };
    // All three differ, so the list of reported modes also proves the order of the projects.
    const int modes[3] = {4, 1, 9};
    for (int k = 0; k < 3; ++k) {
        TourProjectInfo p;
        std::memset(&p, 0, sizeof(p));
        std::snprintf(p.Name, sizeof(p.Name), "step %d", k + 1);
        p.StayTime = kStaySeconds;
        p.WindowMode = modes[k];
        for (int window = 0; window < kPanes; ++window) {
            const Shown& s = steps[k][size_t(window)];
            // Panes without a device keep the zeroed entry, whose first value marks it as unused.
            if (s.device)
                p.Windows[window] = {1, {}, s.device, s.channel, 1};
        }
        QCOMPARE(Kalvo_Client_AppendTourProject(&p), 1);
    }

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(Kalvo_Client_StartTour(0), 1);
    QCOMPARE(Kalvo_Client_IsTouring(), 1);

    // Three projects and the first again; each must be seen whole while it is shown.
    QList<qint64> switchedAt;
    for (int k = 0; k < 4; ++k) {
        // Layouts holds one entry per project shown, so more than k entries means that step k has
        // begun.
        QTRY_VERIFY_WITH_TIMEOUT(Layouts().size() > k, 5000);
        // This is when the test noticed the switch, which can be a little after it happened.
        switchedAt.append(clock.elapsed());
        const Step& step = steps[k % 3];
        bool seen = false;
        QString why;
        // Looks only while this step is the latest: once entry k + 2 arrives the chance has
        // passed, and the last mismatch is reported. The step index wraps, so k = 3 expects
        // steps[0] again.
        while (!seen && Layouts().size() == k + 1 && clock.elapsed() < switchedAt.last() + 5000) {
            seen = Showing(step, &why);
            if (!seen)
                QTest::qWait(10);
        }
        QVERIFY2(seen, qPrintable(QStringLiteral("step %1: %2").arg(k + 1).arg(why)));
    }
    // The tour goes on during the checks and may have added a fifth entry, so only the first four
    // are compared.
    QCOMPARE(Layouts().mid(0, 4), (QList<int>{4, 1, 9, 4}));
    // The first shows at once; each stays its second (looked at every 100 ms).
    QVERIFY2(switchedAt[0] < 500, qPrintable(QString::number(switchedAt[0])));
    for (int k = 1; k < 4; ++k) {
        const qint64 stay = switchedAt[k] - switchedAt[k - 1];
        // For a stay of one second this accepts 850 to 1599 ms. The lower slack is needed because
        // a switch noticed late makes the following stay look shorter.
        QVERIFY2(stay >= kStaySeconds * 1000 - 150 && stay < kStaySeconds * 1000 + 600, qPrintable(QStringLiteral("stay %1: %2 ms").arg(k).arg(stay)));
    }

    QCOMPARE(Kalvo_Client_StopTour(), 1);
    QCOMPARE(Kalvo_Client_IsTouring(), 0);
    QString why;
    // A default Step has device 0 in every pane, so this waits until all are closed and their last
    // pictures are gone.
    QTRY_VERIFY2(Showing(Step{}, &why), qPrintable(why));
}

// Real widgets are shown, so this test needs a full application object.
QTEST_MAIN(TestTourFlow)
#include "tst_tourflow.moc"
