/*
 * Runs the wizard dialog against simulated devices and checks what its buttons write, ask, emit
 * and add. The cases share one simulator, home and logic, so stored settings carry over from one
 * case to the next. A click on OK can block in nested modal runs; the helper that answers a box or
 * the countdown is therefore armed before the click, and the results are read after it returns.
 * Search() fills the list of found devices for the two countdown cases.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>

#include <thread>

#include "corekit.h"
#include "cinisettings.h"
#include "cmodelmanager.h"
#include "cwaitingwidget.h"
#include "cwizarddlg.h"
#include "fancymessagebox.h"
#include "gallery.h"
#include "modalbox.h"
#include "shelltesthome.h"

namespace {

// Acts on the first visible window of type T once it shows, from inside its modal run.
template <typename T>
void WhenShown(std::function<void(T*)> act)
{
    // Has to be armed before the call that opens the window, as that call may not return until the
    // window closes; the timer then fires in the modal run's event loop.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* found = qobject_cast<T*>(w);
            if (found && found->isVisible()) {
                // Stopped before act runs, because act may enter a nested event loop in which a
                // live timer would fire again. deleteLater() keeps the timer, and the lambda it
                // owns, alive until act has returned.
                timer->stop();
                timer->deleteLater();
                act(found);
                return;
            }
        }
    });
    timer->start();
}

// A click on the button's indicator, where the operator aims.
void ClickIndicator(QAbstractButton* button)
{
    // A check box or radio button can ignore a click on the blank part of its widget, so the point
    // is 8 pixels from the left edge at half height: (8, 10) for a height of 20.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(8, button->height() / 2));
}

}  // namespace

// The first-run wizard against the simulator: the ways it offers, its question, the
// countdown, and the devices of a real LAN search added through the facade.
class TestCWizardDlg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void formIsCentredAndDrawn();
    void dontShowIsWrittenAtOnce();
    void cancelClosesWithoutAPage();
    void manualWayOpensTheDeviceManager();
    void questionAnswers_data();
    void questionAnswers();
    void countdownCancelAddsNothing();
    void timeOutAddsTheFoundDevices();

private:
    void Search();
    QVariant UserSetting(const QString& key) const;

    CDevSim m_sim;
    std::unique_ptr<ShellTestHome> m_home;
    CModelManager* m_models = nullptr;
    CGlobalLogic* m_logic = nullptr;
};

void TestCWizardDlg::initTestCase()
{
    // The recorder and the camera answer the factory login that search rows carry.
    QList<SSimDeviceConfig> devices{corekit::SimDevice(0, 4), corekit::SimDevice(1, 1, 0, 2)};
    for (SSimDeviceConfig& d : devices) {
        d.users = {{QStringLiteral("admin"), QString()}};
        d.fps = 5;
        d.mainWidth = d.subWidth = 176;
        d.mainHeight = d.subHeight = 144;
    }
    // Started before the home is made, since the ini text below takes the simulator's search port.
    QVERIFY(corekit::StartSimulator(m_sim, devices));
    m_home = std::make_unique<ShellTestHome>(QByteArray("[Install]\nInitialAdminPassword=") + corekit::AdminPassword() +
                                             "\n" + ClosedServicesIni() + corekit::SearchTargets(m_sim.SearchPort()));
    m_home->applySkin();
    // Made here on the GUI thread: a message from another thread does not create the toast, and
    // the searches run on a thread of their own.
    FancyMessageBox::instance();
    m_models = CModelManager::instance();
    m_logic = CGlobalLogic::current();
    QVERIFY(corekit::LogIn(m_logic));
    m_logic->getAllDevices();  // the groups into the shared trees, as program start does
}

void TestCWizardDlg::cleanupTestCase()
{
    CMessageBox::setAnswerHook(nullptr);
    CGlobalLogic::destroy();
    CModelManager::release();
    m_sim.Stop();
}

// As the main window's start-up search does: the model holds what the library found.
void TestCWizardDlg::Search()
{
    m_models->onStartSearchDevice();
    // Heard on this thread: a spy would be filled on the search thread while this one
    // reads it.
    bool ended = false;
    // Lives on this thread, so the queued lambda runs here. Declared after the flag, it is
    // destroyed first and takes calls still pending with it, so none can write to a flag that is
    // gone.
    QObject relay;
    connect(m_logic, &CGlobalLogic::searchDeviceEnded, &relay, [&ended] { ended = true; }, Qt::QueuedConnection);
    std::thread search([this] { m_logic->searchDevice(500, 1, 0); });
    const bool done = QTest::qWaitFor([&ended] { return ended; }, 15000);
    // Joined before the check: a failing QVERIFY returns at once, and destroying a std::thread
    // that is still joinable ends the whole program.
    search.join();
    QVERIFY(done);
    QCOMPARE(m_models->getModel(CModelManager::LanSearchList)->rowCount(), 2);
}

QVariant TestCWizardDlg::UserSetting(const QString& key) const
{
    return CIniSettings(m_home->filePath("data/users/admin/config.ini")).Value(key);
}

void TestCWizardDlg::formIsCentredAndDrawn()
{
    CWizardDlg wizard;
    QVERIFY(wizard.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!(wizard.windowFlags() & Qt::WindowContextHelpButtonHint));
    QCOMPARE(wizard.size(), QSize(400, 179));
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    // Read before show(), so no window manager has moved it yet. On a 1920 x 1080 screen this is
    // (760, 450), as 901 / 2 drops the half.
    QCOMPARE(wizard.pos(), QPoint((desktop.width() - 400) / 2, (desktop.height() - 179) / 2));
    QVERIFY(wizard.autoAddButton()->isChecked());
    QCOMPARE(wizard.okButton()->objectName(), QString("CommonToolButton"));
    QCOMPARE(wizard.cancelButton()->objectName(), QString("CommonToolButton"));
    wizard.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wizard));
    for (QWidget* w : {static_cast<QWidget*>(wizard.autoAddButton()), static_cast<QWidget*>(wizard.manualAddButton()),
                       static_cast<QWidget*>(wizard.dontShowBox()), static_cast<QWidget*>(wizard.okButton())}) {
        QVERIFY2(w->width() >= w->sizeHint().width() && w->height() >= w->sizeHint().height(), qPrintable(w->objectName()));
        QVERIFY(wizard.rect().contains(w->geometry()));
    }
    QVERIFY(Save(Picture(&wizard), "wizard"));
}

void TestCWizardDlg::dontShowIsWrittenAtOnce()
{
    CWizardDlg wizard;
    wizard.show();
    ClickIndicator(wizard.dontShowBox());
    // The box is the inverse of the setting: the first click stores false, the second true. File
    // and getter are both read, so a value kept only in memory would fail.
    QCOMPARE(CIniSettings(m_home->filePath("config.ini")).Value("GUI/showwizard").toBool(), false);
    QVERIFY(!AppSettings::getShowWizard());
    ClickIndicator(wizard.dontShowBox());
    QCOMPARE(CIniSettings(m_home->filePath("config.ini")).Value("GUI/showwizard").toBool(), true);
    QVERIFY(AppSettings::getShowWizard());
}

void TestCWizardDlg::cancelClosesWithoutAPage()
{
    CWizardDlg wizard;
    QSignalSpy action(&wizard, &CWizardDlg::sig_action);
    wizard.show();
    QTest::mouseClick(wizard.cancelButton(), Qt::LeftButton);
    QVERIFY(wizard.isHidden());
    // Cancel closes with Accepted, so the result does not mark a cancelled wizard; the missing
    // sig_action does.
    QCOMPARE(wizard.result(), int(QDialog::Accepted));
    QCOMPARE(action.size(), 0);
}

void TestCWizardDlg::manualWayOpensTheDeviceManager()
{
    int asked = 0;
    // The comma expression counts the call and then answers 0. The count has to stay 0, as the
    // manual way asks nothing.
    CMessageBox::setAnswerHook([&](const QString&, const QString&, const QStringList&) { return ++asked, 0; });
    CWizardDlg wizard;
    QSignalSpy action(&wizard, &CWizardDlg::sig_action);
    wizard.show();
    ClickIndicator(wizard.manualAddButton());
    QVERIFY(wizard.manualAddButton()->isChecked());
    QTest::mouseClick(wizard.okButton(), Qt::LeftButton);
    CMessageBox::setAnswerHook(nullptr);
    QCOMPARE(asked, 0);
    QVERIFY(wizard.isHidden());
    QCOMPARE(action.size(), 1);
    QCOMPARE(action.first().first().toInt(), 6);
    QVERIFY(!UserSetting("System/automodifyip").toBool());
}

void TestCWizardDlg::questionAnswers_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stays");
    QTest::newRow("No") << "no" << false;
    QTest::newRow("Escape is no answer") << "escape" << true;
    QTest::newRow("closing is no answer") << "close" << true;
}

void TestCWizardDlg::questionAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, stays);
    CWizardDlg wizard;
    QSignalSpy action(&wizard, &CWizardDlg::sig_action);
    wizard.show();
    QString asked;
    WhenBoxShows([&](CMessageBox* box) {
        asked = box->windowTitle() + "|" + box->findChild<QLabel*>("qt_msgbox_label")->text();
        for (QAbstractButton* b : box->customButtons())
            asked += "|" + b->text();
        if (how == "no")
            box->customButtons().at(1)->click();
        else if (how == "escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    });
    QTest::mouseClick(wizard.okButton(), Qt::LeftButton);
    QCOMPARE(asked, QString("Prompt|This operation may modify the device's IP address,whether to continue?|Yes|No"));
    QCOMPARE(wizard.isVisible(), stays);
    // No still goes on: the wizard closes and emits once, while Escape and closing the box leave
    // it open with nothing emitted.
    QCOMPARE(action.size(), stays ? 0 : 1);
    // Needs the flag still unset: countdownCancelAddsNothing() stores true in this same home, and
    // Qt Test runs the slots in the order they are declared.
    QVERIFY(!UserSetting("System/automodifyip").toBool());
    QVERIFY(wizard.waitingWidget()->isHidden());
}

void TestCWizardDlg::countdownCancelAddsNothing()
{
    Search();
    AppSettings::setWizardWaitTime(30);
    CWizardDlg wizard;
    QSignalSpy action(&wizard, &CWizardDlg::sig_action);
    QSignalSpy added(m_logic, &CGlobalLogic::deviceAdded);
    wizard.show();
    bool wizardHiddenDuringCountdown = false;
    WhenBoxShows([&](CMessageBox* box) {
        // Armed before Yes is clicked, because the countdown opens after that answer, still inside
        // the click on OK.
        WhenShown<CWaitingWidget>([&](CWaitingWidget* countdown) {
            wizardHiddenDuringCountdown = wizard.isHidden();
            QVERIFY(Save(Picture(countdown), "wizard_countdown"));
            QTest::mouseClick(countdown->cancelButton(), Qt::LeftButton);
        });
        box->customButtons().at(0)->click();
    });
    QTest::mouseClick(wizard.okButton(), Qt::LeftButton);
    QVERIFY(wizardHiddenDuringCountdown);
    QVERIFY(UserSetting("System/automodifyip").toBool());
    // Cancelling the countdown drops the add but not the rest: the Yes stays stored, the found
    // rows stay listed, and the wizard still emits its action.
    QCOMPARE(added.size(), 0);
    QCOMPARE(m_models->getModel(CModelManager::LanSearchList)->rowCount(), 2);
    QCOMPARE(action.size(), 1);
    QCOMPARE(action.first().first().toInt(), 6);
}

void TestCWizardDlg::timeOutAddsTheFoundDevices()
{
    Search();
    QStandardItemModel* found = m_models->getModel(CModelManager::LanSearchList);
    // Taken before the add, which empties the list. The added devices are expected to carry these
    // strings as their names.
    QStringList names;
    for (int row = 0; row < found->rowCount(); ++row)
        names << found->item(row, 0)->data(CModelManager::RoleCloudId).toString();
    AppSettings::setWizardWaitTime(1);
    CWizardDlg wizard;
    QSignalSpy action(&wizard, &CWizardDlg::sig_action);
    QSignalSpy added(m_logic, &CGlobalLogic::deviceAdded);
    QSignalSpy status(m_logic, &CGlobalLogic::updateDeviceStatus);
    wizard.show();
    WhenBoxShows([](CMessageBox* box) { box->customButtons().at(0)->click(); });
    QTest::mouseClick(wizard.okButton(), Qt::LeftButton);
    // The countdown ran out inside the modal run: the devices are in before the page opens.
    QCOMPARE(added.size(), 2);
    QCOMPARE(found->rowCount(), 0);
    QCOMPARE(action.size(), 1);
    QCOMPARE(action.first().first().toInt(), 6);

    const QStandardItemModel* tree = m_models->getModel(CModelManager::DeviceTree);
    QSet<long> ids;
    for (const QList<QVariant>& signal : added) {
        const auto device = signal.first().value<Kalvo_DeviceInfo>();
        ids << device.ID;
        QVERIFY2(names.contains(QString::fromLocal8Bit(device.Name)), device.Name);
        QCOMPARE(tree->findItems(QString::fromLocal8Bit(device.Name), Qt::MatchRecursive).size(), 1);
    }
    // Devices may still be connecting after the add, so this is polled for up to 20 seconds.
    // contains(ids) asks for the added devices and lets others be connected too.
    auto connected = [&] { return corekit::ConnectedDevices(status).contains(ids); };
    QTRY_VERIFY_WITH_TIMEOUT(connected(), 20000);
}

QTEST_MAIN(TestCWizardDlg)
#include "tst_cwizarddlg.moc"
