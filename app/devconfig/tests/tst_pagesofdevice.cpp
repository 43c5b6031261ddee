#include <QAbstractButton>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include "cbuttonpanel.h"
#include "cconfigpagebase.h"
#include "cdeviceconfigpanel.h"
#include "cmessagebox.h"
#include "configflow.h"
#include "mediapages.h"
#include "networkpages.h"
#include "systempages.h"

using namespace DeviceConfig;

// A page holds the values of the device it names, or none: a page whose read of the
// bound device failed shows nothing read from the device before and saves nothing,
// and the host sends no page's record to a device it was not read from.
class TestPagesOfDevice : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase()
    {
        CMessageBox::setAnswerHook({});
        m_flow.stop();
    }
    void cleanup()
    {
        m_flow.control(QStringLiteral("FAULT 3 off"));
        m_flow.control(QStringLiteral("FAULT 0 off"));
        QVERIFY(m_flow.settled());
        QTRY_VERIFY_WITH_TIMEOUT(CSaveQueue::instance()->idle(m_pier) && CSaveQueue::instance()->allTold(), 60000);
        m_flow.host()->onReturnMainPanel();
    }
    void failedReadHoldsNothing_data();
    void failedReadHoldsNothing();
    void neverReadIsNotSaved();
    void otherChannelIsNotSaved();
    void failedReadAgainIsNotSaved();
    void failedAbilityReadOffersNothingOfAnother();

private:
    // Binds a device and channel and waits for its ability record.
    bool bind(long id, int channel);
    // Opens a function and shows its page of that type, within its container's tabs.
    CConfigPageBase* show(int function, int type);

    ConfigFlow m_flow;
    long m_pier = 0;  // a second camera, of the same kind as the yard camera
};

namespace {

// Whether the operator sees nothing of the page: every point of it lies under the cover.
bool Covered(CConfigPageBase* page, QWidget* cover)
{
    QWidget* parent = page->parentWidget();
    if (!parent || cover->parentWidget() != parent)
        return false;
    const QRect r = page->geometry();
    for (const QPoint p : {r.topLeft(), r.center(), r.bottomRight() - QPoint(1, 1), QPoint(r.left() + 1, r.bottom() - 1)}) {
        QWidget* at = parent->childAt(p);
        if (at != cover && !cover->isAncestorOf(at))
            return false;
    }
    return true;
}

// The host's word for a save it refused.
QString Refused(int type, const QString& device = QStringLiteral("Pier camera"))
{
    const QString name = CConfigPageBase::saveName(type);
    return name.isEmpty() ? QStringLiteral("Not saved: the page holds no record read from ") + device
                          : name + QStringLiteral(" not saved: the page holds no record read from ") + device;
}

// The saves of a record that reached a simulated device (3: the pier camera).
int Sets(ConfigFlow& flow, uint32_t command, int index = 3)
{
    return flow.control(QStringLiteral("SENT %1").arg(index)).join('\n').count(QStringLiteral("ConfigSet command=%1 ").arg(command));
}

}  // namespace

void TestPagesOfDevice::initTestCase()
{
    RegisterMediaConfigPages();
    RegisterNetworkConfigPages();
    RegisterSystemConfigPages();
    QVERIFY(m_flow.start([](QList<SSimDeviceConfig>& devices) {
        devices << corekit::SimDevice(3, 1, 0, 2);
        devices.last().name = QStringLiteral("Pier camera");
    }));
    m_pier = corekit::AddSimDevice(CGlobalLogic::instance(), m_flow.shell().sim(), 3, QStringLiteral("Pier camera"));
    QVERIFY(m_pier > 0);
    QTRY_VERIFY_WITH_TIMEOUT(CModelManager::instance()->findDeviceItem(0, m_pier)
                                 && CModelManager::instance()->findDeviceItem(0, m_pier)->data(CModelManager::RoleOnline).toInt() == 1,
                             60000);
}

bool TestPagesOfDevice::bind(long id, int channel)
{
    QSignalSpy answers(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigUpdated);
    emit m_flow.host()->bindDeviceChannel(id, channel);
    return QTest::qWaitFor(
        [&] {
            for (const QList<QVariant>& a : answers)
                if (a.at(0).toLongLong() == id && a.at(2).toInt() == ConfigType::kAbility)
                    return true;
            return false;
        },
        30000);
}

CConfigPageBase* TestPagesOfDevice::show(int function, int type)
{
    m_flow.host()->onFunctionSelected(function);
    QWidget* box = m_flow.host()->page(function);
    if (!box)
        return nullptr;
    QList<CConfigPageBase*> pages = box->findChildren<CConfigPageBase*>();
    pages << qobject_cast<CConfigPageBase*>(box);
    for (CConfigPageBase* page : pages) {
        if (!page || page->configType() != type)
            continue;
        for (QTabWidget* tabs : box->findChildren<QTabWidget*>())
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i) == page || tabs->widget(i)->isAncestorOf(page))
                    tabs->setCurrentIndex(i);
        return page;
    }
    return nullptr;
}

void TestPagesOfDevice::failedReadHoldsNothing_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<int>("type");
    QTest::addColumn<uint>("command");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("saved");
    QTest::newRow("encode, refused") << int(ConfigFunctionId::EncodeConfig) << int(ConfigType::kEncode) << uint(kCmdEncode)
                                     << "fail code=-11000" << "Encode Save Config Success";
    QTest::newRow("tcp/ip, timed out") << int(ConfigFunctionId::Network) << int(ConfigType::kNetCommon) << uint(kCmdNetCommon)
                                       << "stall" << "TCP/IP Save Config Success";
    QTest::newRow("system, refused") << int(ConfigFunctionId::SystemConfig) << int(ConfigType::kSystemGeneral)
                                     << uint(kCmdGeneral) << "fail code=-11000" << "System Save Config Success";
    QTest::newRow("motion of a channel, timed out") << int(ConfigFunctionId::VideoDetect) << int(ConfigType::kMotionDetect)
                                                    << uint(kCmdMotion) << "fail code=-11613"
                                                    << "Motion Detect Save Config Success";
    QTest::newRow("resume default, refused") << int(ConfigFunctionId::ToolManager) << int(ConfigType::kDefaults)
                                             << uint(kCmdDefaults) << "fail code=-11000" << " Save Config Success";
}

void TestPagesOfDevice::failedReadHoldsNothing()
{
    QFETCH(int, function);
    QFETCH(int, type);
    QFETCH(uint, command);
    QFETCH(QString, fault);
    QFETCH(QString, saved);
    CMessageBox::setAnswerHook([](const QString&, const QString&, const QStringList&) { return 0; });
    const long yard = m_flow.deviceId(1);
    QVERIFY(bind(yard, 0));
    CConfigPageBase* page = show(function, type);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 30000);
    const QByteArray yardRecord(page->configBuffer(), page->configSize());

    // The pier camera answers this record no more; the page follows the binding.
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 3 get %1 cmd=%2").arg(fault).arg(command)).value(0), QStringLiteral("OK"));
    m_flow.control(QStringLiteral("CLEAR 3"));
    ClearToast();
    emit m_flow.host()->bindDeviceChannel(m_pier, 0);
    // At once, while the read waits, the yard camera's values are hidden too.
    QVERIFY(!page->isEnabled());
    QVERIFY(page->overlay()->isVisible());
    QVERIFY(page->overlay()->autoFillBackground());
    QCOMPARE(page->overlay()->geometry(), page->rect());
    if (fault == QLatin1String("stall"))
        ConfigFlow::picture(page, QStringLiteral("reading-%1").arg(QLatin1String(page->metaObject()->className())));
    QTRY_VERIFY_WITH_TIMEOUT(page->unreadCover(), 30000);
    QWidget* cover = page->unreadCover();
    const QString words = cover->findChild<QLabel*>(QStringLiteral("labelUnread"))->text();
    QVERIFY2(words.contains(QStringLiteral("The record of Pier camera could not be read")), qPrintable(words));
    QVERIFY(!page->isEnabled());
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName() + b->text()));
    // Its container's Apply and OK as well, where the container holds them.
    for (QAbstractButton* b : m_flow.host()->page(function)->findChildren<QAbstractButton*>(QStringLiteral("CommonToolButton"))) {
        const QString name = b->property("formName").toString();
        if (b->isVisible() && (name == QLatin1String("toolButtonApply") || name == QLatin1String("toolButtonOK")))
            QVERIFY2(!b->isEnabled(), qPrintable(name));
    }
    QVERIFY(Covered(page, cover));
    ConfigFlow::picture(page, QStringLiteral("unread-%1").arg(QLatin1String(page->metaObject()->className())));

    // Whatever the page does, the host sends the yard camera's record nowhere else.
    QCOMPARE(QByteArray(page->configBuffer(), page->configSize()), yardRecord);
    ClearToast();
    page->CConfigPageBase::onSaveConfig();
    QVERIFY2(ConfigFlow::waitToast(Refused(type)), qPrintable(ToastHistory::instance().seen()));
    QVERIFY(CSaveQueue::instance()->idle(m_pier));
    QCOMPARE(Sets(m_flow, command), 0);

    // Once the device answers, the page is its own again and saves its own values.
    m_flow.control(QStringLiteral("FAULT 3 off"));
    QAbstractButton* again = CommandButton(cover, "toolButtonReadAgain");
    QVERIFY(again && again->isEnabled());
    QTest::mouseClick(again, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 30000);
    QVERIFY(!page->unreadCover());
    const QByteArray pierRecord(page->configBuffer(), page->configSize());
    if (type == ConfigType::kNetCommon)
        QVERIFY(pierRecord != yardRecord);  // another address, another MAC
    // Apply is the page's, or its container's when the container holds it.
    QWidget* box = m_flow.host()->page(function);
    QCOMPARE(ApplyToast(CommandButton(page, "toolButtonApply") ? page : box, saved), saved);
    QTRY_COMPARE(Sets(m_flow, command), 1);
}

// A page that never read the bound device's record (its read still outstanding) sends
// nothing either, and once the read is in, its save goes.
void TestPagesOfDevice::neverReadIsNotSaved()
{
    QVERIFY(bind(m_pier, 0));
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 3 get stall cmd=%1").arg(kCmdAlarmOut)).value(0), QStringLiteral("OK"));
    m_flow.control(QStringLiteral("CLEAR 3"));
    CConfigPageBase* page = show(ConfigFunctionId::AlarmOutput, ConfigType::kAlarmOutput);
    QVERIFY(page);
    QVERIFY(!page->isEnabled());
    ClearToast();
    emit page->saveConfig(page->configType(), page->configBuffer(), page->configSize());
    QVERIFY2(ConfigFlow::waitToast(Refused(ConfigType::kAlarmOutput)), qPrintable(ToastHistory::instance().seen()));
    QCOMPARE(Sets(m_flow, kCmdAlarmOut), 0);
    m_flow.control(QStringLiteral("FAULT 3 off"));
    m_flow.host()->onUpdateCurrentConfigPage();
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 30000);
    emit page->saveConfig(page->configType(), page->configBuffer(), page->configSize());
    QTRY_COMPARE_WITH_TIMEOUT(Sets(m_flow, kCmdAlarmOut), 1, 30000);
}

// Another channel of the same device is another record: channel 2's motion settings
// never go to channel 3.
void TestPagesOfDevice::otherChannelIsNotSaved()
{
    const long recorder = m_flow.deviceId(0);
    QVERIFY(bind(recorder, 1));
    CConfigPageBase* page = show(ConfigFunctionId::VideoDetect, ConfigType::kMotionDetect);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 30000);
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 get fail code=-11000 cmd=%1 ch=2").arg(kCmdMotion)).value(0),
             QStringLiteral("OK"));
    m_flow.control(QStringLiteral("CLEAR 0"));
    QVERIFY(bind(recorder, 2));
    QTRY_VERIFY_WITH_TIMEOUT(page->unreadCover(), 30000);
    const QString words = page->unreadCover()->findChild<QLabel*>(QStringLiteral("labelUnread"))->text();
    QVERIFY2(words.contains(QStringLiteral("The record of Gate recorder, channel 3 could not be read")), qPrintable(words));
    ClearToast();
    page->CConfigPageBase::onSaveConfig();
    QVERIFY2(ConfigFlow::waitToast(Refused(ConfigType::kMotionDetect, QStringLiteral("Gate recorder"))),
             qPrintable(ToastHistory::instance().seen()));
    QVERIFY(CSaveQueue::instance()->idle(recorder));
    QCOMPARE(Sets(m_flow, kCmdMotion, 0), 0);
}

// A read of the same device and channel that failed after one that succeeded (a device
// id used again) leaves the page nothing to save: what it took before no longer counts.
void TestPagesOfDevice::failedReadAgainIsNotSaved()
{
    QVERIFY(bind(m_pier, 0));
    CConfigPageBase* page = show(ConfigFunctionId::EncodeConfig, ConfigType::kEncode);
    QVERIFY(page);
    QTRY_VERIFY_WITH_TIMEOUT(page->isEnabled(), 30000);
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 3 get fail code=-11000 cmd=%1").arg(kCmdEncode)).value(0),
             QStringLiteral("OK"));
    m_flow.control(QStringLiteral("CLEAR 3"));
    m_flow.host()->onUpdateCurrentConfigPage();
    QTRY_VERIFY_WITH_TIMEOUT(page->unreadCover(), 30000);
    ClearToast();
    page->CConfigPageBase::onSaveConfig();
    QVERIFY2(ConfigFlow::waitToast(Refused(ConfigType::kEncode)), qPrintable(ToastHistory::instance().seen()));
    QVERIFY(CSaveQueue::instance()->idle(m_pier));
    QCOMPARE(Sets(m_flow, kCmdEncode), 0);
}

// The panel offers the bound device nothing that only the device bound before could do:
// after a failed read of its ability record it offers what its own device record allows.
void TestPagesOfDevice::failedAbilityReadOffersNothingOfAnother()
{
    CDeviceConfigPanel* panel = m_flow.host()->panel();
    auto offered = [panel](int id) {
        for (int group : {CDeviceConfigPanel::General, CDeviceConfigPanel::Alarm, CDeviceConfigPanel::Storage})
            if (QAbstractButton* b = panel->group(group)->buttonGroup()->button(id); b && !b->isHidden())
                return true;
        return false;
    };
    // A recorder's channel, whose abilities offer PTZ.
    QVERIFY(bind(m_flow.deviceId(0), 1));
    QTRY_VERIFY_WITH_TIMEOUT(panel->group(CDeviceConfigPanel::General)->isEnabled(), 30000);
    QVERIFY(offered(ConfigFunctionId::PtzConfig));

    QCOMPARE(m_flow.control(QStringLiteral("FAULT 3 get fail code=-11000 cmd=%1").arg(kCmdAbility)).value(0),
             QStringLiteral("OK"));
    ClearToast();
    QVERIFY(bind(m_pier, 0));
    QTRY_VERIFY_WITH_TIMEOUT(ToastHistory::instance().seen().startsWith(QStringLiteral("Get Config ")), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(panel->group(CDeviceConfigPanel::General)->isEnabled(), 30000);
    QVERIFY(!offered(ConfigFunctionId::PtzConfig));
    QVERIFY(offered(ConfigFunctionId::EncodeConfig));
    ConfigFlow::picture(panel, QStringLiteral("panel-ability-unread"));

    // Read, the pier camera's own abilities decide.
    m_flow.control(QStringLiteral("FAULT 3 off"));
    QVERIFY(bind(m_pier, 0));
    QTRY_VERIFY_WITH_TIMEOUT(panel->group(CDeviceConfigPanel::General)->isEnabled(), 30000);
    QVERIFY(offered(ConfigFunctionId::PtzConfig));
}

QTEST_MAIN(TestPagesOfDevice)
#include "tst_pagesofdevice.moc"
