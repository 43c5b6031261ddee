#include <algorithm>
#include <cstring>

#include <QComboBox>
#include <QGroupBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include "cconfigpagebase.h"
#include "cmessagebox.h"
#include "csavequeue.h"
#include "configflow.h"
#include "functionids.h"
#include "cbuttonpanel.h"
#include "cmodelmanager.h"
#include "cdevicetreewidget.h"
#include "ctorvikmainwidget.h"

using namespace DeviceConfig;

namespace {

// A page of any type that counts what reaches it.
class CProbePage : public CConfigPageBase
{
    Q_OBJECT
public:
    CProbePage(QWidget* parent, int type) : CConfigPageBase(parent)
    {
        initConfig(type, &m_record, ConfigType::recordSize(type));
    }
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override
    {
        if (!isMine(nType, lDeviceID, nChannel))
            return;
        ++updates;
        CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
    }
    void onNotifySavedResult(int type, int result) override
    {
        if (type == configType())
            ++saved;
        CConfigPageBase::onNotifySavedResult(type, result);
    }
    char* m_record = nullptr;
    int updates = 0;
    int saved = 0;

signals:
    void returnToMainPanel();
};

// The type each function's probe page reads.
int ProbeType(int id)
{
    switch (id) {
    case ConfigFunctionId::VideoDetect: return ConfigType::kMotionDetect;
    case ConfigFunctionId::RecordConfig: return ConfigType::kRecordPlan;
    case ConfigFunctionId::SerialPort: return ConfigType::kUart;
    case ConfigFunctionId::SystemConfig: return ConfigType::kSystemGeneral;
    case ConfigFunctionId::CameraParam: return ConfigType::kCameraParam;
    case ConfigFunctionId::AlarmInput: return ConfigType::kAlarmInput;
    default: return ConfigType::kAlarmOutput;
    }
}

// A save of the device's record of that type, holding those bytes.
CSaveQueue::Save RecordSave(long device, int type, const QByteArray& bytes)
{
    CSaveQueue::Save save;
    save.device = device;
    save.type = type;
    save.size = int(bytes.size());
    save.record.reset(new char[size_t(bytes.size())]);
    std::memcpy(save.record.get(), bytes.constData(), size_t(bytes.size()));
    return save;
}

QPair<long, int> Bound(const QSignalSpy& spy, int i)
{
    return {long(spy.at(i).at(0).toLongLong()), spy.at(i).at(1).toInt()};
}

}  // namespace

class TestConfigFramework : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        for (int id = ConfigFunctionId::Network; id <= ConfigFunctionId::Overlay; ++id)
            CDeviceConfigWidget::registerPage(id, [id](QWidget* host) { return new CProbePage(host, ProbeType(id)); });
        // The camera only a search finds stands for another maker's device; one more of
        // the own maker is stored only by the cases that need it.
        QVERIFY(m_flow.start([](QList<SSimDeviceConfig>& devices) {
            devices[2].vendor = 3;
            devices << corekit::SimDevice(3, 1, 0, 2);
        }));
    }
    void cleanupTestCase()
    {
        CMessageBox::setAnswerHook({});
        m_flow.stop();
    }
    void cleanup()
    {
        for (int d : {0, 1, 3}) {
            m_flow.control(QStringLiteral("FAULT %1 off").arg(d));
            m_flow.control(QStringLiteral("SAVEDELAY %1 0").arg(d));
            m_flow.control(QStringLiteral("READDELAY %1 0").arg(d));
        }
        // No answer of this case reaches the next one.
        QVERIFY(m_flow.settled());
        m_flow.host()->onReturnMainPanel();
        CMessageBox::setAnswerHook({});
    }

    void utilities();
    void addressWords_data();
    void addressWords();
    void buttons_data();
    void buttons();
    void bindingNothing();
    void toasts_data();
    void toasts();
    void showTwice();
    void answersFiltered();
    void wrongSize();
    void onlyTheLatestRead();
    void otherMakersDevice();
    void alarmInputsFailure();
    void rebootQuestion_data();
    void rebootQuestion();
    void offlineRebind();
    void deletedWhileOutstanding();
    void gallery();
    void mainWindowOpensHost();
    void panelReadsAt1080x720_data();
    void panelReadsAt1080x720();
    void savesInTurn_data();
    void savesInTurn();
    void answerDeadline_data();
    void answerDeadline();
    void lateAnswerEndsItsOwnSave();
    void answerNamesItsDevice();
    // Last: it logs other accounts in.
    void sameCloudUserKeepsWaitingSaves();

private:
    CProbePage* probe(int id) { return qobject_cast<CProbePage*>(m_flow.host()->page(id)); }
    ConfigFlow m_flow;
};

void TestConfigFramework::utilities()
{
    unsigned char flags[128];
    std::memset(flags, 7, sizeof flags);
    QVERIFY(!comboCheckFlags(flags, nullptr));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(flags), 128), QByteArray(128, '\0'));
    QComboBox box;
    for (int v : {0, 1, 0})
        box.addItem(QString(), v);
    QVERIFY(comboCheckFlags(flags, &box));
    QCOMPARE(QByteArray(reinterpret_cast<char*>(flags), 3), QByteArray("\0\1\0", 3));
    // More items than flags: nothing lands past the array.
    unsigned char guarded[129];
    guarded[128] = 0x5A;
    for (int i = 0; i < 200; ++i)
        box.addItem(QString(), 1);
    comboCheckFlags(guarded, &box);
    QCOMPARE(guarded[128], 0x5A);

    const unsigned char bytes[4] = {1, 2, 3, 4};
    int value;
    std::memcpy(&value, bytes, 4);
    const int swapped = CConfigPageBase::toNetworkOrder(value);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&swapped), 4), QByteArray("\4\3\2\1", 4));

    // Texts never cut inside a character and always end with a zero.
    char field[8];
    configrecord::RecordView r(field, 8);
    r.setText(0, 8, QStringLiteral("abcdeé€"));
    QCOMPARE(r.text(0, 8), QStringLiteral("abcdeé"));
    r.setText(0, 8, QStringLiteral("abcdef€"));
    QCOMPARE(r.text(0, 8), QStringLiteral("abcdef"));
    QCOMPARE(r.i32(6), 0);  // reads past the end give nothing
    r.setI32(6, -1);
    QCOMPARE(r.u8(6), uint8_t(0));
}

// Address texts the pages and dialogs take into a record's word; the word's first
// octet is its lowest byte.
void TestConfigFramework::addressWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<uint>("word");
    QTest::newRow("plain") << QStringLiteral("127.0.12.70") << true << 0x460C007Fu;
    QTest::newRow("padded parts") << QStringLiteral(" 010.001.000.255 ") << true << 0xFF00010Au;
    QTest::newRow("three parts") << QStringLiteral("127.0.1") << false << 0u;
    QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << false << 0u;
    QTest::newRow("above 255") << QStringLiteral("127.0.0.256") << false << 0u;
    QTest::newRow("four digits") << QStringLiteral("127.0.0.0001") << false << 0u;
    QTest::newRow("empty part") << QStringLiteral("127..0.1") << false << 0u;
    QTest::newRow("sign") << QStringLiteral("127.0.+1.1") << false << 0u;
    QTest::newRow("other digits") << QStringLiteral("127.0.0.\u0661") << false << 0u;
}

void TestConfigFramework::addressWords()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(uint, word);
    uint32_t parsed = 0xDEADBEEF;
    QCOMPARE(configrecord::parseIpv4(text, &parsed), ok);
    if (!ok) {
        QCOMPARE(parsed, 0xDEADBEEFu);  // a refused text leaves the word alone
        return;
    }
    QCOMPARE(parsed, uint32_t(word));
    uint32_t again = 0;
    QVERIFY(configrecord::parseIpv4(configrecord::ipv4Text(parsed), &again));
    QCOMPARE(again, parsed);
}

// Which buttons a binding offers: device type, device or channel, ability bytes.
void TestConfigFramework::buttons_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QByteArray>("abilityOff");
    QTest::addColumn<QList<int>>("shown");
    const QList<int> deviceLevel{ConfigFunctionId::SystemConfig, ConfigFunctionId::Network, ConfigFunctionId::Overlay, ConfigFunctionId::ChannelManager,
                                 ConfigFunctionId::ToolManager, ConfigFunctionId::VersionInfo, ConfigFunctionId::Abnormality, ConfigFunctionId::AlarmOutput,
                                 ConfigFunctionId::DiskManager};
    QTest::newRow("recorder itself") << 0 << -1 << QByteArray() << deviceLevel;
    QTest::newRow("recorder itself, no alarm output ability") << 0 << -1 << QByteArray("\x0a")
                                                              << QList<int>(deviceLevel).mid(0, 7) + QList<int>{ConfigFunctionId::DiskManager};
    QTest::newRow("recorder channel 2")
        << 0 << 2 << QByteArray()
        << QList<int>{ConfigFunctionId::EncodeConfig, ConfigFunctionId::Overlay, ConfigFunctionId::PtzConfig, ConfigFunctionId::VideoDetect, ConfigFunctionId::AlarmInput, ConfigFunctionId::RecordConfig,
                      ConfigFunctionId::SnapConfig};
    QTest::newRow("recorder channel 2, no detection, PTZ or snapshots")
        << 0 << 2 << QByteArray("\x07\x08\x09\x11\x4a\x02", 6)
        << QList<int>{ConfigFunctionId::EncodeConfig, ConfigFunctionId::Overlay, ConfigFunctionId::AlarmInput, ConfigFunctionId::RecordConfig};
    QTest::newRow("camera channel 0")
        << 1 << 0 << QByteArray()
        << QList<int>{ConfigFunctionId::SystemConfig, ConfigFunctionId::Network, ConfigFunctionId::EncodeConfig, ConfigFunctionId::CameraParam, ConfigFunctionId::Overlay, ConfigFunctionId::PtzConfig,
                      ConfigFunctionId::ToolManager, ConfigFunctionId::VersionInfo, ConfigFunctionId::Abnormality, ConfigFunctionId::VideoDetect,
                      ConfigFunctionId::AlarmInput, ConfigFunctionId::AlarmOutput, ConfigFunctionId::DiskManager, ConfigFunctionId::RecordConfig, ConfigFunctionId::SnapConfig};
}

void TestConfigFramework::buttons()
{
    QFETCH(int, device);
    QFETCH(int, channel);
    QFETCH(QByteArray, abilityOff);
    QFETCH(QList<int>, shown);
    for (char b : abilityOff)
        QVERIFY(m_flow.setStored(device, kCmdAbility, 0, uchar(b), QByteArray(1, '\0')));
    QVERIFY(m_flow.bind(device, channel));
    // Bound twice: the binding step reads the counts the previous binding left.
    QVERIFY(m_flow.bind(device, channel));
    m_flow.control(QStringLiteral("BLOBRESET %1").arg(device));
    QList<int> visible;
    for (int g : {3, 4, 5})
        for (QAbstractButton* b : m_flow.host()->panel()->group(g)->buttonGroup()->buttons())
            if (!b->isHidden())
                visible << m_flow.host()->panel()->group(g)->buttonGroup()->id(b);
    std::sort(visible.begin(), visible.end());
    std::sort(shown.begin(), shown.end());
    QCOMPARE(visible, shown);
    QVERIFY(m_flow.host()->panel()->group(3)->isEnabled());
}

void TestConfigFramework::bindingNothing()
{
    QVERIFY(m_flow.bind(0, -1));
    CDeviceConfigPanel* panel = m_flow.host()->panel();
    QSignalSpy reads(panel, &CConfigPageBase::getConfig);
    emit m_flow.host()->bindDeviceChannel(0, 0);
    QVERIFY(!panel->group(3)->isEnabled() && !panel->group(4)->isEnabled() && !panel->group(5)->isEnabled());
    QCOMPARE(reads.count(), 0);
    QCOMPARE(DeviceConfigContext::deviceId, m_flow.deviceId(0));
    // A page shown with no device bound sends nothing and waits.
    QSignalSpy answers(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigUpdated);
    m_flow.host()->onFunctionSelected(ConfigFunctionId::RecordConfig);
    QVERIFY(!probe(ConfigFunctionId::RecordConfig)->isEnabled());
    m_flow.host()->onReturnMainPanel();

    // An upgrade of the bound device disables the groups until the next binding.
    QVERIFY(m_flow.bind(0, -1));
    QVERIFY(panel->group(4)->isEnabled());
    panel->onUpdateDeviceUpgradeProgress(m_flow.deviceId(1), 0, 0, 10, 3, 0);
    QVERIFY(panel->group(4)->isEnabled());
    panel->onUpdateDeviceUpgradeProgress(m_flow.deviceId(0), 0, 0, 10, 3, 0);
    QVERIFY(!panel->group(4)->isEnabled());
    panel->onUpdateDeviceUpgradeProgress(m_flow.deviceId(0), 0, 0, 0, 0, 0);
    QVERIFY(m_flow.bind(0, -1));
    QVERIFY(panel->group(4)->isEnabled());
    // Reads for device 0 would have been answered (as failures) before this binding's.
    for (const QList<QVariant>& a : answers)
        QVERIFY(a.at(0).toLongLong() != 0);
}

// Read failures and save results as the operator reads them.
void TestConfigFramework::toasts_data()
{
    QTest::addColumn<int>("function");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("text");
    QTest::newRow("motion read timeout") << int(ConfigFunctionId::VideoDetect) << QString("get fail code=-11613 cmd=%1").arg(kCmdMotion) << false
                                         << "Motion Detect Get Config Timeout";
    QTest::newRow("record plan read, no name") << int(ConfigFunctionId::RecordConfig) << QString("get fail code=-11000 cmd=%1").arg(kCmdRecordPlan) << false
                                               << " Get Config Function is not supported";
    QTest::newRow("uart saved") << int(ConfigFunctionId::SerialPort) << QString() << true << "UART Save Config Success";
    QTest::newRow("record plan saved") << int(ConfigFunctionId::RecordConfig) << QString() << true << "Record Config Save Config Success";
    QTest::newRow("record plan, zero time") << int(ConfigFunctionId::RecordConfig) << QString("save fail code=-11404 cmd=%1").arg(kCmdRecordPlan) << true
                                            << "this time  must be greater than 0 seconds";
    QTest::newRow("camera refused") << int(ConfigFunctionId::CameraParam) << QString("save fail code=-11000 cmd=%1").arg(kCmdCameraParam) << true
                                    << "Camera Save Config Function is not supported";
}

void TestConfigFramework::toasts()
{
    QFETCH(int, function);
    QFETCH(QString, fault);
    QFETCH(bool, save);
    QFETCH(QString, text);
    QVERIFY(m_flow.bind(1, 0));
    if (!fault.isEmpty())
        QCOMPARE(m_flow.control("FAULT 1 " + fault).value(0), QStringLiteral("OK"));
    ClearToast();
    CProbePage* page = probe(function);
    if (function == ConfigFunctionId::SerialPort) {
        // Never in the stack: shown by hand, as nobody else reaches it.
        page->show();
    } else {
        m_flow.host()->onFunctionSelected(function);
    }
    if (save) {
        QTRY_VERIFY(page->isEnabled());
        page->onSaveConfig();
    }
    QVERIFY2(ConfigFlow::waitToast(text), qPrintable(Toast()));
    // A failed read leaves the page unusable under its words, until a read succeeds.
    QCOMPARE(page->isEnabled(), save);
    QCOMPARE(page->unreadCover() != nullptr, !save && page->parentWidget() && page->isVisible());
    page->hide();
}

void TestConfigFramework::showTwice()
{
    QVERIFY(m_flow.bind(1, 0));
    CProbePage* page = probe(ConfigFunctionId::AlarmOutput);
    page->updates = page->saved = 0;
    m_flow.host()->onFunctionSelected(ConfigFunctionId::AlarmOutput);
    QTRY_COMPARE(page->updates, 1);
    m_flow.host()->onUpdateCurrentConfigPage();
    QTRY_COMPARE(page->updates, 2);
    QVERIFY(page->isEnabled());
    // One save, one result, one answer each: no pair was connected twice.
    QSignalSpy saves(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    page->onSaveConfig();
    const long camera = m_flow.deviceId(1);
    QTRY_VERIFY_WITH_TIMEOUT(!SavedResults(saves, camera, ConfigType::kAlarmOutput).isEmpty(), 10000);
    QTRY_COMPARE(page->saved, 1);
    QCOMPARE(page->updates, 2);
    QCOMPARE(SavedResults(saves, camera, ConfigType::kAlarmOutput).size(), 1);
}

void TestConfigFramework::answersFiltered()
{
    QVERIFY(m_flow.bind(0, 1));
    CDeviceConfigWidget* host = m_flow.host();
    QSignalSpy remote(host, &CDeviceConfigWidget::updateDigRemoteChannelConfig);
    QSignalSpy updates(host, &CDeviceConfigWidget::updateConfig);
    QByteArray record(ConfigType::recordSize(ConfigType::kCameraParam), '\0');
    emit CGlobalLogic::instance()->deviceConfigUpdated(m_flow.deviceId(0), 3, ConfigType::kRemoteChannelAbility,
                                                       record.constData(),
                                                       ConfigType::recordSize(ConfigType::kRemoteChannelAbility), 1);
    emit CGlobalLogic::instance()->deviceConfigUpdated(m_flow.deviceId(0), 3, ConfigType::kCameraParam,
                                                       record.constData(), record.size(), 1);
    emit CGlobalLogic::instance()->deviceConfigUpdated(m_flow.deviceId(1), 1, ConfigType::kCameraParam,
                                                       record.constData(), record.size(), 1);
    QCOMPARE(remote.count(), 1);
    QCOMPARE(updates.count(), 0);
}

// An answer of the wrong length is a failed read: the page says so and saves nothing.
void TestConfigFramework::wrongSize()
{
    QVERIFY(m_flow.bind(1, 0));
    CProbePage* page = probe(ConfigFunctionId::VideoDetect);
    QCOMPARE(m_flow.control(QString("FAULT 1 get stall cmd=%1").arg(kCmdMotion)).value(0), QStringLiteral("OK"));
    m_flow.host()->onFunctionSelected(ConfigFunctionId::VideoDetect);
    QVERIFY(!page->isEnabled());
    ClearToast();
    const int before = page->updates;
    emit CGlobalLogic::instance()->deviceConfigUpdated(m_flow.deviceId(1), 0, ConfigType::kMotionDetect,
                                                       page->m_record,
                                                       ConfigType::recordSize(ConfigType::kMotionDetect) - 1, 1);
    QCOMPARE(Toast(), QStringLiteral("Motion Detect Get Config Invalid Param"));
    QVERIFY(!page->isEnabled());
    QVERIFY(page->unreadCover());
    QCOMPARE(page->updates, before);
}

// Two reads of one page outstanding: the earlier one's answer (here its time-out) is
// not the page's, whatever it says; the page waits for the latest.
void TestConfigFramework::onlyTheLatestRead()
{
    QVERIFY(m_flow.bind(1, 0));
    CProbePage* page = probe(ConfigFunctionId::AlarmOutput);
    m_flow.host()->onFunctionSelected(ConfigFunctionId::AlarmOutput);
    QTRY_VERIFY(page->isEnabled());
    const QByteArray shown(page->configBuffer(), page->configSize());
    QVERIFY(shown.count('\0') < shown.size());
    m_flow.host()->onReturnMainPanel();
    page->updates = 0;
    m_flow.control(QStringLiteral("CLEAR 1"));
    QCOMPARE(m_flow.control(QString("FAULT 1 get stall cmd=%1").arg(kCmdAlarmOut)).value(0), QStringLiteral("OK"));
    QSignalSpy answers(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigUpdated);
    m_flow.host()->onFunctionSelected(ConfigFunctionId::AlarmOutput);
    QTRY_VERIFY(m_flow.control(QStringLiteral("SENT 1")).join('\n').contains(QString("ConfigGet command=%1 ").arg(kCmdAlarmOut)));
    m_flow.control(QStringLiteral("FAULT 1 off"));
    ClearToast();
    m_flow.host()->onUpdateCurrentConfigPage();
    const auto ofPage = [&] {
        int n = 0;
        for (const QList<QVariant>& a : answers)
            n += a.at(0).toLongLong() == m_flow.deviceId(1) && a.at(2).toInt() == ConfigType::kAlarmOutput;
        return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(ofPage(), 2, 60000);
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(page->updates, 1);
    QCOMPARE(Toast(), QString());
    QCOMPARE(QByteArray(page->configBuffer(), page->configSize()), shown);
}

// Another maker's device offers no records: the panel says so in the library's words,
// and says it only for that device, not again once another one is chosen.
void TestConfigFramework::otherMakersDevice()
{
    CDevSim& sim = m_flow.shell().sim();
    const long other = CGlobalLogic::instance()->addDevice(0, 0, sim.DeviceAddress(2), sim.DevicePort(2), QString(),
                                                           QStringLiteral("admin"), QString(), QStringLiteral("Other maker"), 3);
    QVERIFY(other > 0);
    auto removed = qScopeGuard([other] { CGlobalLogic::instance()->removeDevice(int32_t(other)); });
    ClearToast();
    emit m_flow.host()->bindDeviceChannel(other, -1);
    QVERIFY(ConfigFlow::waitToast(QStringLiteral("Get Config Function is not supported")));
    CDeviceConfigPanel* panel = m_flow.host()->panel();
    QVERIFY(!panel->group(3)->isEnabled());
    QVERIFY(m_flow.bind(1, -1));
    ClearToast();
    m_flow.host()->hide();
    m_flow.host()->show();
    QSignalSpy answers(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigUpdated);
    QTRY_VERIFY(std::any_of(answers.cbegin(), answers.cend(), [&](const QList<QVariant>& a) {
        return a.at(0).toLongLong() == m_flow.deviceId(1) && a.at(2).toInt() == ConfigType::kAbility;
    }));
    QTRY_VERIFY(panel->isEnabled());
    QCOMPARE(Toast(), QString());
    QVERIFY(panel->group(3)->isEnabled());
}

// A failed read of the alarm inputs leaves a zeroed record: never handed to the page.
void TestConfigFramework::alarmInputsFailure()
{
    QVERIFY(m_flow.bind(1, 0));
    CDeviceConfigWidget* host = m_flow.host();
    QSignalSpy updates(host, &CDeviceConfigWidget::updateConfig);
    QSignalSpy failures(host, &CDeviceConfigWidget::notifyUpdateConfigResult);
    QByteArray record(ConfigType::recordSize(ConfigType::kAlarmInput), '\0');
    for (int result : {-1, 0}) {
        emit CGlobalLogic::instance()->deviceConfigUpdated(m_flow.deviceId(1), 0, ConfigType::kAlarmInput,
                                                           record.constData(), record.size(), result);
        QCOMPARE(failures.count(), 1);
        QCOMPARE(failures.takeFirst(), (QVariantList{int(ConfigType::kAlarmInput), result}));
    }
    QCOMPARE(updates.count(), 0);
}

void TestConfigFramework::rebootQuestion_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("reboots");
    QTest::newRow("yes") << 0 << true;
    QTest::newRow("no") << 1 << false;
    QTest::newRow("escape") << -1 << false;
}

void TestConfigFramework::rebootQuestion()
{
    QFETCH(int, answer);
    QFETCH(bool, reboots);
    QVERIFY(m_flow.bind(1, 0));
    CProbePage* page = probe(ConfigFunctionId::SystemConfig);
    m_flow.host()->onFunctionSelected(ConfigFunctionId::SystemConfig);
    QTRY_VERIFY(page->isEnabled());
    QStringList asked;
    CMessageBox::setAnswerHook([&](const QString& title, const QString& text, const QStringList& buttons) {
        asked << title << text << buttons;
        return answer;
    });
    QCOMPARE(m_flow.control(QString("FAULT 1 save fail code=-11400 cmd=%1").arg(kCmdGeneral)).value(0), QStringLiteral("OK"));
    QSignalSpy status(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceDisconnectStatus);
    page->saved = 0;
    ClearToast();
    page->onSaveConfig();
    QTRY_VERIFY(!asked.isEmpty());
    QCOMPARE(asked, (QStringList{"Prompt",
                                 "Save ConfigSuccess,Take effect affter reboot device,Whether to restart immediately?",
                                 "Yes", "No"}));
    QCOMPARE(page->saved, 0);
    if (reboots) {
        // The relogin is quick: the drop may already be followed by the next connect.
        QTRY_VERIFY_WITH_TIMEOUT(SeenDown(status), 20000);
        QVERIFY(m_flow.shell().waitConnected(30000));
    } else {
        // A plain save afterwards: its toast comes, and the device never dropped meanwhile.
        m_flow.control(QStringLiteral("FAULT 1 off"));
        page->onSaveConfig();
        QVERIFY(ConfigFlow::waitToast(QStringLiteral("System Save Config Success")));
        QCOMPARE(status.count(), 0);
    }
}

// Back online: only a device the store still has is bound again.
void TestConfigFramework::offlineRebind()
{
    CDeviceConfigWidget* host = m_flow.host();
    QSignalSpy binds(host, &CDeviceConfigWidget::bindDeviceChannel);
    emit host->bindDeviceChannel(987654, 0);
    binds.clear();
    host->onUpdateDeviceDisconnectStatus(987654, 1);
    QCOMPARE(binds.count(), 1);
    QCOMPARE(Bound(binds, 0), (QPair<long, int>(0, 0)));
    QCOMPARE(host->currentDevice(), 0L);

    // Offline, then back: the device and channel it had are bound again.
    QVERIFY(m_flow.bind(0, 2));
    binds.clear();
    host->onUpdateDeviceDisconnectStatus(m_flow.deviceId(1), 0);
    QCOMPARE(binds.count(), 0);
    host->onUpdateDeviceDisconnectStatus(m_flow.deviceId(0), 0);
    QCOMPARE(binds.count(), 1);
    QCOMPARE(Bound(binds, 0), (QPair<long, int>(0, 0)));
    host->onUpdateDeviceDisconnectStatus(m_flow.deviceId(0), 1);
    QCOMPARE(binds.count(), 2);
    QCOMPARE(Bound(binds, 1), (QPair<long, int>(m_flow.deviceId(0), 2)));
    QCOMPARE(host->currentDevice(), m_flow.deviceId(0));
}

// The library writes a read's answer into a record of the read's own, and reads a save's
// page record, on its own thread: a host deleted with such requests outstanding leaves
// the records to them, freed once the answers have come. The page's record is no read's.
void TestConfigFramework::deletedWhileOutstanding()
{
    QVERIFY(m_flow.bind(1, 0));
    const int before = probe(ConfigFunctionId::AlarmOutput) ? probe(ConfigFunctionId::AlarmOutput)->updates : 0;
    m_flow.host()->onFunctionSelected(ConfigFunctionId::AlarmOutput);
    // Saved with the record it read, and asked for it again: the read outstanding too.
    QTRY_VERIFY_WITH_TIMEOUT(probe(ConfigFunctionId::AlarmOutput)->updates > before, 10000);
    probe(ConfigFunctionId::AlarmOutput)->onSaveConfig();
    m_flow.host()->onUpdateCurrentConfigPage();
    emit m_flow.host()->bindDeviceChannel(m_flow.deviceId(0), -1);
    const std::weak_ptr<char[]> panel = m_flow.host()->panel()->configRecord();
    const std::weak_ptr<char[]> page = probe(ConfigFunctionId::AlarmOutput)->configRecord();
    QSignalSpy reads(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigUpdated);
    QSignalSpy saves(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    delete m_flow.host();
    auto reopen = qScopeGuard([&] {
        m_flow.control(QStringLiteral("BLOBRESET 1"));
        QVERIFY(m_flow.openHost());
    });
    const auto answered = [&](const QSignalSpy& spy, long device, int type) {
        return std::any_of(spy.cbegin(), spy.cend(), [&](const QList<QVariant>& a) {
            return a.at(0).toLongLong() == device && a.at(2).toInt() == type;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(answered(reads, m_flow.deviceId(0), ConfigType::kAbility)
                                 && answered(reads, m_flow.deviceId(1), ConfigType::kAlarmOutput)
                                 && answered(saves, m_flow.deviceId(1), ConfigType::kAlarmOutput),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(panel.expired() && page.expired(), 10000);
}

void TestConfigFramework::gallery()
{
    QVERIFY(m_flow.bind(0, -1));
    ConfigFlow::picture(m_flow.host(), "devconfig-panel-recorder");
    QVERIFY(m_flow.bind(1, 0));
    ConfigFlow::picture(m_flow.host(), "devconfig-panel-camera");
}

// A device's "configure" in the live view's tree opens function 13 for that device.
void TestConfigFramework::mainWindowOpensHost()
{
    CTorvikMainWidget window(nullptr, {}, 1);
    // The window adopts the host; take it back before the window goes, whatever fails.
    auto giveBack = qScopeGuard([host = m_flow.host()] {
        host->setParent(nullptr);
        host->resize(1180, 720);
        host->show();
    });
    window.show();
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    CDeviceTreeWidget liveTree(&window, 0);
    emit liveTree.tree()->config(m_flow.deviceId(1));
    QCOMPARE(window.currentPage(), static_cast<QWidget*>(m_flow.host()));
    QTRY_COMPARE(m_flow.host()->currentDevice(), m_flow.deviceId(1));
    QTRY_VERIFY(m_flow.host()->panel()->isEnabled());
    QCOMPARE(DeviceConfigContext::deviceId, m_flow.deviceId(1));
    ConfigFlow::picture(&window, "devconfig-main-window");
}

void TestConfigFramework::panelReadsAt1080x720_data()
{
    QTest::addColumn<int>("device");  // -1: none chosen yet
    QTest::addColumn<int>("channel");
    QTest::newRow("nothing chosen") << -1 << -1;
    QTest::newRow("recorder") << 0 << -1;
    QTest::newRow("camera") << 1 << 0;
}

// In a 1080 x 720 window every offered button is 100 x 100, whole, apart from the others,
// and its caption fits; a bound device's buttons are enabled only once laid out for good.
void TestConfigFramework::panelReadsAt1080x720()
{
    QFETCH(int, device);
    QFETCH(int, channel);
    CTorvikMainWidget window(nullptr, {}, 1);
    auto giveBack = qScopeGuard([host = m_flow.host()] {
        host->setParent(nullptr);
        host->resize(1180, 720);
        host->show();
    });
    window.resize(1080, 720);
    window.show();
    window.activateWindow();
    QTRY_COMPARE(QApplication::activeWindow(), &window);
    window.onSelectedFuction(FunctionId::DeviceConfig);
    QCOMPARE(window.currentPage(), static_cast<QWidget*>(m_flow.host()));
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSize settled;
    QTRY_VERIFY([&] {
        const bool same = window.size() == settled;
        settled = window.size();
        return same;
    }());
    CDeviceConfigPanel* panel = m_flow.host()->panel();
    struct Seen { QRect at; bool enabled; };
    QMap<int, Seen> firstEnabled;  // where each button was when first enabled
    QList<int> moved;
    auto watch = [&] {
        for (int g : {3, 4, 5})
            for (QAbstractButton* b : panel->group(g)->buttonGroup()->buttons()) {
                if (b->isHidden() || !b->isEnabledTo(&window))
                    continue;
                const int id = panel->group(g)->buttonGroup()->id(b);
                const QRect at = b->geometry();  // in its group: the window's own growth is not a move
                if (!firstEnabled.contains(id))
                    firstEnabled.insert(id, {at, true});
                else if (firstEnabled[id].at != at && !moved.contains(id))
                    moved << id;
            }
    };
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, watch);
    if (device >= 0) {
        poll.start(0);
        QVERIFY(m_flow.bind(device, channel));
        QTest::qWait(0);
        watch();
        poll.stop();
    }
    QCOMPARE(moved, QList<int>());
    QApplication::processEvents();
    ConfigFlow::picture(&window, QStringLiteral("devconfig-panel-1080-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
    // The panel asks no more room than a 1080 x 720 window gives it (other pages of the
    // host's stack may ask more height of the window: theirs to mend).
    QCOMPARE(window.width(), 1080);
    const QSize room = panel->size() - (window.size() - QSize(1080, 720));
    QVERIFY2(panel->minimumSizeHint().width() <= room.width() && panel->minimumSizeHint().height() <= room.height(),
             qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(panel->minimumSizeHint().width()).arg(panel->minimumSizeHint().height())
                            .arg(room.width()).arg(room.height())));
    QList<QRect> taken;
    int shown = 0;
    for (int g : {3, 4, 5}) {
        CButtonPanel* group = panel->group(g);
        const QRect box(group->groupBox()->mapTo(&window, QPoint()), group->groupBox()->size());
        for (QAbstractButton* b : group->buttonGroup()->buttons()) {
            if (b->isHidden())
                continue;
            ++shown;
            const QString name = b->text();
            QCOMPARE(b->size(), QSize(100, 100));
            const QRect at(b->mapTo(&window, QPoint()), b->size());
            QVERIFY2(box.contains(at) && window.rect().contains(at), qPrintable(name));
            for (const QRect& other : taken)
                QVERIFY2(!other.intersects(at), qPrintable(name));
            taken << at;
            for (const QString& line : b->text().split('\n'))
                QVERIFY2(b->fontMetrics().horizontalAdvance(line) <= b->width() - 4, qPrintable(name));
        }
    }
    QVERIFY(shown > 0);
}

void TestConfigFramework::savesInTurn_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::newRow("a later save of the page takes the waiting one's place") << "replaced";
    QTest::newRow("a failed save's word is not hidden by the next one's") << "in order";
    QTest::newRow("an offline device's save ends at its deadline") << "offline";
    QTest::newRow("a device removed ends its waiting save") << "removed";
    QTest::newRow("a device removed while its save is with the library") << "removed in flight";
    QTest::newRow("a device removed while its move is with the library") << "removed in flight, moving";
    QTest::newRow("a refused login and the same user's login keep the waiting save") << "same user";
    QTest::newRow("another user's login ends the saves with a word") << "another user";
    QTest::newRow("a move of a device stored elsewhere blocks none of its saves") << "stored elsewhere";
}

// One device's saves go one at a time: a save waiting behind another is replaced by the
// page's later one, a failure is readable before the next save's word replaces it, and
// a save that cannot go ends with a word naming the device and why.
void TestConfigFramework::savesInTurn()
{
    QFETCH(QString, sequence);
    CSaveQueue* queue = CSaveQueue::instance();
    const CSaveQueue::Timings timings = queue->timings();
    const auto restore = qScopeGuard([&] {
        queue->setTimings(timings);
        m_flow.control(QStringLiteral("SAVEDELAY 1 0"));
    });
    QSignalSpy answers(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    ToastLog toasts;
    if (sequence.startsWith("removed in flight")) {
        const bool moving = sequence.endsWith("moving");
        CGlobalLogic* logic = CGlobalLogic::instance();
        const long id = corekit::AddSimDevice(logic, m_flow.shell().sim(), 3, QStringLiteral("Shed camera"));
        QVERIFY(id > 0);
        auto removed = qScopeGuard([id] { CGlobalLogic::instance()->removeDevice(int32_t(id)); });
        QTRY_VERIFY_WITH_TIMEOUT([&] {
            QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
            return item && item->data(CModelManager::RoleOnline).toInt() == 1;
        }(), 30000);
        QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 3 3000")).value(0), QStringLiteral("OK"));
        m_flow.control(QStringLiteral("CLEAR 3"));
        const QByteArray kept = m_flow.stored(3, kCmdAlarmOut, 0);
        CSaveQueue::Save save = RecordSave(id, ConfigType::kAlarmOutput, kept);
        // A move it takes, as a save of its network record gives one.
        const devicemove::Place moved{QStringLiteral("127.0.41.9"), 37777};
        if (moving) {
            save.name = QStringLiteral("TCP/IP");
            CSaveQueue::Move move;
            move.from = {m_flow.shell().sim().DeviceAddress(3), m_flow.shell().sim().DevicePort(3)};
            move.to = moved;
            save.move = move;
        }
        queue->submit(std::move(save));
        // With the device, its answer still to come.
        QTRY_VERIFY_WITH_TIMEOUT(m_flow.control(QStringLiteral("SENT 3")).join('\n').contains(
                                     QStringLiteral("ConfigSet command=%1 ").arg(kCmdAlarmOut)),
                                 20000);
        QVERIFY(!queue->idle(id));
        QVERIFY(logic->removeDevice(int32_t(id)));
        // The device said it took the move just as it went; the simulated one's own answer
        // is lost with its logout and comes after: the answer as the facade hands it on.
        if (moving)
            emit logic->deviceConfigSaved(id, 0, ConfigType::kAlarmOutput, KALVO_OK);
        const QString name = moving ? QStringLiteral("TCP/IP ") : QString();
        QVERIFY2(toasts.waitFor(name + QStringLiteral("Save Config sent, but Shed camera was removed from the device list "
                                                      "before it answered")),
                 qPrintable(toasts.seen()));
        // Its answer is taken as this save's: a move it says the device took is told.
        QTRY_VERIFY_WITH_TIMEOUT(queue->idle(id), 20000);
        if (moving) {
            const QString told = QStringLiteral("TCP/IP Save Config answered: Shed camera took the change and is now at "
                                                "127.0.41.9:37777; its stored entry was not changed");
            QVERIFY2(toasts.waitFor(told), qPrintable(toasts.seen()));
            ToastPicture("devconfig-move-of-a-removed-device", told);
            QTRY_COMPARE_WITH_TIMEOUT(SavedResults(answers, id, ConfigType::kAlarmOutput).size(), 2, 20000);
        }
        QVERIFY2(!toasts.seen().contains(QStringLiteral("Success")), qPrintable(toasts.seen()));
        return;
    }
    if (sequence == "another user") {
        // One save with the library, one waiting behind it, when another user logs in.
        CGlobalLogic* logic = CGlobalLogic::instance();
        const long id = m_flow.deviceId(1);
        const QByteArray kept = m_flow.stored(1, kCmdAlarmOut, 0);
        QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 1 3000")).value(0), QStringLiteral("OK"));
        m_flow.control(QStringLiteral("CLEAR 1"));
        for (int i = 0; i < 2; ++i) {
            std::shared_ptr<char[]> record(new char[size_t(kept.size())]);
            std::memcpy(record.get(), kept.constData(), size_t(kept.size()));
            queue->submit(id, 0, ConfigType::kAlarmOutput, record, int(kept.size()), nullptr);
        }
        QTRY_VERIFY_WITH_TIMEOUT(m_flow.control(QStringLiteral("SENT 1")).join('\n').contains(
                                     QStringLiteral("ConfigSet command=%1 ").arg(kCmdAlarmOut)),
                                 20000);
        const QString relief = QStringLiteral("relief");
        const QString admin = QStringLiteral("admin");
        const QString password = QString::fromLatin1(corekit::AdminPassword());
        QVERIFY(logic->addUser(relief, QStringLiteral("Relief-pass-1"), 0xffff) > 0);
        const auto back = qScopeGuard([&] {
            logic->userLogin(admin, password, 0, QString());
            logic->removeUser(relief);
        });
        QCOMPARE(logic->userLogin(relief, QStringLiteral("Relief-pass-1"), 0, QString()), 1);
        QVERIFY2(toasts.waitFor(QStringLiteral("Save Config sent, but another user logged in before it was answered")),
                 qPrintable(toasts.seen()));
        QVERIFY2(toasts.waitFor(QStringLiteral("Save Config not sent: another user logged in")), qPrintable(toasts.seen()));
        // The answer of the save that went still comes, and is that save's: nothing more is told.
        QTRY_VERIFY_WITH_TIMEOUT(queue->idle(id), 20000);
        // The waiting one never went.
        QCOMPARE(m_flow.control(QStringLiteral("SENT 1")).filter(QStringLiteral("ConfigSet command=%1 ").arg(kCmdAlarmOut)).size(),
                 1);
        QCOMPARE(logic->userLogin(admin, password, 0, QString()), 1);
        QVERIFY(logic->removeUser(relief));
        QVERIFY(m_flow.shell().waitConnected());
        // Logged in by the library again, as the cases after find the devices.
        const auto loggedIn = [&] {
            for (int index : {0, 1}) {
                Kalvo_DeviceInfo info;
                if (logic->getDeviceInfo(int32_t(m_flow.deviceId(index)), &info) < 1 || info.LoginHandle <= 0)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(), 30000);
        QVERIFY2(!toasts.seen().contains(QStringLiteral("Success")), qPrintable(toasts.seen()));
        return;
    }
    if (sequence == "offline" || sequence == "removed" || sequence == "same user") {
        // Where nothing answers: the device never logs in.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress(QStringLiteral("127.0.41.1")), 0));
        const quint16 port = closed.serverPort();
        closed.close();
        const long id = CGlobalLogic::instance()->addDevice(0, 0, QStringLiteral("127.0.41.1"), port, QString(),
                                                            QStringLiteral("admin"), QString(), QStringLiteral("Shed"), 0);
        QVERIFY(id > 0);
        auto removed = qScopeGuard([id] { CGlobalLogic::instance()->removeDevice(int32_t(id)); });
        CSaveQueue::Timings shorter = timings;
        shorter.waitMs = sequence == "offline" ? 1500 : 600000;
        queue->setTimings(shorter);
        std::shared_ptr<char[]> record(new char[size_t(ConfigType::recordSize(ConfigType::kAlarmOutput))]());
        queue->submit(id, -1, ConfigType::kAlarmOutput, record, ConfigType::recordSize(ConfigType::kAlarmOutput), nullptr);
        QVERIFY(!queue->idle(id));
        const QString why = sequence == "offline" ? QStringLiteral("is offline") : QStringLiteral("was removed from the device list");
        if (sequence == "same user") {
            // Neither a refused login nor the same user again gives the devices to another
            // user: the save still waits for its device.
            CGlobalLogic* logic = CGlobalLogic::instance();
            QCOMPARE(logic->userLogin(QStringLiteral("admin"), QStringLiteral("not-the-password"), 0, QString()),
                     int(KALVO_ERR_PASSWORD));
            QVERIFY(!queue->idle(id));
            QCOMPARE(logic->userLogin(QStringLiteral("admin"), QString::fromLatin1(corekit::AdminPassword()), 0, QString()),
                     1);
            QVERIFY(!queue->idle(id));
            // The library loads the list anew; the devices keep their ids.
            Kalvo_DeviceInfo info;
            QTRY_VERIFY_WITH_TIMEOUT(logic->getDeviceInfo(int32_t(id), &info) >= 1, 30000);
            QVERIFY(m_flow.shell().waitConnected());
            QVERIFY(!queue->idle(id));
            QVERIFY2(!toasts.seen().contains(QStringLiteral("another user")), qPrintable(toasts.seen()));
        }
        if (sequence != "offline")
            QVERIFY(CGlobalLogic::instance()->removeDevice(int32_t(id)) >= 0);
        QVERIFY2(toasts.waitFor(QStringLiteral("Save Config not sent: Shed %1").arg(why)),
                 qPrintable(toasts.seen()));
        QVERIFY(queue->idle(id));
        QVERIFY(SavedResults(answers, id, ConfigType::kAlarmOutput).isEmpty());
        return;
    }
    if (sequence == "stored elsewhere") {
        // A save the device took that gives it a new address of its own, where the list
        // does not store it by that address (behind a router's forwarding, by a DNS name or
        // by its serial): nothing to follow, and the device stays logged in where it is.
        const long id = m_flow.deviceId(1);
        CSaveQueue::Timings shorter = timings;
        shorter.waitMs = 2000;
        queue->setTimings(shorter);
        const QByteArray kept = m_flow.stored(1, kCmdAlarmOut, 0);
        auto same = [&] {
            std::shared_ptr<char[]> record(new char[size_t(kept.size())]);
            std::memcpy(record.get(), kept.constData(), size_t(kept.size()));
            return record;
        };
        CSaveQueue::Save moving;
        moving.device = id;
        moving.channel = 0;
        moving.type = ConfigType::kAlarmOutput;
        moving.record = same();
        moving.size = int(kept.size());
        moving.name = QStringLiteral("TCP/IP");
        moving.move = CSaveQueue::Move{
            {QStringLiteral("192.168.1.64"), 37777}, {QStringLiteral("192.168.1.65"), 37777}, QString()};
        queue->submit(std::move(moving));
        QTRY_COMPARE_WITH_TIMEOUT(SavedResults(answers, id, ConfigType::kAlarmOutput).size(), 1, 20000);
        QCOMPARE(SavedResults(answers, id, ConfigType::kAlarmOutput).at(0), int(KALVO_OK));
        // The device's next save, while it is online where it is stored.
        queue->submit(id, 0, ConfigType::kAlarmOutput, same(), int(kept.size()), nullptr);
        const bool went =
            QTest::qWaitFor([&] { return SavedResults(answers, id, ConfigType::kAlarmOutput).size() == 2; }, 6000);
        qInfo("toasts: %s", qPrintable(toasts.seen()));
        QVERIFY(went);
        QVERIFY(queue->idle(id));
        return;
    }
    QVERIFY(m_flow.bind(1, 0));
    const long camera = m_flow.deviceId(1);
    const auto ofCamera = [&] { return SavedResults(answers, camera, ConfigType::kAlarmOutput).size(); };
    CProbePage* page = probe(ConfigFunctionId::AlarmOutput);
    m_flow.host()->onFunctionSelected(ConfigFunctionId::AlarmOutput);
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 1 1500")).value(0), QStringLiteral("OK"));
    page->saved = 0;
    if (sequence == "replaced") {
        for (char mark : {'\x11', '\x22', '\x33'}) {
            page->m_record[0] = mark;
            page->onSaveConfig();
        }
        QTRY_COMPARE_WITH_TIMEOUT(page->saved, 2, 20000);
        QCOMPARE(ofCamera(), 2);
        QCOMPARE(m_flow.stored(1, kCmdAlarmOut, 0).left(1), QByteArray("\x33"));
        return;
    }
    CSaveQueue::Timings readable = timings;
    readable.readMs = 5000;
    queue->setTimings(readable);
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 1 save fail code=-11302 cmd=%1").arg(kCmdAlarmOut)).value(0),
             QStringLiteral("OK"));
    // (The alarm outputs' saves have no name of their own in the toast.)
    const QString failed = QStringLiteral(" Save Config User Not Exist");
    page->onSaveConfig();
    QVERIFY2(toasts.waitFor(failed, 20000), qPrintable(toasts.seen()));
    m_flow.control(QStringLiteral("FAULT 1 off"));
    page->onSaveConfig();
    QTRY_COMPARE_WITH_TIMEOUT(ofCamera(), 2, 20000);
    // Answered, but the failure's word stays until it could be read.
    QCOMPARE(Toast(), failed);
    QVERIFY2(toasts.waitFor(QStringLiteral(" Save Config Success"), 20000), qPrintable(toasts.seen()));
    QVERIFY2(toasts.seen().endsWith(failed + QStringLiteral(" |  Save Config Success")), qPrintable(toasts.seen()));
}

// A save with the library has as long as the library itself waits for the device on that
// record, and a margin; its answer, later than that, is still its own. Behind the
// device's own earlier request its time counts from when the library begins it.
void TestConfigFramework::answerDeadline_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("delay");   // the device's answer, so many ms late
    QTest::addColumn<int>("margin");  // the queue's margin beyond the library's limit
    QTest::addColumn<QString>("behind");  // the device's request before the save, which it never answers
    QTest::addColumn<QString>("told");    // empty: answered in time
    const QString timedOut = QStringLiteral("Save Config timed out: Yard camera did not answer");
    QTest::newRow("within the record's limit") << int(ConfigType::kAlarmOutput) << 1000 << 0 << QString() << QString();
    QTest::newRow("a margin that ends before the answer") << int(ConfigType::kAlarmOutput) << 3000 << -4000 << QString()
                                                          << timedOut;
    QTest::newRow("a disk operation's limit of minutes") << int(ConfigType::kDisk) << 1000 << -296000 << QString()
                                                         << QString();
    QTest::newRow("that margin for another record") << int(ConfigType::kAlarmOutput) << 1000 << -296000 << QString()
                                                    << timedOut;
    // Its limit counts once the library begins it, after the read's own limit.
    QTest::newRow("behind the device's read") << int(ConfigType::kAlarmOutput) << 0 << -3000 << "read" << QString();
    // Begun 4 s late, when the read is answered: its time counts from then. From its
    // sending it would end 5.5 s on, before its answer.
    QTest::newRow("behind a slow read of the device") << int(ConfigType::kAlarmOutput) << 3000 << 500 << "slow read"
                                                      << QString();
    // Held longer than the save's own limit and margin: it still waits its turn.
    QTest::newRow("behind a read longer than its limit") << int(ConfigType::kAlarmOutput) << 0 << -3000
                                                         << "slow read" << QString();
    // Asked by the device tree, not by a page: the library runs it in the device's turn too.
    QTest::newRow("behind the device's channel names") << int(ConfigType::kAlarmOutput) << 0 << -3000 << "names"
                                                       << QString();
}

void TestConfigFramework::answerDeadline()
{
    QFETCH(int, type);
    QFETCH(int, delay);
    QFETCH(int, margin);
    QFETCH(QString, behind);
    QFETCH(QString, told);
    QVERIFY(m_flow.bind(1, 0));
    CSaveQueue* queue = CSaveQueue::instance();
    QueueTimings timings;
    const long id = m_flow.deviceId(1);
    // The library's limits are its adapter's: 5 s a record, minutes a disk operation.
    QCOMPARE(CSaveQueue::libraryLimitMs(id, ConfigType::kAlarmOutput), kSaveWaitMs);
    QCOMPARE(CSaveQueue::libraryLimitMs(id, ConfigType::kDisk), kDiskControlWaitMs);
    const QByteArray kept = m_flow.stored(1, type == ConfigType::kDisk ? kCmdDisk : kCmdAlarmOut, 0);
    QCOMPARE(kept.size(), ConfigType::recordSize(type));
    CSaveQueue::Timings shorter = timings.kept();
    shorter.answerMarginMs = margin;
    timings.set(shorter);
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 1 %1").arg(delay)).value(0), QStringLiteral("OK"));
    ToastLog toasts;
    if (behind == "read") {
        // A read the device never answers: the library waits its own limit for it.
        QCOMPARE(m_flow.control(QStringLiteral("FAULT 1 get stall cmd=%1").arg(kCmdAlarmOut)).value(0),
                 QStringLiteral("OK"));
        std::shared_ptr<char[]> read(new char[size_t(kept.size())]());
        QCOMPARE(CGlobalLogic::instance()->getDeviceConfig(int32_t(id), 0, ConfigType::kAlarmOutput, read,
                                                           int32_t(kept.size()), -1),
                 1);
    } else if (behind == "slow read") {
        QCOMPARE(m_flow.control(QStringLiteral("READDELAY 1 4000")).value(0), QStringLiteral("OK"));
        std::shared_ptr<char[]> read(new char[size_t(kept.size())]());
        QCOMPARE(CGlobalLogic::instance()->getDeviceConfig(int32_t(id), 0, ConfigType::kAlarmOutput, read,
                                                           int32_t(kept.size()), -1),
                 1);
    } else if (behind == "names") {
        // The tree asks for the device's channel names, as after a change of its outputs.
        QCOMPARE(m_flow.control(QStringLiteral("FAULT 1 get stall cmd=%1").arg(kCmdChannelName)).value(0),
                 QStringLiteral("OK"));
        m_flow.control(QStringLiteral("CLEAR 1"));
        emit CGlobalLogic::instance()->outputModeConfigChanged(id, 0);
        QTRY_VERIFY_WITH_TIMEOUT(m_flow.control(QStringLiteral("SENT 1")).join('\n').contains(
                                     QStringLiteral("ConfigGet command=%1 ").arg(kCmdChannelName)),
                                 20000);
    }
    auto ends = std::make_shared<QList<CSaveQueue::Outcome>>();
    CSaveQueue::Save save = RecordSave(id, type, kept);
    save.name = CConfigPageBase::saveName(type);
    save.ended = [ends](const CSaveQueue::Save&, const CSaveQueue::Outcome& outcome) { ends->append(outcome); };
    queue->submit(std::move(save));
    QTRY_VERIFY_WITH_TIMEOUT(!ends->isEmpty(), 30000);
    if (told.isEmpty()) {
        QVERIFY(ends->first().answered && !ends->first().late);
        QCOMPARE(ends->first().result, int(KALVO_OK));
        QVERIFY2(!toasts.seen().contains(QStringLiteral("timed out")), qPrintable(toasts.seen()));
        QVERIFY2(!toasts.seen().contains(QStringLiteral("did not answer")), qPrintable(toasts.seen()));
        QVERIFY2(!toasts.seen().contains(QStringLiteral("not sent yet")), qPrintable(toasts.seen()));
    } else {
        QVERIFY(!ends->first().answered);
        QVERIFY2(toasts.waitFor(told), qPrintable(toasts.seen()));
        // The answer that comes after is this save's.
        QTRY_COMPARE_WITH_TIMEOUT(ends->size(), 2, 30000);
        QVERIFY(ends->at(1).answered && ends->at(1).late);
        QCOMPARE(ends->at(1).result, int(KALVO_OK));
        QVERIFY2(toasts.waitFor(QStringLiteral("Save Config answered late: Success")), qPrintable(toasts.seen()));
    }
    QTRY_VERIFY_WITH_TIMEOUT(queue->idle(id), 30000);
    QCOMPARE(ends->size(), told.isEmpty() ? 1 : 2);
}

// However late a save's answer comes, it ends that save: the device's next save of the
// same record ends by its own answer, once the device holds its record.
void TestConfigFramework::lateAnswerEndsItsOwnSave()
{
    QVERIFY(m_flow.bind(1, 0));
    CSaveQueue* queue = CSaveQueue::instance();
    QueueTimings timings;
    const long id = m_flow.deviceId(1);
    const QByteArray kept = m_flow.stored(1, kCmdAlarmOut, 0);
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 1 3000")).value(0), QStringLiteral("OK"));
    QMap<char, QList<CSaveQueue::Outcome>> ends;
    auto submit = [&](char mark) {
        CSaveQueue::Save save = RecordSave(id, ConfigType::kAlarmOutput, kept);
        save.record[0] = mark;
        save.ended = [&ends, mark](const CSaveQueue::Save&, const CSaveQueue::Outcome& o) { ends[mark].append(o); };
        queue->submit(std::move(save));
    };
    // The first has its deadline long before its answer; the second as much as it needs.
    timings.answerWithin(id, ConfigType::kAlarmOutput, 1000);
    submit('\x11');
    QTRY_VERIFY_WITH_TIMEOUT(!ends['\x11'].isEmpty(), 20000);
    QVERIFY(!ends['\x11'].first().answered);
    timings.answerWithin(id, ConfigType::kAlarmOutput, 10000);
    submit('\x22');
    QTRY_VERIFY_WITH_TIMEOUT(!ends['\x22'].isEmpty(), 30000);
    QVERIFY(ends['\x22'].first().answered && !ends['\x22'].first().late);
    // Its own answer: the device took its record before it answered.
    QCOMPARE(m_flow.stored(1, kCmdAlarmOut, 0).left(1), QByteArray("\x22"));
    QCOMPARE(ends['\x11'].size(), 2);
    QVERIFY(ends['\x11'].at(1).late);
    QTRY_VERIFY_WITH_TIMEOUT(queue->idle(id), 20000);
    QCOMPARE(ends['\x22'].size(), 1);
}

// A save's answer that comes while another device is shown names its device.
void TestConfigFramework::answerNamesItsDevice()
{
    QVERIFY(m_flow.bind(1, 0));
    CProbePage* page = probe(ConfigFunctionId::VideoDetect);
    m_flow.host()->onFunctionSelected(ConfigFunctionId::VideoDetect);
    QTRY_VERIFY(page->isEnabled());
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 1 4000")).value(0), QStringLiteral("OK"));
    ToastLog toasts;
    page->onSaveConfig();
    QVERIFY(m_flow.bind(0, -1));
    QVERIFY2(toasts.waitFor(QStringLiteral("Yard camera: Motion Detect Save Config Success")), qPrintable(toasts.seen()));
    QVERIFY2(!toasts.seen().split(QStringLiteral(" | ")).contains(QStringLiteral("Motion Detect Save Config Success")),
             qPrintable(toasts.seen()));
    ToastPicture("devconfig-save-of-another-device", QStringLiteral("Yard camera: Motion Detect Save Config Success"));
}

// The same cloud account logged in again keeps its devices: a save that waits for its
// device still waits. Another user's login ends it.
void TestConfigFramework::sameCloudUserKeepsWaitingSaves()
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    CSaveQueue* queue = CSaveQueue::instance();
    QueueTimings timings;
    CSaveQueue::Timings patient = timings.kept();
    patient.waitMs = 600000;
    timings.set(patient);
    QVERIFY(corekit::StartCloud(m_flow.shell().sim(), m_flow.shell().filePath("config.ini"), "alice", "s3cret",
                                {{"A1B2C3D4E5F6", "Porch", "admin", "pw", {}, {}}}));
    QVERIFY(corekit::LogInAs(logic, "alice", "s3cret", 1));
    bool administrator = false;
    const auto back = qScopeGuard([&] {
        if (!(administrator || corekit::LogIn(logic)) || !m_flow.shell().waitConnected())
            qWarning("the administrator's devices are not back");
    });
    // The account's device, which nothing here reaches: its save waits.
    Kalvo_DeviceInfo info;
    QCOMPARE(logic->getFirstDevice(&info), 1);
    const long porch = info.ID;
    ToastLog toasts;
    std::shared_ptr<char[]> record(new char[size_t(ConfigType::recordSize(ConfigType::kAlarmOutput))]());
    queue->submit(porch, -1, ConfigType::kAlarmOutput, record, ConfigType::recordSize(ConfigType::kAlarmOutput), nullptr);
    QVERIFY(!queue->idle(porch));
    QVERIFY(corekit::LogInAs(logic, "alice", "s3cret", 1));
    QVERIFY(!queue->idle(porch));
    QVERIFY2(!toasts.seen().contains(QStringLiteral("another user")), qPrintable(toasts.seen()));
    QVERIFY(administrator = corekit::LogIn(logic));
    QVERIFY2(toasts.waitFor(QStringLiteral("Save Config not sent: another user logged in")), qPrintable(toasts.seen()));
    QVERIFY(queue->idle(porch));
}

QTEST_MAIN(TestConfigFramework)
#include "tst_configframework.moc"
