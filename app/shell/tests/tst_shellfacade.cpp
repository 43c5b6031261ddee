#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include "cdevicetreeview.h"
#include "cgloballogic.h"
#include "cloadingtableview.h"
#include "cmodelmanager.h"
#include "cloadingwidget.h"
#include "fancymessagebox.h"
#include "shelltesthome.h"

// The shared widgets that read through the real facade and the shared models: the
// busy and upgrade overlays with the upgrading device's address, and the device tree
// view selecting a device of the device tree model.
class TestShellFacade : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void disablingShowsTheBusyOverlay();
    void tableShownDisabledShowsItsOverlayAtOnce();
    void upgradeStates_data();
    void upgradeStates();
    void statesInSequenceEndWithTheToast();
    void treeViewSelectsADeviceOfTheDeviceTreeModel();

private:
    std::unique_ptr<ShellTestHome> m_home;
    // Id returned by addDevice, above 0 once initTestCase has succeeded.
    int m_device = 0;
};

void TestShellFacade::initTestCase()
{
    m_home = std::make_unique<ShellTestHome>("[Install]\nInitialAdminPassword=Adm1n-pass\n");
    m_home->applySkin();
    FancyMessageBox::instance();
    CModelManager::instance();  // makes the facade, which starts the library
    CGlobalLogic* facade = CGlobalLogic::instance();
    QCOMPARE(facade->userLogin("admin", "Adm1n-pass", 0, QString()), 1);
    // Nothing listens there: the device stays offline, its record is what counts.
    // Groups come with the account's stores, which load in the background.
    QElapsedTimer waited;
    waited.start();
    // Just -6 is retried, for up to 15 seconds, with qWait running the event loop so the
    // background load can finish. Another result, an id or a different error, ends the loop at
    // once, and the check below prints the code if it is not an id.
    do {
        QTest::qWait(20);
        m_device = facade->addDevice(0, 0, "127.0.0.9", 1, QString(), "admin", "x", "Gate recorder", 0);
    } while (m_device == -6 && waited.elapsed() < 15000);
    QVERIFY2(m_device > 0, qPrintable(QString::number(m_device)));
    facade->getAllDevices();  // groups and devices into the shared trees, as program start does
}

void TestShellFacade::cleanupTestCase()
{
    CGlobalLogic::destroy();
    CModelManager::release();
}

void TestShellFacade::disablingShowsTheBusyOverlay()
{
    CLoadingWidget page;
    page.resize(400, 300);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(page.overlay()->size(), page.size());
    QCOMPARE(page.busyLabel()->objectName(), QString("PageDisabledForwordPic"));
    QCOMPARE(page.busyLabel()->size(), QSize(124, 124));
    QVERIFY(page.movie()->isValid());
    QCOMPARE(page.busyLabel()->movie(), page.movie());
    QVERIFY(page.upgradeLabel()->isHidden() && page.progressBar()->isHidden());
    QCOMPARE(page.progressBar()->size(), QSize(300, 30));

    page.setEnabled(false);
    QVERIFY(page.overlay()->isVisible());
    QCOMPARE(page.movie()->state(), QMovie::Running);
    page.setEnabled(true);
    QVERIFY(page.overlay()->isHidden());
    QCOMPARE(page.movie()->state(), QMovie::NotRunning);
    // The two signals drive the overlay on their own: the page stays enabled throughout, so
    // showing the overlay does not depend on disabling.
    emit page.showLoading();
    QVERIFY(page.overlay()->isVisible());
    emit page.hideLoading();
    QVERIFY(page.overlay()->isHidden());
    // The overlay is hidden at this point and must still follow the page's size, or it would cover
    // too little when shown next.
    page.resize(520, 340);
    QCOMPARE(page.overlay()->size(), QSize(520, 340));
}

void TestShellFacade::tableShownDisabledShowsItsOverlayAtOnce()
{
    QStandardItemModel model(3, 3);
    for (const bool enabled : {false, true}) {
        CLoadingTableView table;
        table.setModel(&model);
        // Set before show(), so the first round proves that the overlay comes with the table
        // itself and needs no later change of the enabled state.
        table.setEnabled(enabled);
        table.resize(300, 200);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QCOMPARE(table.overlay()->isVisible(), !enabled);
        QCOMPARE(table.overlay()->size(), table.size());
        table.setEnabled(!enabled);
        QCOMPARE(table.overlay()->isVisible(), enabled);
    }
}

void TestShellFacade::upgradeStates_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("progress");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("downloading, full") << 3 << 100 << true << "Downloading" << 0 << 100;
    QTest::newRow("sending data") << 4 << 40 << true << "SendData" << 0 << 100;
    // This state alone runs from 1 to 99; the other rows expect 0 to 100.
    QTest::newRow("upgrading") << 5 << 50 << true << "Upgrading" << 1 << 99;
    // States outside 3 to 5 leave the label and range as the page was built with. States 0 and 1
    // are not listed here because they end an upgrade with a toast, which the next test covers.
    QTest::newRow("state 2 changes nothing") << 2 << 10 << false << "Upgrade" << 0 << 100;
    QTest::newRow("negative state") << -1 << 10 << false << "Upgrade" << 0 << 100;
    QTest::newRow("state above 5") << 6 << 10 << false << "Upgrade" << 0 << 100;
}

void TestShellFacade::upgradeStates()
{
    QFETCH(int, state);
    QFETCH(int, progress);
    QFETCH(bool, shown);
    QFETCH(QString, label);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    CLoadingWidget page;
    page.resize(400, 300);
    page.show();
    // Starts from a hidden overlay, so a visible one afterwards is due to the state passed in. In
    // the call below progress comes before state.
    emit page.hideLoading();
    page.onUpdateDeviceUpgradeProgress(m_device, 0, 0, progress, state, 0);
    QCOMPARE(page.overlay()->isVisible(), shown);
    QCOMPARE(page.upgradeLabel()->isVisible(), shown);
    QCOMPARE(page.progressBar()->isVisible(), shown);
    QCOMPARE(page.upgradeLabel()->text(), label);
    QCOMPARE(page.progressBar()->minimum(), minimum);
    QCOMPARE(page.progressBar()->maximum(), maximum);
    if (shown) {
        QCOMPARE(page.progressBar()->value(), progress);
        QVERIFY(page.busyLabel()->isHidden());
    }
}

void TestShellFacade::statesInSequenceEndWithTheToast()
{
    FancyMessageBox* toast = FancyMessageBox::instance();
    CLoadingWidget page;
    page.resize(400, 300);
    page.show();
    for (int state : {3, 4, 5}) {
        page.onUpdateDeviceUpgradeProgress(m_device, 0, 0, 30 + state, state, 0);
        QVERIFY(page.overlay()->isVisible());
    }
    // State 1 ends the upgrade as a success and state 0, used further down, as a failure. The
    // address in the text is the one given to addDevice.
    page.onUpdateDeviceUpgradeProgress(m_device, 0, 0, 100, 1, 0);
    QCOMPARE(toast->text(), QString("Device:127.0.0.9 Upgrade Success"));
    QVERIFY(page.overlay()->isHidden());
    QVERIFY(page.upgradeLabel()->isHidden() && page.progressBar()->isHidden());
    // The busy label is ready for the next wait, but its overlay is hidden, so isVisible() would
    // be false here; isHidden() asks for the label's own flag.
    QVERIFY(!page.busyLabel()->isHidden());

    // A device the library does not know: an empty address.
    page.onUpdateDeviceUpgradeProgress(987654, 0, 0, 0, 0, 0);
    QCOMPARE(toast->text(), QString("Device: Upgrade Failed"));
}

void TestShellFacade::treeViewSelectsADeviceOfTheDeviceTreeModel()
{
    CModelManager* models = CModelManager::instance();
    // Polls with the event loop running until the device has its item. The later findDeviceItem
    // call uses its result without a null check and relies on this wait.
    QTRY_VERIFY(models->findDeviceItem(CModelManager::DeviceTree, m_device));
    CDeviceTreeView view;
    view.setModel(models->getModel(CModelManager::DeviceTree));
    view.show();
    QSignalSpy left(&view, &CDeviceTreeView::leftClicked);
    view.selectDevice(m_device);
    const QModelIndex device = models->findDeviceItem(CModelManager::DeviceTree, m_device)->index();
    QCOMPARE(view.currentIndex(), device);
    QCOMPARE(left.count(), 1);
    QCOMPARE(left.at(0).at(0).value<QModelIndex>(), device);
    QCOMPARE(device.data(CModelManager::RoleId).toInt(), m_device);

    // An id without an item drops the current index and is still reported through leftClicked,
    // with an invalid index.
    view.selectDevice(987654);
    QVERIFY(!view.currentIndex().isValid());
    QCOMPARE(left.count(), 2);
    QVERIFY(!left.at(1).at(0).value<QModelIndex>().isValid());
}

QTEST_MAIN(TestShellFacade)
#include "tst_shellfacade.moc"
