#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "corekit.h"
#include "cmodelmanager.h"
#include "cwizarddlg.h"
#include "fancymessagebox.h"
#include "shelltesthome.h"

// The demo fleet of scripts/run as a new operator meets it: the first-run wizard's
// automatic add connects every device the LAN search finds, each under a readable name
// of its own, and the first playback search (today) finds recordings.
class TestDemoFirstRun : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void automaticAddConnectsTheWholeFleet();
    void todaysFirstSearchFindsRecordings();

private:
    CDevSim m_sim;
    std::unique_ptr<ShellTestHome> m_home;
    CGlobalLogic* m_logic = nullptr;
    QList<Kalvo_DeviceInfo> m_added;
};

void TestDemoFirstRun::initTestCase()
{
    CSimFleet fleet;
    QCOMPARE(fleet.Load(QStringLiteral(TORVIK_SOURCE_DIR "/resources/demo-fleet.ini")), QString());
    // Ports of this run's own, so that a running demo keeps its own. An ONVIF search
    // answer names no port: the camera keeps the usual one, on an address of this test.
    fleet.searchPort = 0;
    for (SSimDeviceConfig& d : fleet.devices) {
        d.port = 0;
        d.fps = 5;
        if (d.vendor == 1) {
            d.address = QStringLiteral("127.29.0.5");
            d.port = 34567;
        }
    }
    QCOMPARE(m_sim.Start(fleet, 0), QString());
    const QByteArray search = "127.0.0.1:" + QByteArray::number(m_sim.SearchPort());
    m_home = std::make_unique<ShellTestHome>(QByteArray("[Install]\nInitialAdminPassword=") + corekit::AdminPassword()
                                             + "\n[Dusker]\nSearchTargets=" + search + "\n[Onvif]\nSearchTargets="
                                             + search + "\n[DhNet]\nSearchTargets=" + search + "\n");
    FancyMessageBox::instance();
    CModelManager::instance();
    m_logic = CGlobalLogic::current();
    QVERIFY(corekit::LogIn(m_logic));
    m_logic->getAllDevices();
}

void TestDemoFirstRun::cleanupTestCase()
{
    CGlobalLogic::destroy();
    CModelManager::release();
    m_sim.Stop();
}

void TestDemoFirstRun::automaticAddConnectsTheWholeFleet()
{
    CModelManager* models = CModelManager::instance();
    models->onStartSearchDevice();
    QVERIFY(corekit::SearchLan(m_logic, 1500, 60000));
    // The Hikvision camera answers no search: the README has it added by hand.
    QCOMPARE(models->getModel(CModelManager::LanSearchList)->rowCount(), 6);

    QSignalSpy added(m_logic, &CGlobalLogic::deviceAdded);
    QSignalSpy status(m_logic, &CGlobalLogic::updateDeviceStatus);
    CWizardDlg wizard;
    wizard.onAddAllNearbyDevice();
    QCOMPARE(added.size(), 6);
    QSet<QString> names;
    QSet<long> ids;
    for (const QList<QVariant>& signal : added) {
        const auto device = signal.first().value<Kalvo_DeviceInfo>();
        m_added << device;
        ids << device.ID;
        const QString name = QString::fromLocal8Bit(device.Name);
        // The serial number, or the address where the answer carries none (Dahua).
        const QString expected = device.Vendor == 3 ? QString::fromLatin1(device.Address) : QString();
        if (expected.isEmpty())
            QVERIFY2(QRegularExpression("^Demo-[A-Za-z-]+$").match(name).hasMatch(), qPrintable(name));
        else
            QCOMPARE(name, expected);
        names << name;
    }
    QCOMPARE(names.size(), 6);
    auto connected = [&] { return corekit::ConnectedDevices(status).contains(ids); };
    (void)QTest::qWaitFor(connected, 60000);
    for (const Kalvo_DeviceInfo& d : m_added) {
        Kalvo_DeviceInfo now{};
        QVERIFY(m_logic->getDeviceInfo(d.ID, &now) > 0);
        QVERIFY2(now.LoginResult == 1, qPrintable(QString("%1: %2 (%3)").arg(d.Name, CGlobalLogic::errorString(now.LoginResult)).arg(now.LoginResult)));
    }
    QVERIFY(connected());
}

void TestDemoFirstRun::todaysFirstSearchFindsRecordings()
{
    QVERIFY(!m_added.isEmpty());
    const auto recorder = std::find_if(m_added.cbegin(), m_added.cend(), [](const Kalvo_DeviceInfo& d) {
        return QByteArray(d.Name) == "Demo-Recorder";
    });
    QVERIFY(recorder != m_added.cend());
    QSignalSpy found(m_logic, &CGlobalLogic::recordSearched);
    const QDate today = QDate::currentDate();
    m_logic->queryDeviceRecord(recorder->ID, 0, QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59)),
                               0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(found.size() > 0, 60000);
}

QTEST_MAIN(TestDemoFirstRun)
#include "tst_demofirstrun.moc"
