#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTcpServer>
#include <QScopeGuard>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

#include "answerbox.h"
#include "cmodelmanager.h"
#include "cnetdasconfig.h"
#include "cnetddnsconfig.h"
#include "cnetemailconfig.h"
#include "cnetftpconfig.h"
#include "cnetordelcloudconfig.h"
#include "cnetppoeconfig.h"
#include "cnetrtspconfig.h"
#include "cnettcpipconfig.h"
#include "cnetworkconfig.h"
#include "configflow.h"
#include "csavequeue.h"
#include "ccolorcontrolwidget.h"
#include "cdisplaywidget.h"
#include "crealplaywidget.h"
#include "devicemove.h"
#include "kalvo_client.h"
#include "livepanes.h"
#include "networkpages.h"

using namespace DeviceConfig;
using namespace netrecord::common;

namespace {

constexpr int kDasKind = 22;
constexpr int kCloudKind = 25;
constexpr int kEmailKind = 3;
constexpr int kFtpKind = 12;
constexpr int kPppoeKind = 6;

const QStringList kAllTabs{"TCP/IP", "DAS", "Cloud", "Email", "FTP", "DDNS", "PPPOE", "RTSP"};

QStringList TabTexts(QTabWidget* tabs)
{
    QStringList out;
    for (int i = 0; i < tabs->count(); ++i)
        out << tabs->tabText(i);
    return out;
}

QByteArray Field(const QByteArray& text, int width)
{
    QByteArray f = text.left(width);
    f.append(QByteArray(width - f.size(), '\0'));
    return f;
}

// A click on the box itself, wherever its text ends.
void Tick(QCheckBox* box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

QString Name(const char* tag)
{
    return QString(QLatin1String(tag)).toLower().replace(QRegularExpression("[^a-z0-9]+"), "-");
}

// Address, port and MAC of a device as the devices.db that holds it has them (the one
// of the logged-in user's data folder).
QStringList Stored(const QString& home, long id)
{
    QStringList out;
    for (QDirIterator files(home, QDir::Files | QDir::AllDirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
         files.hasNext() && out.isEmpty();) {
        if (!files.next().endsWith(QLatin1String("/devices.db")))
            continue;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("probe"));
            db.setDatabaseName(files.filePath());
            if (db.open()) {
                QSqlQuery q(db);
                q.prepare(QStringLiteral("SELECT Address, Port, MAC FROM Devices WHERE ID = ?"));
                q.addBindValue(qlonglong(id));
                if (q.exec() && q.next())
                    out = QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
    }
    return out;
}

// A port nothing listens on, and not one of those the device keeps for itself (34568 to
// 34570), which the page refuses: the system's free ports include them.
quint16 FreePort(const QString& address = QStringLiteral("127.0.33.7"))
{
    std::vector<std::unique_ptr<QTcpServer>> held;  // kept listening, so the next probe differs
    for (int tries = 0; tries < 8; ++tries) {
        auto probe = std::make_unique<QTcpServer>();
        if (!probe->listen(QHostAddress(address), 0))
            return 0;
        const quint16 port = probe->serverPort();
        if (port < 34568 || port > 34570)
            return port;
        held.push_back(std::move(probe));
    }
    return 0;
}

}  // namespace

class TestNetworkPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterNetworkConfigPages();
        QVERIFY(m_flow.start());
    }
    void cleanupTestCase() { m_flow.stop(); }
    void cleanup()
    {
        for (int d = 0; d < 2; ++d) {
            m_flow.control(QStringLiteral("FAULT %1 off").arg(d));
            m_flow.control(QStringLiteral("BLOBRESET %1").arg(d));
            m_flow.control(QStringLiteral("MAILTEST %1 ok").arg(d));
            m_flow.control(QStringLiteral("SAVEDELAY %1 0").arg(d));
            m_flow.control(QStringLiteral("REBOOTNEEDED %1 off").arg(d));
        }
        // No answer of this case reaches the next one.
        QVERIFY(m_flow.settled());
        m_flow.host()->onReturnMainPanel();
    }

    void tabs_data();
    void tabs();
    void tabPagesSurvive();
    void tcpipRoundTrip_data();
    void tcpipRoundTrip();
    void tcpipRefused_data();
    void tcpipRefused();
    void tcpipPortsAndFlags();
    void tcpipTyped_data();
    void tcpipTyped();
    void rtsp();
    void email();
    void emailTest_data();
    void emailTest();
    void emailRetestAfterTheDeadline();
    void ftp();
    void pppoe();
    void ddns();
    void das();
    void cloud_data();
    void cloud();
    void tcpipMoves_data();
    void tcpipMoves();
    void tcpipMovesBeforeLateAnswers();
    void tcpipTakenForRestart_data();
    void tcpipTakenForRestart();
    void tcpipHeldSaveIsTold_data();
    void tcpipHeldSaveIsTold();
    void tcpipRestartNeverBegins();
    void tcpipSavesInTurn_data();
    void tcpipSavesInTurn();
    void tcpipTwoDevicesMoveInTurn();
    void tcpipMoveFollowedAcrossItsRestart_data();
    void tcpipMoveFollowedAcrossItsRestart();
    void tcpipLateAnswerKeepsTheMove_data();
    void tcpipLateAnswerKeepsTheMove();
    void tcpipAtTheLibrarysLimit_data();
    void tcpipAtTheLibrarysLimit();
    void movedCameraPlaysOn_data();
    void movedCameraPlaysOn();
    // Last: it leaves the camera out of reach.
    void readdress();

private:
    // Opens the network function for a device; its TCP/IP tab has read its record.
    CNetworkConfig* open(int device, int channel = -1)
    {
        if (!m_flow.bind(device, channel))
            return nullptr;
        m_flow.host()->onReturnMainPanel();
        m_flow.host()->onFunctionSelected(ConfigFunctionId::Network);
        auto* net = qobject_cast<CNetworkConfig*>(m_flow.host()->page(ConfigFunctionId::Network));
        if (!net || !QTest::qWaitFor([&] { return net->tabs()->widget(0) && net->tabs()->widget(0)->isEnabled(); }, 30000))
            return nullptr;
        return net;
    }
    template <typename Page>
    Page* tab(CNetworkConfig* net, const QString& text)
    {
        const int i = TabTexts(net->tabs()).indexOf(text);
        if (i < 0)
            return nullptr;
        net->tabs()->setCurrentIndex(i);
        auto* page = qobject_cast<Page*>(net->tabs()->widget(i));
        return page && QTest::qWaitFor([&] { return page->isEnabled(); }, 30000) ? page : nullptr;
    }
    // The TCP/IP tab of a device's network function, once it has read its record.
    CNetTCPIPConfig* openTcpip(CNetworkConfig*& net, int device = 1)
    {
        net = open(device);
        return net ? tab<CNetTCPIPConfig>(net, "TCP/IP") : nullptr;
    }
    // The device stores no ability: nothing but TCP/IP is offered.
    bool abilities(int device, char value)
    {
        return m_flow.setStored(device, kCmdAbility, -1, 0, QByteArray(150, value));
    }
    void click(CNetworkConfig* net, const char* button)
    {
        QTest::mouseClick(CommandButton(net, button), Qt::LeftButton);
    }
    QByteArray common(int device) { return m_flow.stored(device, kCmdNetCommon, -1); }
    // The device's name in the device list, as messages name it.
    QString name(int device)
    {
        Kalvo_DeviceInfo info;
        return CGlobalLogic::instance()->getDeviceInfo(int32_t(m_flow.deviceId(device)), &info) >= 1
                   ? QString::fromLocal8Bit(info.Name)
                   : QString();
    }
    // How often the simulated device took a login.
    int logins(int device)
    {
        const QString state = m_flow.control(QStringLiteral("STATE %1").arg(device)).value(0);
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("logins=(\\d+)")).match(state);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    QByteArray service(int device, int kind) { return m_flow.stored(device, kCmdNetService, kind); }
    bool setCommon(int device, int offset, const QByteArray& bytes)
    {
        return m_flow.setStored(device, kCmdNetCommon, -1, offset, bytes);
    }

    ConfigFlow m_flow;
};

void TestNetworkPages::tabs_data()
{
    QTest::addColumn<int>("ability");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("every ability") << 1 << kAllTabs;
    QTest::newRow("none") << 0 << QStringList{"TCP/IP"};
}

void TestNetworkPages::tabs()
{
    QFETCH(int, ability);
    QFETCH(QStringList, shown);
    QVERIFY(abilities(0, char(ability)));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    QCOMPARE(TabTexts(net->tabs()), shown);
    QCOMPARE(net->tabs()->currentIndex(), 0);
    ConfigFlow::picture(net, "network-tabs-" + Name(QTest::currentDataTag()));
    if (shown.size() > 1) {
        // Working on the last tab, then coming back: TCP/IP again, read afresh.
        QVERIFY(tab<CNetRTSPConfig>(net, "RTSP"));
        QVERIFY(setCommon(0, kHttpPort, I32Bytes(8081)));
        QVERIFY(open(0));
        QCOMPARE(net->tabs()->currentIndex(), 0);
        QCOMPARE(Child<QLineEdit>(net->tabs()->widget(0), "lineEditHttpPort")->text(), QString("8081"));
    }
}

void TestNetworkPages::tabPagesSurvive()
{
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    QWidget* das = net->tabs()->widget(1);
    QCOMPARE(net->tabs()->tabText(1), QString("DAS"));
    QVERIFY(m_flow.setStored(0, kCmdAbility, -1, 44, QByteArray(1, '\0')));
    QVERIFY(open(0));
    QVERIFY(!TabTexts(net->tabs()).contains("DAS"));
    QVERIFY(net->isAncestorOf(das));
    m_flow.control("BLOBRESET 0");
    QVERIFY(open(0));
    QCOMPARE(net->tabs()->widget(1), das);
}

void TestNetworkPages::tcpipRoundTrip_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<QStringList>("policies");
    QTest::newRow("recorder") << 0 << QStringList{"Adaptive", "QualityPre", "FluencyPre"};
    QTest::newRow("camera") << 1 << QStringList{"Adaptive", "QualityPre", "FluencyPre", "TransMission"};
}

void TestNetworkPages::tcpipRoundTrip()
{
    QFETCH(int, device);
    QFETCH(QStringList, policies);
    QVERIFY(setCommon(device, kTransPolicy, I32Bytes(3)));
    CNetworkConfig* net = open(device);
    QVERIFY(net);
    auto* page = tab<CNetTCPIPConfig>(net, "TCP/IP");
    QVERIFY(page);
    const QByteArray before = common(device);
    const QString address = QStringLiteral("127.0.12.%1").arg(device + 1);
    QCOMPARE(Child<QLineEdit>(page, "lineEditIP")->text(), address);
    QCOMPARE(Child<QLineEdit>(page, "lineEditSubmask")->text(), QString("255.255.255.0"));
    QCOMPARE(Child<QLineEdit>(page, "lineEditGateway")->text(), QStringLiteral("127.0.12.1"));
    QCOMPARE(Child<QLineEdit>(page, "lineEditSecDNS")->text(), QString("127.0.0.53"));
    QCOMPARE(Child<QLineEdit>(page, "lineEditTCPPort")->text(), QString::number(I32(before, kTcpPort)));
    QCOMPARE(Child<QLineEdit>(page, "lineEditMAC")->text(), QStringLiteral("00:11:22:33:44:1%1").arg(device));
    QVERIFY(Child<QLineEdit>(page, "lineEditMAC")->isReadOnly());
    QVERIFY(Child<QCheckBox>(page, "checkBoxEnableHSD")->isChecked());
    auto* policy = Child<QComboBox>(page, "comboBoxTransPolicy");
    QStringList items;
    for (int i = 0; i < policy->count(); ++i)
        items << policy->itemText(i);
    QCOMPARE(items, policies);
    QCOMPARE(policy->currentIndex(), policies.size() == 4 ? 3 : -1);
    ConfigFlow::picture(net, "network-tcpip-" + Name(QTest::currentDataTag()));

    // Unchanged, it goes back byte for byte; an index without an item stays as read.
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("TCP/IP Save Config Success"));
    QCOMPARE(ConfigFlow::diff(common(device), before), QList<int>());

    Child<QLineEdit>(page, "lineEditPrimaryDNS")->setText("127.0.0.9");
    policy->setCurrentIndex(1);
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("TCP/IP Save Config Success"));
    const QByteArray after = common(device);
    QCOMPARE(after.mid(kPrimaryDns, 4), QByteArray::fromHex("7f000009"));
    QCOMPARE(I32(after, kTransPolicy), 1);
    QCOMPARE(ConfigFlow::diff(after, before), (QList<int>{kTransPolicy, kPrimaryDns + 2, kPrimaryDns + 3}));
}

void TestNetworkPages::tcpipRefused_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rtspPort");
    QTest::addColumn<QString>("toast");
    QTest::newRow("tcp equals http") << "lineEditTCPPort" << "80" << 554 << "TCP Port and Http Port Conflict";
    QTest::newRow("reserved tcp port") << "lineEditTCPPort" << "34568" << 554 << "Port Conflict";
    QTest::newRow("reserved rtsp port in the record") << "" << "" << 34569 << "Port Conflict";
    QTest::newRow("http equals rtsp") << "lineEditHttpPort" << "554" << 554 << "Http Port and RTSP Port Conflict";
    QTest::newRow("onvif equals tcp") << "lineEditOnvifPort" << "80" << 554 << "Http Port and Onvif Port Conflict";
    QTest::newRow("incomplete gateway") << "lineEditGateway" << "127.0.12" << 554 << "Gateway address error";
    QTest::newRow("empty address") << "lineEditIP" << "" << 554 << "IP address error";
    QTest::newRow("empty secondary dns") << "lineEditSecDNS" << "..." << 554 << "DNS address error";
}

void TestNetworkPages::tcpipRefused()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(int, rtspPort);
    QFETCH(QString, toast);
    QVERIFY(setCommon(0, kRtspPort, I32Bytes(rtspPort)));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetTCPIPConfig>(net, "TCP/IP");
    QVERIFY(page);
    if (!field.isEmpty())
        Child<QLineEdit>(page, field.toLatin1())->setText(text);
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    QSignalSpy back(net, &CNetworkConfig::returnToMainPanel);
    ClearToast();
    click(net, "toolButtonOK");
    QCOMPARE(Toast(), toast);
    QCOMPARE(saves.count(), 0);
    // Nothing was sent: the operator stays to mend the value.
    QCOMPARE(back.count(), 0);
    QCOMPARE(m_flow.host()->currentPage(), net);
    ConfigFlow::picture(net, "network-tcpip-refused-" + Name(QTest::currentDataTag()));

    // Cancel leaves without sending; the next visit shows the device's values again.
    click(net, "toolButtonCancel");
    QCOMPARE(back.count(), 1);
    QCOMPARE(saves.count(), 0);
    if (!field.isEmpty()) {
        const QString edited = Child<QLineEdit>(page, field.toLatin1())->text();
        QVERIFY(open(0));
        QVERIFY(Child<QLineEdit>(page, field.toLatin1())->text() != edited);
    }
}

void TestNetworkPages::tcpipPortsAndFlags()
{
    // No ONVIF port: hidden, not saved, free to equal another port; no DHCP offered,
    // its flag read into the hidden box and kept.
    QVERIFY(setCommon(0, kHasOnvif, QByteArray(1, '\0')));
    QVERIFY(setCommon(0, kHasDhcp, QByteArray(1, '\0')));
    QVERIFY(setCommon(0, kDhcp, QByteArray(1, '\1')));
    QVERIFY(setCommon(0, kOnvifPort, I32Bytes(80)));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetTCPIPConfig>(net, "TCP/IP");
    QVERIFY(page);
    QVERIFY(!Child<QLineEdit>(page, "lineEditOnvifPort")->isVisible());
    QVERIFY(!Child<QCheckBox>(page, "checkBoxEnableDHCP")->isVisible());
    QVERIFY(!Child<QLineEdit>(page, "lineEditIP")->isEnabled());
    QVERIFY(!Child<QLineEdit>(page, "lineEditGateway")->isEnabled());
    QVERIFY(Child<QLineEdit>(page, "lineEditPrimaryDNS")->isEnabled());
    auto* http = Child<QLineEdit>(page, "lineEditHttpPort");
    QTest::keyClick(http, Qt::Key_End);
    // A field may be empty or out of range while it is edited.
    QTest::keyClick(http, Qt::Key_Backspace);
    QTest::keyClick(http, Qt::Key_Backspace);
    QCOMPARE(http->text(), QString());
    QTest::keyClicks(http, "0");
    QCOMPARE(http->text(), QString("0"));
    http->setText("8080");
    const QByteArray before = common(0);
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("TCP/IP Save Config Success"));
    const QByteArray after = common(0);
    QCOMPARE(I32(after, kHttpPort), 8080);
    QCOMPARE(I32(after, kOnvifPort), 80);
    QCOMPARE(after[kDhcp], '\1');
    QCOMPARE(ConfigFlow::diff(after, before), (QList<int>{kHttpPort, kHttpPort + 1}));
}

// Typed by keys, a value stays as typed; at Apply one that is no address or port is
// refused with the field's message and nothing is sent, one in range is sent as typed.
void TestNetworkPages::tcpipTyped_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("toast");  // empty: saved
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("gateway 256.1.1.1") << "lineEditGateway" << "256.1.1.1" << "Gateway address error" << 0 << QByteArray();
    QTest::newRow("gateway of three octets") << "lineEditGateway" << "127.0.12" << "Gateway address error" << 0
                                             << QByteArray();
    QTest::newRow("dns 300.0.0.1") << "lineEditSecDNS" << "300.0.0.1" << "DNS address error" << 0 << QByteArray();
    QTest::newRow("tcp port empty") << "lineEditTCPPort" << "" << "TCP Port error" << 0 << QByteArray();
    QTest::newRow("tcp port 0") << "lineEditTCPPort" << "0" << "TCP Port error" << 0 << QByteArray();
    QTest::newRow("tcp port 65536") << "lineEditTCPPort" << "65536" << "TCP Port error" << 0 << QByteArray();
    QTest::newRow("http port 99999") << "lineEditHttpPort" << "99999" << "Http Port error" << 0 << QByteArray();
    QTest::newRow("onvif port 0") << "lineEditOnvifPort" << "0" << "Onvif Port error" << 0 << QByteArray();
    QTest::newRow("http port 65535") << "lineEditHttpPort" << "65535" << "" << int(kHttpPort) << I32Bytes(65535);
    QTest::newRow("http port 1") << "lineEditHttpPort" << "1" << "" << int(kHttpPort) << I32Bytes(1);
    QTest::newRow("gateway 127.0.12.254") << "lineEditGateway" << "127.0.12.254" << "" << int(kGateway)
                                          << QByteArray::fromHex("7f000cfe");
}

void TestNetworkPages::tcpipTyped()
{
    QFETCH(QString, field);
    QFETCH(QString, keys);
    QFETCH(QString, toast);
    QFETCH(int, offset);
    QFETCH(QByteArray, sent);
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetTCPIPConfig>(net, "TCP/IP");
    QVERIFY(page);
    auto* edit = Child<QLineEdit>(page, field.toLatin1());
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, keys);
    QString shown = edit->text();
    shown.remove(QLatin1Char(' '));
    QCOMPARE(shown, edit->inputMask().isEmpty() || keys.count(QLatin1Char('.')) == 3 ? keys : keys + ".");
    const QByteArray before = common(0);
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    ClearToast();
    click(net, "toolButtonApply");
    if (!toast.isEmpty()) {
        QCOMPARE(Toast(), toast);
        QCOMPARE(saves.count(), 0);
        QCOMPARE(common(0), before);
        ConfigFlow::picture(net, "network-tcpip-typed-" + Name(QTest::currentDataTag()));
        return;
    }
    QVERIFY(ConfigFlow::waitToast("TCP/IP Save Config Success"));
    const QByteArray after = common(0);
    QCOMPARE(after.mid(offset, sent.size()), sent);
    for (int changed : ConfigFlow::diff(after, before))
        QVERIFY2(changed >= offset && changed < offset + sent.size(), qPrintable(QString::number(changed)));
}

// However the operator comes to a save the device takes, the stored device follows the
// device to its new address and port and logs in there.
void TestNetworkPages::tcpipMoves_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<int>("host");
    QTest::newRow("apply") << "apply" << 1;
    QTest::newRow("apply, then ok") << "apply-ok" << 2;
    QTest::newRow("refused, then mended") << "refused" << 3;
    QTest::newRow("failed, then retried") << "failed" << 4;
    QTest::newRow("timed out, then retried") << "stalled" << 5;
    QTest::newRow("corrected before the answer") << "corrected" << 6;
}

void TestNetworkPages::tcpipMoves()
{
    QFETCH(QString, sequence);
    QFETCH(int, host);
    const long id = m_flow.deviceId(1);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    QString address = QStringLiteral("127.0.34.%1").arg(host);
    quint16 port = FreePort(address);
    QVERIFY(port > 0);
    bool lastTaken = true;
    qInfo("stored before: %s", qPrintable(Stored(m_flow.shell().path(), id).join(' ')));
    auto online = [&] {
        QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
        return item ? item->data(CModelManager::RoleOnline).toInt() : -1;
    };
    auto* ip = Child<QLineEdit>(page, "lineEditIP");
    auto* tcp = Child<QLineEdit>(page, "lineEditTCPPort");
    ip->setText(address);
    tcp->setText(QString::number(port));
    int loginsBefore = logins(1);
    ClearToast();
    if (sequence == "apply-ok") {
        // OK saves once more before the first save's answer is in.
        click(net, "toolButtonApply");
        click(net, "toolButtonOK");
        QCOMPARE(m_flow.host()->currentPage(), m_flow.host()->panel());
    } else if (sequence == "corrected") {
        // The first address mended and applied again before the first answer is in.
        const QString first = QStringLiteral("127.0.34.%1").arg(host + 100);
        const quint16 firstPort = FreePort(first);
        QVERIFY(firstPort > 0);
        ip->setText(first);
        tcp->setText(QString::number(firstPort));
        QSignalSpy saved(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
        click(net, "toolButtonApply");
        ip->setText(address);
        tcp->setText(QString::number(port));
        click(net, "toolButtonApply");
        QList<int> answers;
        QTRY_COMPARE_WITH_TIMEOUT((answers = SavedResults(saved, id, kNetCommon)).size(), 2, 60000);
        QCOMPARE(answers.at(0), int(KALVO_OK));
        // A device that moved before the second save came ends at the first address.
        lastTaken = answers.at(1) == KALVO_OK;
        qInfo("second save: %d", answers.at(1));
        if (!lastTaken) {
            address = first;
            port = firstPort;
        }
    } else {
        if (sequence == "refused") {
            tcp->setText("34568");
            click(net, "toolButtonApply");
            QCOMPARE(Toast(), QString("Port Conflict"));
            tcp->setText(QString::number(port));
        } else if (sequence == "failed" || sequence == "stalled") {
            const QString fault = sequence == "failed" ? "fail code=-11302" : "stall";
            QCOMPARE(m_flow.control(QStringLiteral("FAULT 1 save %1 cmd=%2").arg(fault).arg(kCmdNetCommon)).value(0),
                     QString("OK"));
            ToastLog toasts;
            click(net, "toolButtonApply");
            QVERIFY(QTest::qWaitFor([&] { return toasts.seen().contains("TCP/IP Save Config "); }, 60000));
            QVERIFY2(!toasts.seen().contains("Success"), qPrintable(toasts.seen()));
            qInfo("first save: %s", qPrintable(toasts.seen()));
            QCOMPARE(m_flow.control("FAULT 1 off").value(0), QString("OK"));
            // The device stayed where it was; the library may have logged in anew.
            QVERIFY(!m_flow.control("LIST").join('\n').contains(address));
            QTRY_COMPARE_WITH_TIMEOUT(online(), 1, 30000);
            loginsBefore = logins(1);
        }
        ClearToast();
        click(net, "toolButtonApply");
    }
    const QString moved = QStringLiteral("TCP/IP Save Config Success. The device is now at %1:%2").arg(address).arg(port);
    // The device moves; what devices.db holds then is where the program looks for it.
    QVERIFY(QTest::qWaitFor([&] { return m_flow.control("LIST").join('\n').contains(address + " " + QString::number(port)); }, 30000));
    const QStringList wanted{address, QString::number(port), "00:11:22:33:44:11"};
    QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id), wanted, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(logins(1) > loginsBefore && online() == 1, 30000);
    qInfo("stored after: %s", qPrintable(Stored(m_flow.shell().path(), id).join(' ')));
    if (lastTaken)
        QVERIFY2(ConfigFlow::waitToast(moved), qPrintable(Toast()));
    // Read anew, the page starts from the device's new place: an unchanged save moves nothing.
    net = open(1);
    QVERIFY(net);
    page = tab<CNetTCPIPConfig>(net, "TCP/IP");
    QVERIFY(page);
    QCOMPARE(Child<QLineEdit>(page, "lineEditIP")->text(), address);
    ConfigFlow::picture(net, "network-tcpip-moved-" + Name(QTest::currentDataTag()));
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("TCP/IP Save Config Success"));
}

// Two addresses applied before the device answers the first, slowly: each save sends its
// own address and its answer moves the stored device by that save's move, so the stored
// device ends where the device went and is logged in there.
void TestNetworkPages::tcpipMovesBeforeLateAnswers()
{
    const long id = m_flow.deviceId(1);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    const QString first = QStringLiteral("127.0.35.1");
    const QString second = QStringLiteral("127.0.35.2");
    const quint16 firstPort = FreePort(first);
    const quint16 secondPort = FreePort(second);
    QVERIFY(firstPort > 0 && secondPort > 0);
    qInfo("stored before: %s", qPrintable(Stored(m_flow.shell().path(), id).join(' ')));
    const int loginsBefore = logins(1);
    QCOMPARE(m_flow.control("SAVEDELAY 1 1500").value(0), QString("OK"));
    QSignalSpy saved(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    ToastLog toasts;
    auto* ip = Child<QLineEdit>(page, "lineEditIP");
    auto* tcp = Child<QLineEdit>(page, "lineEditTCPPort");
    ip->setText(first);
    tcp->setText(QString::number(firstPort));
    click(net, "toolButtonApply");
    ip->setText(second);
    tcp->setText(QString::number(secondPort));
    click(net, "toolButtonApply");
    QCOMPARE(SavedResults(saved, id, kNetCommon).size(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(SavedResults(saved, id, kNetCommon).size(), 2, 60000);
    for (int answer : SavedResults(saved, id, kNetCommon))
        qInfo("answer: %d", answer);
    const QString place = second + " " + QString::number(secondPort);
    QVERIFY(QTest::qWaitFor([&] { return m_flow.control("LIST").join('\n').contains(place); }, 30000));
    const QStringList wanted{second, QString::number(secondPort), "00:11:22:33:44:11"};
    QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id), wanted, 30000);
    QStandardItem* item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(logins(1) > loginsBefore && (item = CModelManager::instance()->findDeviceItem(0, int(id)))
                                 && item->data(CModelManager::RoleOnline).toInt() == 1,
                             30000);
    qInfo("stored after: %s", qPrintable(Stored(m_flow.shell().path(), id).join(' ')));
    QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config Success. The device is now at %1:%2")
                                .arg(second).arg(secondPort)),
             qPrintable(toasts.seen()));
}

void TestNetworkPages::tcpipTakenForRestart_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("host");
    QTest::newRow("restarted now") << "Yes" << 1;
    QTest::newRow("restart left for later") << "No" << 2;
}

// A new address the device takes at its next restart: restarted now, the stored device
// follows it there; left for later, the stored device stays where the device still is
// and the operator is told where the device goes at its restart.
void TestNetworkPages::tcpipTakenForRestart()
{
    QFETCH(QString, answer);
    QFETCH(int, host);
    const long id = m_flow.deviceId(1);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    const QStringList before = Stored(m_flow.shell().path(), id);
    qInfo("stored before: %s", qPrintable(before.join(' ')));
    const QString address = QStringLiteral("127.0.36.%1").arg(host);
    const quint16 port = FreePort(address);
    QVERIFY(port > 0);
    const int loginsBefore = logins(1);
    QCOMPARE(m_flow.control("REBOOTNEEDED 1 on").value(0), QString("OK"));
    Child<QLineEdit>(page, "lineEditIP")->setText(address);
    Child<QLineEdit>(page, "lineEditTCPPort")->setText(QString::number(port));
    // Shared, not a reference: a box that comes only after this case has ended must
    // not write into its ended frame.
    const auto asked = std::make_shared<bool>(false);
    AnswerBox(answer, [asked, answer](CMessageBox* box) {
        *asked = true;
        if (answer == "Yes")
            ConfigFlow::picture(box, "network-tcpip-restart-question");
    });
    ClearToast();
    // The restart's own answer and the page's read after the device is back can follow
    // the toast at once.
    ToastLog toasts;
    click(net, "toolButtonApply");
    QTRY_VERIFY_WITH_TIMEOUT(*asked, 30000);
    const QString taken = QStringLiteral("TCP/IP Save Config Success,Take effect affter reboot device. ");
    const QString told = answer == "Yes" ? QStringLiteral("The device is now at %1:%2").arg(address).arg(port)
                                         : QStringLiteral("After its restart the device is at %1:%2").arg(address).arg(port);
    QVERIFY2(toasts.waitFor(taken + told), qPrintable(toasts.seen()));
    auto online = [&] {
        QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
        return item && item->data(CModelManager::RoleOnline).toInt() == 1;
    };
    if (answer == "Yes") {
        QVERIFY(QTest::qWaitFor([&] { return m_flow.control("LIST").join('\n').contains(address + " " + QString::number(port)); }, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id),
                                  (QStringList{address, QString::number(port), "00:11:22:33:44:11"}), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(logins(1) > loginsBefore && online(), 30000);
    } else {
        // Nothing moved: the device is still served where it was, and stored there.
        QCOMPARE(Stored(m_flow.shell().path(), id).mid(0, 2), before.mid(0, 2));
        QVERIFY(!m_flow.control("LIST").join('\n').contains(address));
        QVERIFY(online());
        ConfigFlow::picture(net, "network-tcpip-restart-later");
    }
    qInfo("stored after: %s", qPrintable(Stored(m_flow.shell().path(), id).join(' ')));
    qInfo("toasts: %s", qPrintable(toasts.seen()));
}

void TestNetworkPages::tcpipHeldSaveIsTold_data()
{
    QTest::addColumn<bool>("rebound");
    QTest::newRow("another device shown when it goes") << true;
    QTest::newRow("moved device never back") << false;
}

// A save held behind an earlier one of its device goes to that device, whichever the
// page shows by then, or ends with a word: when the device the earlier save moved does
// not log in at its new place in time.
void TestNetworkPages::tcpipHeldSaveIsTold()
{
    QFETCH(bool, rebound);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    const CSaveQueue::Timings timings = CSaveQueue::instance()->timings();
    CSaveQueue::Timings shorter = timings;
    shorter.waitMs = 1500;
    CSaveQueue::instance()->setTimings(shorter);
    const auto restore = qScopeGuard([&] {
        CSaveQueue::instance()->setTimings(timings);
        m_flow.control("SILENT 1 off");
        m_flow.bind(0, -1);
    });
    QSignalSpy saved(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    const long camera = m_flow.deviceId(1);
    ToastLog toasts;
    auto* dns = Child<QLineEdit>(page, "lineEditSecDNS");
    if (rebound) {
        QCOMPARE(m_flow.control("SAVEDELAY 1 1500").value(0), QString("OK"));
        const QByteArray recorder = common(0);
        dns->setText("8.8.4.4");
        click(net, "toolButtonApply");
        dns->setText("8.8.8.8");
        click(net, "toolButtonApply");
        QVERIFY(m_flow.bind(0, -1));
        QTRY_COMPARE_WITH_TIMEOUT(SavedResults(saved, camera, kNetCommon).size(), 2, 30000);
        QVERIFY(SavedResults(saved, m_flow.deviceId(0), kNetCommon).isEmpty());
        QCOMPARE(common(1).mid(kSecondaryDns, 4), QByteArray::fromHex("08080808"));
        QCOMPARE(common(0), recorder);
        return;
    }
    const QString address = QStringLiteral("127.0.37.1");
    const quint16 port = FreePort(address);
    QVERIFY(port > 0);
    Child<QLineEdit>(page, "lineEditIP")->setText(address);
    Child<QLineEdit>(page, "lineEditTCPPort")->setText(QString::number(port));
    click(net, "toolButtonApply");
    QTRY_COMPARE_WITH_TIMEOUT(SavedResults(saved, camera, kNetCommon).size(), 1, 30000);
    // It moves a moment after its answer and then answers no login there.
    QCOMPARE(m_flow.control("SILENT 1 on").value(0), QString("OK"));
    dns->setText("8.8.4.4");
    click(net, "toolButtonApply");
    const QString told =
        QStringLiteral("TCP/IP Save Config not sent: %1 has not logged in at its new address").arg(name(1));
    QVERIFY2(toasts.waitFor(told), qPrintable(toasts.seen()));
    QCOMPARE(SavedResults(saved, camera, kNetCommon).size(), 1);
    m_flow.control("SILENT 1 off");
    QStandardItem* item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = CModelManager::instance()->findDeviceItem(0, int(m_flow.deviceId(1))))
                                 && item->data(CModelManager::RoleOnline).toInt() == 1,
                             60000);
}

// Yes to the restart, but the device never goes down for it: the stored device stays
// where the device is and the operator is told where it goes at its restart.
void TestNetworkPages::tcpipRestartNeverBegins()
{
    const long id = m_flow.deviceId(1);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    const auto restore = qScopeGuard([&] { m_flow.control("SILENT 1 off"); });
    const QStringList before = Stored(m_flow.shell().path(), id);
    const QString address = QStringLiteral("127.0.38.1");
    const quint16 port = FreePort(address);
    QVERIFY(port > 0);
    QCOMPARE(m_flow.control("REBOOTNEEDED 1 on").value(0), QString("OK"));
    Child<QLineEdit>(page, "lineEditIP")->setText(address);
    Child<QLineEdit>(page, "lineEditTCPPort")->setText(QString::number(port));
    // The restart asked for reaches a device that answers nothing any more.
    AnswerBox("Yes", [&](CMessageBox*) { m_flow.control("SILENT 1 on"); });
    ToastLog toasts;
    click(net, "toolButtonApply");
    // The restart asked for fails; the device, gone offline meanwhile, comes back where
    // it was, and so does the stored device.
    QVERIFY2(toasts.waitFor(QStringLiteral("Reboot error,Unknow Error")), qPrintable(toasts.seen()));
    QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config Success,Take effect affter reboot device. "
                                           "After its restart the device is at %1:%2").arg(address).arg(port)),
             qPrintable(toasts.seen()));
    m_flow.control("SILENT 1 off");
    QCOMPARE(Stored(m_flow.shell().path(), id).mid(0, 2), before.mid(0, 2));
    QStandardItem* item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = CModelManager::instance()->findDeviceItem(0, int(id)))
                                 && item->data(CModelManager::RoleOnline).toInt() == 1,
                             60000);
    QCOMPARE(Stored(m_flow.shell().path(), id).mid(0, 2), before.mid(0, 2));
    CSaveQueue::instance()->forgetMoves();
}

void TestNetworkPages::tcpipSavesInTurn_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::addColumn<int>("host");
    QTest::newRow("held save and a link loss") << "link lost" << 0;
    QTest::newRow("held save and a restart answered Yes") << "restart" << 1;
    QTest::newRow("a save never answered") << "never answered" << 0;
    QTest::newRow("restart answered No, then restarted") << "later restart" << 2;
    QTest::newRow("restart answered No, then restarted where another device is") << "other device" << 0;
    // The device takes the move after the library has stopped waiting for its answer.
    QTest::newRow("a move answered later than the library waits") << "late move" << 4;
}

// A device's saves go in turn, each to its own end: a save held behind an unanswered one
// reaches the device once it is back, goes after a restart only once the device has come
// back from it, and one never answered ends with a word at its deadline; a move the
// device takes at a later restart is followed there, but only to the same device.
void TestNetworkPages::tcpipSavesInTurn()
{
    QFETCH(QString, sequence);
    QFETCH(int, host);
    const long id = m_flow.deviceId(1);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    const CSaveQueue::Timings timings = CSaveQueue::instance()->timings();
    const QStringList before = Stored(m_flow.shell().path(), id);
    const auto restore = qScopeGuard([&] {
        CSaveQueue::instance()->setTimings(timings);
        CSaveQueue::instance()->forgetMoves();
        CMessageBox::setAnswerHook({});
        m_flow.control("SILENT 1 off");
        m_flow.control("FREEZE 1 off");
        m_flow.control("REFUSE 1 off");
    });
    auto online = [&] {
        QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
        return item && item->data(CModelManager::RoleOnline).toInt() == 1;
    };
    auto* ip = Child<QLineEdit>(page, "lineEditIP");
    auto* tcp = Child<QLineEdit>(page, "lineEditTCPPort");
    auto* dns = Child<QLineEdit>(page, "lineEditSecDNS");
    auto dnsOf = [&](const QByteArray& record) { return record.mid(kSecondaryDns, 4).toHex(); };
    ToastLog toasts;
    if (sequence == "link lost") {
        QCOMPARE(m_flow.control("SAVEDELAY 1 1500").value(0), QString("OK"));
        dns->setText("8.8.4.4");
        click(net, "toolButtonApply");
        dns->setText("8.8.8.8");
        click(net, "toolButtonApply");
        // Its cable out for 15 s: the links drop, and it answers no login meanwhile.
        QElapsedTimer silent;
        silent.start();
        QCOMPARE(m_flow.control("FREEZE 1 on").value(0), QString("OK"));
        QCOMPARE(m_flow.control("DROP 1").value(0), QString("OK"));
        QTRY_VERIFY_WITH_TIMEOUT(!online(), 30000);
        QTest::qWait(int(std::max<qint64>(0, 15000 - silent.elapsed())));
        m_flow.control("FREEZE 1 off");
        QTRY_VERIFY_WITH_TIMEOUT(online(), 60000);
        // Opened again and applied: it reaches the device in time.
        net = open(1);
        QVERIFY(net);
        page = tab<CNetTCPIPConfig>(net, "TCP/IP");
        QVERIFY(page);
        Child<QLineEdit>(page, "lineEditSecDNS")->setText("9.9.9.9");
        click(net, "toolButtonApply");
        QTRY_COMPARE_WITH_TIMEOUT(dnsOf(common(1)), QByteArray("09090909"), 20000);
        qInfo("toasts: %s", qPrintable(toasts.seen()));
        return;
    }
    if (sequence == "never answered") {
        QCOMPARE(m_flow.control("SAVEDELAY 1 600000").value(0), QString("OK"));
        dns->setText("8.8.4.4");
        click(net, "toolButtonApply");
        dns->setText("8.8.8.8");
        click(net, "toolButtonApply");
        const QString told = QStringLiteral("TCP/IP Save Config timed out: %1 did not answer").arg(name(1));
        QVERIFY2(toasts.waitFor(told), qPrintable(toasts.seen()));
        // The next save went: the device took it, though it answers neither.
        QTRY_COMPARE_WITH_TIMEOUT(dnsOf(common(1)), QByteArray("08080808"), 20000);
        QVERIFY2(QTest::qWaitFor([&] { return toasts.seen().count(told) == 2; }, 20000), qPrintable(toasts.seen()));
        if (Toast() == told)
            ToastPicture("network-tcpip-timed-out-toast");
        m_flow.control("SAVEDELAY 1 0");
        return;
    }
    // A new place the device takes at a restart.
    QString address = QStringLiteral("127.0.39.%1").arg(host);
    quint16 port = FreePort(address);
    if (sequence == "late move") {
        QVERIFY(port > 0);
        QCOMPARE(m_flow.control("SAVEDELAY 1 6000").value(0), QString("OK"));
        ip->setText(address);
        tcp->setText(QString::number(port));
        click(net, "toolButtonApply");
        QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config timed out: %1 did not answer").arg(name(1))),
                 qPrintable(toasts.seen()));
        // Found where it went: devices.db follows, and the word says what happened.
        QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id),
                                  (QStringList{address, QString::number(port), "00:11:22:33:44:11"}), 60000);
        QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config no answer in time; %1 took the change and is now "
                                               "at %2:%3").arg(name(1), address).arg(port)),
                 qPrintable(toasts.seen()));
        QTRY_VERIFY_WITH_TIMEOUT(online(), 30000);
        m_flow.control("SAVEDELAY 1 0");
        return;
    }
    if (sequence == "other device") {
        // Where the recorder is.
        const QStringList recorder = Stored(m_flow.shell().path(), m_flow.deviceId(0));
        address = recorder.value(0);
        port = quint16(recorder.value(1).toInt());
    }
    QVERIFY(port > 0);
    QCOMPARE(m_flow.control("REBOOTNEEDED 1 on").value(0), QString("OK"));
    const int loginsBefore = logins(1);
    ip->setText(address);
    tcp->setText(QString::number(port));
    const QString taken = QStringLiteral("TCP/IP Save Config Success,Take effect affter reboot device. ");
    const QString there = QStringLiteral("The device is now at %1:%2").arg(address).arg(port);
    if (sequence == "restart") {
        // A second move waits behind the first; each is taken at a restart asked for now.
        QCOMPARE(m_flow.control("SAVEDELAY 1 1500").value(0), QString("OK"));
        int asked = 0;
        CMessageBox::setAnswerHook([&](const QString&, const QString&, const QStringList&) {
            ++asked;
            return 0;
        });
        click(net, "toolButtonApply");
        const QString second = QStringLiteral("127.0.39.3");
        const quint16 secondPort = FreePort(second);
        QVERIFY(secondPort > 0);
        ip->setText(second);
        tcp->setText(QString::number(secondPort));
        click(net, "toolButtonApply");
        const QString place = second + " " + QString::number(secondPort);
        QVERIFY(QTest::qWaitFor([&] { return m_flow.control("LIST").join('\n').contains(place); }, 60000));
        const QStringList wanted{second, QString::number(secondPort), "00:11:22:33:44:11"};
        QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id), wanted, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(online(), 30000);
        // The first went at the restart; the device came back from it taking saves at once.
        QCOMPARE(asked, 1);
        QVERIFY2(toasts.waitFor(taken + there), qPrintable(toasts.seen()));
        QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config Success. The device is now at %1:%2")
                                    .arg(second).arg(secondPort)),
                 qPrintable(toasts.seen()));
        m_flow.control("SAVEDELAY 1 0");
        return;
    }
    AnswerBox("No");
    click(net, "toolButtonApply");
    QVERIFY2(toasts.waitFor(taken + QStringLiteral("After its restart the device is at %1:%2").arg(address).arg(port)),
             qPrintable(toasts.seen()));
    QVERIFY(online());
    // Restarted by its own panel, not by this program.
    QCOMPARE(m_flow.control("RESTART 1").value(0), QString("OK"));
    if (sequence == "later restart") {
        QVERIFY2(toasts.waitFor(taken + there, 60000), qPrintable(toasts.seen()));
        if (Toast() == taken + there)
            ToastPicture("network-tcpip-followed-at-restart-toast");
        QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id),
                                  (QStringList{address, QString::number(port), "00:11:22:33:44:11"}), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(logins(1) > loginsBefore && online(), 30000);
        QVERIFY(m_flow.control("LIST").join('\n').contains(address + " " + QString::number(port)));
    } else {
        QVERIFY2(toasts.waitFor(QStringLiteral("%1 not followed to %2:%3: another device answers there")
                                    .arg(name(1), address).arg(port),
                                60000),
                 qPrintable(toasts.seen()));
        QCOMPARE(Stored(m_flow.shell().path(), id).mid(0, 2), before.mid(0, 2));
        // Back where it was, once it answers again.
        QCOMPARE(m_flow.control("REBOOTNEEDED 1 off").value(0), QString("OK"));
        m_flow.control("REFUSE 1 off");
        QTRY_VERIFY_WITH_TIMEOUT(online(), 60000);
        QCOMPARE(Stored(m_flow.shell().path(), id).mid(0, 2), before.mid(0, 2));
    }
    qInfo("toasts: %s", qPrintable(toasts.seen()));
}

// Two devices move while the other's save waits: each ends where devices.db says, both
// log in there, and no save of one reaches the other.
void TestNetworkPages::tcpipTwoDevicesMoveInTurn()
{
    struct Moving {
        int device;
        QString address;
        quint16 port;
        QByteArray dns;
    };
    QList<Moving> moving{{0, QStringLiteral("127.0.40.1"), 0, "0a000001"}, {1, QStringLiteral("127.0.40.2"), 0, "0a000002"}};
    for (Moving& m : moving) {
        m.port = FreePort(m.address);
        QVERIFY(m.port > 0);
        QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY %1 1500").arg(m.device)).value(0), QString("OK"));
    }
    QSignalSpy saved(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved);
    for (const Moving& m : moving) {
        CNetworkConfig* net = open(m.device);
        QVERIFY(net);
        auto* page = tab<CNetTCPIPConfig>(net, "TCP/IP");
        QVERIFY(page);
        Child<QLineEdit>(page, "lineEditIP")->setText(m.address);
        Child<QLineEdit>(page, "lineEditTCPPort")->setText(QString::number(m.port));
        click(net, "toolButtonApply");
        // Held behind the move.
        Child<QLineEdit>(page, "lineEditSecDNS")
            ->setText(QStringLiteral("10.0.0.%1").arg(m.device + 1));
        click(net, "toolButtonApply");
    }
    for (const Moving& m : moving) {
        const long id = m_flow.deviceId(m.device);
        const QString place = m.address + " " + QString::number(m.port);
        QVERIFY(QTest::qWaitFor([&] { return m_flow.control("LIST").join('\n').contains(place); }, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id).mid(0, 2),
                                  (QStringList{m.address, QString::number(m.port)}), 30000);
        QStandardItem* item = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((item = CModelManager::instance()->findDeviceItem(0, int(id)))
                                     && item->data(CModelManager::RoleOnline).toInt() == 1,
                                 30000);
        QTRY_COMPARE_WITH_TIMEOUT(common(m.device).mid(kSecondaryDns, 4).toHex(), m.dns, 30000);
        // Its own place in its record, not the other's.
        QByteArray octets;
        for (const QString& part : m.address.split('.'))
            octets.append(char(part.toInt()));
        QCOMPARE(common(m.device).mid(kIp, 4), octets);
    }
    for (const Moving& m : moving) {
        QList<int> answers;
        QTRY_COMPARE_WITH_TIMEOUT((answers = SavedResults(saved, m_flow.deviceId(m.device), kNetCommon)).size(), 2,
                                  30000);
        QCOMPARE(answers, (QList<int>{KALVO_OK, KALVO_OK}));
    }
    for (const Moving& m : moving)
        m_flow.control(QStringLiteral("SAVEDELAY %1 0").arg(m.device));
}

void TestNetworkPages::tcpipMoveFollowedAcrossItsRestart_data()
{
    QTest::addColumn<QString>("sequence");
    QTest::newRow("applied again while the restart asked for runs") << "apply during restart";
    QTest::newRow("while another device's request stalls in the library") << "library busy";
}

// A move the device takes is followed however its save's end is told: when the operator
// applies again while the device restarts into its new place, and while another device's
// request waits in the library (a LAN search of a recorder may take 30 s there), which
// holds only that device's own requests.
void TestNetworkPages::tcpipMoveFollowedAcrossItsRestart()
{
    QFETCH(QString, sequence);
    const long id = m_flow.deviceId(1);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    const QString address = QStringLiteral("127.0.39.%1").arg(sequence == "library busy" ? 9 : 8);
    const quint16 port = FreePort(address);
    QVERIFY(port > 0);
    const QString place = address + " " + QString::number(port);
    const auto restore = qScopeGuard([&] {
        CSaveQueue::instance()->forgetMoves();
        m_flow.control("FAULT 0 off");
        m_flow.control("REBOOTNEEDED 1 off");
        // Not followed: the stored device is put where the camera is, for the cases after.
        const QStringList stored = Stored(m_flow.shell().path(), id);
        if (m_flow.control("LIST").join('\n').contains(place) && stored.value(0) != address)
            devicemove::Follow(int32_t(id), {stored.value(0), stored.value(1).toInt()}, {address, port});
    });
    Child<QLineEdit>(page, "lineEditIP")->setText(address);
    Child<QLineEdit>(page, "lineEditTCPPort")->setText(QString::number(port));
    ToastLog toasts;
    QElapsedTimer since;
    since.start();
    if (sequence == "apply during restart") {
        QCOMPARE(m_flow.control("REBOOTNEEDED 1 on").value(0), QString("OK"));
        AnswerBox("Yes");
        QSignalSpy status(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceDisconnectStatus);
        click(net, "toolButtonApply");
        // Down for the restart: the operator applies again.
        QVERIFY(QTest::qWaitFor([&] { return SeenDown(status, id); }, 30000));
        click(net, "toolButtonApply");
    } else {
        // The recorder's search for its LAN's cameras, as the remote channel dialog asks
        // for it, never answered: the library waits for it with the recorder's requests.
        QCOMPARE(m_flow.control("FAULT 0 search stall").value(0), QString("OK"));
        std::shared_ptr<char[]> list(new char[size_t(kProtocolDeviceListSize)]());
        QCOMPARE(CGlobalLogic::instance()->getDeviceConfig(int32_t(m_flow.deviceId(0)), -1, ConfigType::kRemoteDeviceList,
                                                          list, kProtocolDeviceListSize, int32_t(kCmdSearchAll)),
                 1);
        click(net, "toolButtonApply");
    }
    QVERIFY2(QTest::qWaitFor([&] { return m_flow.control("LIST").join('\n').contains(place); }, 60000),
             qPrintable(toasts.seen()));
    qInfo("device at %s after %lld ms", qPrintable(place), since.elapsed());
    QVERIFY2(QTest::qWaitFor([&] { return Stored(m_flow.shell().path(), id).mid(0, 2)
                                          == QStringList{address, QString::number(port)}; },
                             45000),
             qPrintable(Stored(m_flow.shell().path(), id).join(' ') + " / toasts: " + toasts.seen()));
    // Logged in there, as the cases after find it.
    QStandardItem* item = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((item = CModelManager::instance()->findDeviceItem(0, int(id)))
                                 && item->data(CModelManager::RoleOnline).toInt() == 1,
                             30000);
    qInfo("toasts: %s", qPrintable(toasts.seen()));
}

void TestNetworkPages::tcpipLateAnswerKeepsTheMove_data()
{
    QTest::addColumn<QString>("late");  // what the answer after the deadline says
    QTest::addColumn<int>("delay");     // the device answers so many ms late
    QTest::addColumn<int>("host");
    // Answered after the queue's deadline: taken for the next restart.
    QTest::newRow("taken for a restart, answered late") << "restart" << 3000 << 1;
    // Later than the library waits: the library's own time-out comes late.
    QTest::newRow("the library's time-out, late") << "timeout" << kSaveWaitMs + 1000 << 2;
    // The save before it refused in time: the page gives that save's address as this
    // one's start, where the device never went.
    QTest::newRow("after a refused save, a success answered late") << "success" << 3000 << 3;
}

// A move whose answer comes after the queue's deadline is followed from where the device
// was: at once when it says the device took it, and at the device's next restart when
// taken for that restart or not known to be taken at all.
void TestNetworkPages::tcpipLateAnswerKeepsTheMove()
{
    QFETCH(QString, late);
    QFETCH(int, delay);
    QFETCH(int, host);
    const long id = m_flow.deviceId(1);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    QueueTimings timings;
    const QString address = QStringLiteral("127.0.42.%1").arg(host);
    const quint16 port = FreePort(address);
    QVERIFY(port > 0);
    const auto restore = qScopeGuard([&] {
        CSaveQueue::instance()->forgetMoves();
        m_flow.control("FAULT 1 off");
        // Not followed: the stored device is put where the camera is, for the cases after.
        const QStringList stored = Stored(m_flow.shell().path(), id);
        if (m_flow.control("LIST").join('\n').contains(address + " " + QString::number(port)) && stored.value(0) != address)
            devicemove::Follow(int32_t(id), {stored.value(0), stored.value(1).toInt()}, {address, port});
    });
    const int loginsBefore = logins(1);
    auto* ip = Child<QLineEdit>(page, "lineEditIP");
    auto* tcp = Child<QLineEdit>(page, "lineEditTCPPort");
    ToastLog toasts;
    if (late == "success") {
        const QString first = QStringLiteral("127.0.42.%1").arg(host + 100);
        const quint16 firstPort = FreePort(first);
        QVERIFY(firstPort > 0);
        QCOMPARE(m_flow.control(QStringLiteral("FAULT 1 save fail code=-11302 cmd=%1").arg(kCmdNetCommon)).value(0),
                 QString("OK"));
        ip->setText(first);
        tcp->setText(QString::number(firstPort));
        click(net, "toolButtonApply");
        QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config User Not Exist")), qPrintable(toasts.seen()));
        QCOMPARE(m_flow.control("FAULT 1 off").value(0), QString("OK"));
    } else {
        QCOMPARE(m_flow.control("REBOOTNEEDED 1 on").value(0), QString("OK"));
    }
    // The queue stops waiting a second after the save went, long before any answer.
    timings.answerWithin(id, kNetCommon, 1000);
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 1 %1").arg(delay)).value(0), QString("OK"));
    // No: the operator restarts it later. Shared: a box after the case must not write
    // into its ended frame.
    const auto asked = std::make_shared<int>(0);
    const bool restartAnswer = late == "restart";
    if (restartAnswer)
        AnswerBox("No", [asked](CMessageBox* box) {
            ++*asked;
            ConfigFlow::picture(box, "network-tcpip-late-restart-question");
        });
    ip->setText(address);
    tcp->setText(QString::number(port));
    click(net, "toolButtonApply");
    QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config timed out: %1 did not answer").arg(name(1))),
             qPrintable(toasts.seen()));
    if (late == "success") {
        // Followed from where the device was, not from the refused save's address: by the
        // answer, or, where the device's move cut its link before the answer was read, by
        // the look for it at its new place.
        const QString answered = QStringLiteral("TCP/IP Save Config Success. The device is now at %1:%2").arg(address).arg(port);
        const QString found = QStringLiteral("TCP/IP Save Config no answer in time; %1 took the change and is now at %2:%3")
                                  .arg(name(1), address).arg(port);
        QVERIFY2(QTest::qWaitFor([&] { return toasts.seen().split(" | ").contains(answered)
                                              || toasts.seen().split(" | ").contains(found); }, 60000),
                 qPrintable(toasts.seen()));
        QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id),
                                  (QStringList{address, QString::number(port), "00:11:22:33:44:11"}), 30000);
        QVERIFY(m_flow.control("LIST").join('\n').contains(address + " " + QString::number(port)));
        QTRY_VERIFY_WITH_TIMEOUT(logins(1) > loginsBefore && [&] {
            QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
            return item && item->data(CModelManager::RoleOnline).toInt() == 1;
        }(), 60000);
        qInfo("toasts: %s", qPrintable(toasts.seen()));
        return;
    }
    const QString said = restartAnswer ? QStringLiteral("Success,Take effect affter reboot device") : QStringLiteral("Timeout");
    QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config answered late: %1").arg(said)), qPrintable(toasts.seen()));
    if (restartAnswer) {
        // Asked as an answer in time is, and told where the device goes.
        QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config Success,Take effect affter reboot device. After its "
                                               "restart the device is at %1:%2").arg(address).arg(port)),
                 qPrintable(toasts.seen()));
        QCOMPARE(*asked, 1);
    }
    // Still where it was, until its restart.
    QVERIFY(!m_flow.control("LIST").join('\n').contains(address));
    QCOMPARE(m_flow.control("RESTART 1").value(0), QString("OK"));
    QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id),
                              (QStringList{address, QString::number(port), "00:11:22:33:44:11"}), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(logins(1) > loginsBefore && [&] {
        QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
        return item && item->data(CModelManager::RoleOnline).toInt() == 1;
    }(), 60000);
    const QString followed =
        restartAnswer ? QStringLiteral("TCP/IP Save Config Success,Take effect affter reboot device. The device is now "
                                       "at %1:%2").arg(address).arg(port)
                      : QStringLiteral("TCP/IP Save Config no answer in time; %1 took the change and is now at %2:%3")
                            .arg(name(1), address).arg(port);
    QVERIFY2(toasts.waitFor(followed), qPrintable(toasts.seen()));
    qInfo("toasts: %s", qPrintable(toasts.seen()));
    ToastPicture("network-tcpip-late-" + Name(QTest::currentDataTag()), followed);
}

void TestNetworkPages::tcpipAtTheLibrarysLimit_data()
{
    QTest::addColumn<int>("applies");
    QTest::newRow("two Applies a tenth of a second apart") << 2;
    QTest::newRow("one Apply") << 1;
}

// A device that answers its saves as late as the library waits for them, readdressed as
// an operator does it: whether each answer came in time or not, devices.db ends where
// the device is and it is logged in there, each save's end is told, and the page can be
// used again.
void TestNetworkPages::tcpipAtTheLibrarysLimit()
{
    QFETCH(int, applies);
    const long id = m_flow.deviceId(1);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    const auto restore = qScopeGuard([&] { CSaveQueue::instance()->forgetMoves(); });
    const QString address = Stored(m_flow.shell().path(), id).value(0);
    QVERIFY(!address.isEmpty());
    QList<quint16> ports;
    while (ports.size() < applies) {
        const quint16 port = FreePort(address);
        QVERIFY(port > 0);
        if (!ports.contains(port))
            ports << port;
    }
    QCOMPARE(m_flow.control(QStringLiteral("SAVEDELAY 1 %1").arg(kSaveWaitMs)).value(0), QString("OK"));
    ToastLog toasts;
    auto* tcp = Child<QLineEdit>(page, "lineEditTCPPort");
    for (int i = 0; i < applies; ++i) {
        if (i > 0)
            QTest::qWait(100);  // the operator's second Apply
        tcp->setText(QString::number(ports[i]));
        click(net, "toolButtonApply");
    }
    // Wherever the device went of the places asked for, devices.db follows it there and
    // the device is logged in there.
    const auto devicePort = [&] {
        for (const QString& line : m_flow.control("LIST"))
            if (line.startsWith(QStringLiteral("DEVICE 1 ")))
                return quint16(line.section(' ', 4, 4).toInt());
        return quint16(0);
    };
    // Settled: the device is at the place its record holds, which it takes a moment after
    // it answered.
    quint16 port = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     port = devicePort();
                     QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
                     return ports.contains(port) && I32(common(1), kTcpPort) == port && CSaveQueue::instance()->idle(id)
                            && Stored(m_flow.shell().path(), id).mid(0, 2) == QStringList{address, QString::number(port)}
                            && item && item->data(CModelManager::RoleOnline).toInt() == 1;
                 },
                 90000),
             qPrintable(QStringLiteral("device at %1, stored at %2 / ").arg(port).arg(Stored(m_flow.shell().path(), id).join(' '))
                        + toasts.seen()));
    // Each save's end was told, the last one where the device went.
    const QString place = QStringLiteral("%1:%2").arg(address).arg(port);
    QVERIFY2(QTest::qWaitFor([&] {
        return toasts.seen().count(QStringLiteral("TCP/IP Save Config")) >= applies && toasts.seen().contains(place);
    }, 30000), qPrintable(toasts.seen()));
    // Back, the device is bound again: its panel, then its page, can be used.
    CDeviceConfigPanel* panel = m_flow.host()->panel();
    QVERIFY2(QTest::qWaitFor([&] { return m_flow.host()->currentDevice() == id && panel->isEnabled()
                                          && panel->group(3)->isEnabled(); }, 30000),
             qPrintable(toasts.seen()));
    m_flow.host()->onFunctionSelected(ConfigFunctionId::Network);
    page = tab<CNetTCPIPConfig>(net, "TCP/IP");
    QVERIFY2(page, qPrintable(toasts.seen()));
    QCOMPARE(Child<QLineEdit>(page, "lineEditTCPPort")->text(), QString::number(port));
    QVERIFY(CommandButton(net, "toolButtonApply")->isEnabled());
    QStringList asked;
    for (quint16 p : ports)
        asked << QString::number(p);
    qInfo("asked for %s, at %d; toasts: %s", qPrintable(asked.join(' ')), port, qPrintable(toasts.seen()));
}

void TestNetworkPages::movedCameraPlaysOn_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("host");
    QTest::newRow("TCP/IP Apply") << "apply" << 77;
    QTest::newRow("taken at a later restart") << "restart" << 78;
    QTest::newRow("readdressed from the search") << "search" << 79;
    // Stored under a name or a NAT address, or with another MAC: only the MAC follows.
    QTest::newRow("only its MAC followed") << "mac" << 0;
}

// A camera playing in a pane, moved by a TCP/IP Apply, by one it took at a restart the
// operator left for later, or readdressed from the search: the pane plays it again at
// the new place once it is logged in there, with its stream, title and colour.
void TestNetworkPages::movedCameraPlaysOn()
{
    QFETCH(QString, how);
    QFETCH(int, host);
    const bool bySearch = how == "search";
    const bool macOnly = how == "mac";
    const long id = m_flow.deviceId(1);
    CGlobalLogic* logic = m_flow.shell().logic();
    auto online = [&] {
        QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
        return item ? item->data(CModelManager::RoleOnline).toInt() : -1;
    };
    QTRY_COMPARE_WITH_TIMEOUT(online(), 1, 30000);
    Kalvo_LanDeviceInfo camera{};
    if (bySearch) {
        // As found by the search page; a device is known there by its MAC, which the
        // stored one has when it was added from the search.
        const QStringList stored = Stored(m_flow.shell().path(), id);
        for (const Kalvo_LanDeviceInfo& answer : CGlobalLogic::findLanDevices(3000))
            if (QString::fromLatin1(answer.IP) == stored.value(0) && QString::number(answer.TcpPort) == stored.value(1))
                camera = answer;
        QVERIFY2(camera.TcpPort > 0, qPrintable(stored.join(' ')));
        if (stored.value(2) != QString::fromLatin1(camera.Mac)) {
            Kalvo_DeviceInfo info;
            QVERIFY(logic->getDeviceInfo(int32_t(id), &info) >= 1);
            std::memcpy(info.MAC, camera.Mac, sizeof info.MAC);
            QVERIFY(logic->editDevice(int32_t(id), &info) >= 0);
            std::fill(std::begin(info.Password), std::end(info.Password), '\0');
        }
    }
    CRealPlayWidget live(nullptr, 0);
    live.resize(800, 600);
    live.show();
    QVERIFY(QTest::qWaitForWindowExposed(&live));
    CVideoWnd* grid = live.displayArea()->grid();
    const int window = 1;
    auto cleanup = qScopeGuard([&] { logic->stopPreviewByWnd(window); });
    grid->SetActiveWnd(grid->wndHandle(window), true);
    live.onRealPlay(id, 0, 0, 1);
    QVERIFY(livepanes::ShowsVideo(grid, window, 15000));
    auto stream = [&] {
        for (const PlayWndRecord& r : CGlobalData::instance()->playingList())
            if (r.WndNo == window && r.DeviceID == id)
                return r.Stream;
        return -1;
    };
    auto colour = [&] {
        int32_t v[4] = {-1, -1, -1, -1};
        logic->getColorInfo(window, v);
        return QList<int>{v[0], v[1], v[2], v[3]};
    };
    const QList<int> adjusted{68, 60, 72, 64};
    const int32_t values[4] = {68, 60, 72, 64};
    logic->setColorInfo(window, values);
    QTRY_COMPARE(colour(), adjusted);
    const QString title = livepanes::Pane(grid, window)->infoLabel()->toolTip();
    QVERIFY(!title.isEmpty());
    QCOMPARE(stream(), 0);

    const QStringList was = Stored(m_flow.shell().path(), id);
    const QString address = macOnly ? was.value(0) : QStringLiteral("127.0.34.%1").arg(host);
    const quint16 port = macOnly ? quint16(was.value(1).toUInt()) : FreePort(address);
    QVERIFY(port > 0);
    const int loginsBefore = logins(1);
    QSignalSpy opened(logic, &CGlobalLogic::showVideoRsp);
    QSignalSpy closed(logic, &CGlobalLogic::closeVideoRsp);
    const auto macBack = qScopeGuard([&] {
        if (macOnly)
            devicemove::Follow(int32_t(id), {address, port}, {address, port}, was.value(2));
    });
    if (macOnly) {
        QVERIFY(devicemove::Follow(int32_t(id), {address, port}, {address, port}, "02:68:00:00:00:01") >= 1);
        QCOMPARE(Stored(m_flow.shell().path(), id).value(2), QString("02:68:00:00:00:01"));
    } else if (bySearch) {
        // As the search page's address editor asks it, with the device's own login.
        const QByteArray key = QByteArray(camera.SerialNo) + '_' + QByteArray(camera.Mac);
        Kalvo_DeviceInfo login;
        QVERIFY(logic->getDeviceInfo(int32_t(id), &login) >= 1);
        const int32_t result = logic->modifyIPWithoutLogin(key.constData(), address.toLatin1().constData(), port,
                                                           camera.Mask, camera.Gateway, login.UserName, login.Password);
        std::fill(std::begin(login.Password), std::end(login.Password), '\0');
        QVERIFY2(result >= 1, qPrintable(QStringLiteral("%1 %2 kind %3").arg(result).arg(QString::fromLatin1(key)).arg(camera.Kind)));
    } else {
        CNetworkConfig* net = nullptr;
        auto* page = openTcpip(net);
        QVERIFY(page);
        Child<QLineEdit>(page, "lineEditIP")->setText(address);
        Child<QLineEdit>(page, "lineEditTCPPort")->setText(QString::number(port));
        const auto restore = qScopeGuard([&] { m_flow.control("REBOOTNEEDED 1 off"); });
        if (how == "restart") {
            QCOMPARE(m_flow.control("REBOOTNEEDED 1 on").value(0), QString("OK"));
            AnswerBox("No");
        }
        ToastLog toasts;
        click(net, "toolButtonApply");
        if (how == "restart") {
            QVERIFY2(toasts.waitFor(QStringLiteral("TCP/IP Save Config Success,Take effect affter reboot device. "
                                                   "After its restart the device is at %1:%2")
                                        .arg(address)
                                        .arg(port)),
                     qPrintable(toasts.seen()));
            QVERIFY(livepanes::ShowsVideo(grid, window, 15000));
            // Restarted some time later, not by the program.
            QCOMPARE(m_flow.control("RESTART 1").value(0), QString("OK"));
        }
    }
    if (!macOnly) {
        QVERIFY(QTest::qWaitFor([&] { return m_flow.control("LIST").join('\n').contains(address + " " + QString::number(port)); }, 30000));
        QTRY_COMPARE_WITH_TIMEOUT(Stored(m_flow.shell().path(), id).mid(0, 2), (QStringList{address, QString::number(port)}), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(logins(1) > loginsBefore && online() == 1, 30000);
    }
    QElapsedTimer since;
    since.start();
    // Closed for the move, opened again at the new place: the only one the device listens at.
    // (A MAC-only edit stops the pane itself: the library has no close of its own to tell.)
    if (!macOnly)
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(closed.cbegin(), closed.cend(), [&](const QList<QVariant>& c) { return c.at(0).toInt() == window; }), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(opened.cbegin(), opened.cend(), [&](const QList<QVariant>& o) { return o.at(0).toInt() == window; }), 30000);
    QVERIFY(livepanes::ShowsVideo(grid, window, 15000));
    qInfo("pane playing again %.1f s after the login at the new place", double(since.elapsed()) / 1000.0);
    int32_t device = 0, channel = -1;
    QVERIFY(logic->getWndChannelInfo(window, &device, &channel) > 0);
    QCOMPARE(device, int32_t(id));
    QCOMPARE(channel, 0);
    QCOMPARE(stream(), 0);
    QCOMPARE(livepanes::Pane(grid, window)->infoLabel()->toolTip(), title);
    QTRY_COMPARE(colour(), adjusted);
    // The colour panel steers the active pane from there.
    CColorControlWidget* panel = grid->colorPanel();
    QCOMPARE((QList<int>{panel->brightnessSlider()->value(), panel->contrastSlider()->value(),
                         panel->saturationSlider()->value(), panel->hueSlider()->value()}),
             adjusted);
    ConfigFlow::picture(&live, "live-pane-after-move-" + Name(QTest::currentDataTag()));
}

void TestNetworkPages::readdress()
{
    const long id = m_flow.deviceId(1);
    CNetworkConfig* net = nullptr;
    auto* page = openTcpip(net);
    QVERIFY(page);
    const QByteArray before = common(1);
    // A free port none of whose bytes is the old one's, so that both bytes change.
    quint16 port = 0;
    for (int tries = 0; tries < 100; ++tries) {
        const quint16 free = FreePort();
        const QByteArray old = before.mid(kTcpPort, 2);
        if (free > 0 && char(free & 0xff) != old[0] && char(free & 0xff) != old[1] && char(free >> 8) != old[0]
            && char(free >> 8) != old[1]) {
            port = free;
            break;
        }
    }
    QVERIFY(port > 0);
    Child<QLineEdit>(page, "lineEditIP")->setText("127.0.33.7");
    Child<QLineEdit>(page, "lineEditTCPPort")->setText(QString::number(port));
    const int loginsBefore = logins(1);
    QVERIFY(loginsBefore > 0);
    ClearToast();
    QElapsedTimer moving;
    moving.start();
    click(net, "toolButtonOK");
    QCOMPARE(m_flow.host()->currentPage(), m_flow.host()->panel());
    const QString place = QStringLiteral("127.0.33.7:%1").arg(port);
    QVERIFY(ConfigFlow::waitToast("TCP/IP Save Config Success. The device is now at " + place));
    const QByteArray after = common(1);
    QCOMPARE(after.mid(kIp, 4), QByteArray::fromHex("7f002107"));
    QCOMPARE(ConfigFlow::diff(after, before), (QList<int>{kIp + 2, kIp + 3, kTcpPort, kTcpPort + 1}));

    // The device moves and drops its clients; the stored device follows it and is
    // online at the new place (the only one the device listens at) with its channels.
    auto online = [&] {
        QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
        return item ? item->data(CModelManager::RoleOnline).toInt() : -1;
    };
    QVERIFY(QTest::qWaitFor([&] { return m_flow.control("LIST").join('\n').contains("127.0.33.7 " + QString::number(port)); }, 30000));
    Kalvo_DeviceInfo info;
    QVERIFY(m_flow.shell().logic()->getDeviceInfo(int32_t(id), &info) >= 1);
    QCOMPARE(QString::fromLatin1(info.Address), QString("127.0.33.7"));
    QCOMPARE(info.Port, int(port));
    QCOMPARE(QString::fromLatin1(info.MAC), QString("00:11:22:33:44:11"));
    QTRY_VERIFY_WITH_TIMEOUT(logins(1) > loginsBefore && online() == 1, 30000);
    qInfo("moved device online again after %.1f s", double(moving.elapsed()) / 1000.0);
    QStandardItem* item = CModelManager::instance()->findDeviceItem(0, int(id));
    QVERIFY(item);
    // Its channels as the login at the new place reported them; a single-channel
    // device lists none beneath itself.
    QVERIFY(m_flow.shell().logic()->getDeviceInfo(int32_t(id), &info) >= 1);
    const int channels = info.AnalogChan + info.DigitalChan;
    QVERIFY(channels > 0);
    QCOMPARE(item->rowCount(), item->data(CModelManager::RoleSingle).toInt() == 1 ? 0 : channels);
    QCOMPARE(Stored(m_flow.shell().path(), id), QStringList({"127.0.33.7", QString::number(port), "00:11:22:33:44:11"}));

    // An address off the loopback network takes it out of reach: reported offline.
    QVERIFY(open(1));
    page = tab<CNetTCPIPConfig>(net, "TCP/IP");
    QVERIFY(page);
    QCOMPARE(Child<QLineEdit>(page, "lineEditIP")->text(), QString("127.0.33.7"));
    Child<QLineEdit>(page, "lineEditIP")->setText("192.0.2.10");
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast(QStringLiteral("TCP/IP Save Config Success. The device is now at 192.0.2.10:%1").arg(port)));
    QTRY_COMPARE_WITH_TIMEOUT(online(), 0, 20000);
    QCOMPARE(Stored(m_flow.shell().path(), id).value(0), QString("192.0.2.10"));
}

void TestNetworkPages::rtsp()
{
    QVERIFY(setCommon(0, kRtspEnable, QByteArray(1, '\0')));
    QVERIFY(setCommon(0, kHasOnvif, QByteArray(1, '\0')));
    QVERIFY(setCommon(0, kOnvifPort, I32Bytes(8554)));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* tcpip = tab<CNetTCPIPConfig>(net, "TCP/IP");
    QVERIFY(tcpip);
    // An edit on the TCP/IP tab that is never applied.
    Child<QLineEdit>(tcpip, "lineEditHttpPort")->setText("8088");
    auto* page = tab<CNetRTSPConfig>(net, "RTSP");
    QVERIFY(page);
    auto* port = Child<QLineEdit>(page, "lineEditPort");
    QVERIFY(!Child<QCheckBox>(page, "checkBoxEnable")->isChecked());
    QVERIFY(!port->isEnabled());
    QCOMPARE(port->text(), QString("554"));
    ConfigFlow::picture(net, "network-rtsp-off");
    const QByteArray before = common(0);

    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    port->setText(QString::number(I32(before, kTcpPort)));
    ClearToast();
    click(net, "toolButtonApply");
    QCOMPARE(Toast(), QString("TCP Port and RTSP Port Conflict"));
    port->setText("34569");
    click(net, "toolButtonApply");
    QCOMPARE(Toast(), QString("Port Conflict"));
    port->clear();
    click(net, "toolButtonApply");
    QCOMPARE(Toast(), QString("Port error"));
    QCOMPARE(saves.count(), 0);

    // Equal to the ONVIF port, which the device does not have: allowed.
    Tick(Child<QCheckBox>(page, "checkBoxEnable"));
    QVERIFY(port->isEnabled());
    port->setText("8554");
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("RTSP Save Config Success"));
    const QByteArray after = common(0);
    QCOMPARE(after[kRtspEnable], '\1');
    QCOMPARE(int(uint32_t(I32(after, kRtspPort))), 8554);
    QCOMPARE(ConfigFlow::diff(after.left(kRtspEnable), before.left(kRtspEnable)), QList<int>());
    QCOMPARE(Child<QLineEdit>(tcpip, "lineEditHttpPort")->text(), QString("8088"));
    ConfigFlow::picture(net, "network-rtsp-on");
}

void TestNetworkPages::email()
{
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetEmailConfig>(net, "Email");
    QVERIFY(page);
    const QByteArray before = service(0, kEmailKind);
    QCOMPARE(before.mid(CNetEmailConfig::kRecipient, 5), QByteArray("none", 5));
    QCOMPARE(Child<QLineEdit>(page, "lineEditRecipient")->text(), QString());
    QCOMPARE(Child<QLineEdit>(page, "lineEditSMTPServerAddr")->text(), QString("127.0.0.1"));
    QCOMPARE(Child<QLineEdit>(page, "lineEditSMTPPort")->text(), QString("25"));
    QCOMPARE(Child<QLineEdit>(page, "lineEditPassword")->echoMode(), QLineEdit::Password);
    QCOMPARE(Child<QLineEdit>(page, "lineEditPassword")->text(), QString("mail-dev0"));
    QVERIFY(Child<QPushButton>(page, "pushButtonTest")->isEnabled());
    ConfigFlow::picture(net, "network-email");

    // A subject longer than its field keeps a zero at the field's end.
    const QString subject(80, QLatin1Char('s'));
    Child<QLineEdit>(page, "lineEditSubject")->setText(subject);
    auto* port = Child<QLineEdit>(page, "lineEditSMTPPort");
    port->clear();
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    ClearToast();
    click(net, "toolButtonApply");
    QCOMPARE(Toast(), QString("Port error"));
    QCOMPARE(saves.count(), 0);
    QTest::keyClicks(port, "2525");
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("Email Save Config Success"));
    const QByteArray after = service(0, kEmailKind);
    QCOMPARE(after.mid(CNetEmailConfig::kRecipient, 32), QByteArray(32, '\0'));
    QCOMPARE(after.mid(CNetEmailConfig::kSubject, 64), QByteArray(63, 's') + QByteArray(1, '\0'));
    QCOMPARE(I32(after, CNetEmailConfig::kPort), 2525);
    QCOMPARE(after.left(CNetEmailConfig::kPort), before.left(CNetEmailConfig::kPort));
    QCOMPARE(after.mid(CNetEmailConfig::kPort + 4, CNetEmailConfig::kRecipient - CNetEmailConfig::kPort - 4),
             before.mid(CNetEmailConfig::kPort + 4, CNetEmailConfig::kRecipient - CNetEmailConfig::kPort - 4));

    // Off: only the Enable box is usable; ticking it brings back the rest.
    auto* enable = Child<QCheckBox>(page, "checkBoxEnable");
    Tick(enable);
    QVERIFY(!Child<QPushButton>(page, "pushButtonTest")->isEnabled());
    QVERIFY(!Child<QLineEdit>(page, "lineEditSender")->isEnabled());
    QVERIFY(!Child<QCheckBox>(page, "checkBoxSafeConnection")->isEnabled());
    Tick(enable);
    QVERIFY(Child<QPushButton>(page, "pushButtonTest")->isEnabled());
    QVERIFY(Child<QLineEdit>(page, "lineEditSender")->isEnabled());
}

void TestNetworkPages::emailTest_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("late");  // answered after the queue's deadline
    QTest::newRow("server answers") << "ok" << "Test Success!" << false;
    QTest::newRow("server unreachable") << "fail" << "Connect Server Failed!" << false;
    // The deadline's word first, then the answer's: the label ends with the answer.
    QTest::newRow("server answers after the deadline") << "ok" << "Test Success!" << true;
}

void TestNetworkPages::emailTest()
{
    QFETCH(QString, mode);
    QFETCH(QString, status);
    QFETCH(bool, late);
    QCOMPARE(m_flow.control("MAILTEST 0 " + mode).value(0), QString("OK"));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetEmailConfig>(net, "Email");
    QVERIFY(page);
    QueueTimings timings;
    if (late) {
        timings.answerWithin(m_flow.deviceId(0), ConfigType::kNetEmailTest, 1000);
        QCOMPARE(m_flow.control("SAVEDELAY 0 3000").value(0), QString("OK"));
    }
    ToastLog toasts;
    const QByteArray before = service(0, kEmailKind);
    auto* test = Child<QPushButton>(page, "pushButtonTest");
    auto* label = Child<QLabel>(page, "labelStatus");
    // The values on screen are tested, not saved.
    Child<QLineEdit>(page, "lineEditSMTPServerAddr")->setText("127.0.0.25");
    m_flow.control("CLEAR 0");
    ClearToast();
    QTest::mouseClick(test, Qt::LeftButton);
    QCOMPARE(label->text(), QString("Checking..."));
    QVERIFY(!test->isEnabled());
    ConfigFlow::picture(net, "network-email-checking");
    if (late)
        QVERIFY2(toasts.waitFor(QStringLiteral("Save Config answered late: Success")), qPrintable(toasts.seen()));
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), status, 10000);
    QVERIFY(test->isEnabled());
    if (!late)
        QCOMPARE(Toast(), QString());
    QVERIFY(m_flow.control("SENT 0").join('\n').contains("channel=1006"));
    QCOMPARE(service(0, kEmailKind), before);
    ConfigFlow::picture(net, "network-email-" + Name(QTest::currentDataTag()));
    if (late)
        return;

    // An answer about another device.
    test->setEnabled(false);
    emit m_flow.host()->updateNetEmailTestResult(m_flow.deviceId(1), -1, 1);
    QCOMPARE(label->text(), QString("Checking Failed!"));
    QVERIFY(test->isEnabled());
}

// A test sent again after the first one's deadline: the first's late answer is not the
// answer of the one the page waits for.
void TestNetworkPages::emailRetestAfterTheDeadline()
{
    QCOMPARE(m_flow.control("MAILTEST 0 ok").value(0), QString("OK"));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetEmailConfig>(net, "Email");
    QVERIFY(page);
    QueueTimings timings;
    timings.answerWithin(m_flow.deviceId(0), ConfigType::kNetEmailTest, 1000);
    QCOMPARE(m_flow.control("SAVEDELAY 0 3000").value(0), QString("OK"));
    const auto undelay = qScopeGuard([this] { m_flow.control("SAVEDELAY 0 0"); });
    ToastLog toasts;
    auto* test = Child<QPushButton>(page, "pushButtonTest");
    auto* label = Child<QLabel>(page, "labelStatus");
    QTest::mouseClick(test, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(test->isEnabled(), 10000);
    timings.answerWithin(m_flow.deviceId(0), ConfigType::kNetEmailTest, 30000);
    QTest::mouseClick(test, Qt::LeftButton);
    QCOMPARE(label->text(), QString("Checking..."));
    QVERIFY2(toasts.waitFor(QStringLiteral("Save Config answered late: Success")), qPrintable(toasts.seen()));
    QCOMPARE(label->text(), QString("Checking..."));
    QVERIFY(!test->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(label->text(), QString("Test Success!"), 20000);
    QVERIFY(test->isEnabled());
}

void TestNetworkPages::ftp()
{
    QVERIFY(m_flow.setStored(0, kCmdNetService, kFtpKind, CNetFTPConfig::kPort, I32Bytes(0)));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetFTPConfig>(net, "FTP");
    QVERIFY(page);
    auto* port = Child<QLineEdit>(page, "lineEditServerPort");
    auto* user = Child<QLineEdit>(page, "lineEditUserName");
    auto* password = Child<QLineEdit>(page, "lineEditPassword");
    auto* anonymous = Child<QCheckBox>(page, "checkBoxAnonymous");
    QCOMPARE(port->text(), QString("0"));
    // Anonymous and enabled: after a load the login fields follow Enable alone.
    QVERIFY(anonymous->isChecked());
    QVERIFY(user->isEnabled() && password->isEnabled());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    ConfigFlow::picture(net, "network-ftp");
    Tick(anonymous);
    Tick(anonymous);
    QVERIFY(!user->isEnabled() && !password->isEnabled());
    Tick(Child<QCheckBox>(page, "checkBoxEnable"));
    QVERIFY(!port->isEnabled() && !anonymous->isEnabled());
    Tick(Child<QCheckBox>(page, "checkBoxEnable"));
    QVERIFY(user->isEnabled() && password->isEnabled() && port->isEnabled());

    port->selectAll();
    QTest::keyClick(port, Qt::Key_Delete);
    QCOMPARE(port->text(), QString());
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    ClearToast();
    click(net, "toolButtonApply");
    QCOMPARE(Toast(), QString("Server Port error"));
    QCOMPARE(saves.count(), 0);
    // The device's own value, untouched, goes back as it came.
    port->setText("0");
    Child<QLineEdit>(page, "lineEditMaxFileLen")->clear();
    Child<QLineEdit>(page, "lineEditRemotePath")->setText(QString(300, QLatin1Char('p')));
    const QByteArray before = service(0, kFtpKind);
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("FTP Save Config Success"));
    const QByteArray after = service(0, kFtpKind);
    QCOMPARE(I32(after, CNetFTPConfig::kPort), 0);
    QCOMPARE(I32(after, CNetFTPConfig::kMaxFileLen), 0);
    QCOMPARE(after.mid(CNetFTPConfig::kRemotePath, 260), QByteArray(259, 'p') + QByteArray(1, '\0'));
    QCOMPARE(after.mid(CNetFTPConfig::kUserName, 128), before.mid(CNetFTPConfig::kUserName, 128));
    QCOMPARE(after.left(CNetFTPConfig::kPort), before.left(CNetFTPConfig::kPort));

    // A port above the range is shown as the device holds it and goes back so.
    QVERIFY(m_flow.setStored(0, kCmdNetService, kFtpKind, CNetFTPConfig::kPort, I32Bytes(70000)));
    QVERIFY(open(0));
    QVERIFY(tab<CNetFTPConfig>(net, "FTP"));
    QCOMPARE(port->text(), QString("70000"));
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("FTP Save Config Success"));
    QCOMPARE(I32(service(0, kFtpKind), CNetFTPConfig::kPort), 70000);
}

void TestNetworkPages::pppoe()
{
    const QByteArray user(64, 'u');
    QVERIFY(m_flow.setStored(0, kCmdNetService, kPppoeKind, 0, QByteArray(1, '\1')));
    QVERIFY(m_flow.setStored(0, kCmdNetService, kPppoeKind, CNetPPOEConfig::kIp, QByteArray::fromHex("0a000001")));
    QVERIFY(m_flow.setStored(0, kCmdNetService, kPppoeKind, CNetPPOEConfig::kUserName, user));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetPPOEConfig>(net, "PPPOE");
    QVERIFY(page);
    auto* ip = Child<QLineEdit>(page, "lineEditIP");
    auto* name = Child<QLineEdit>(page, "lineEditUserName");
    QCOMPARE(ip->text(), QString("10.0.0.1"));
    // A full field without its zero is read whole and nothing past it.
    QCOMPARE(name->text(), QString::fromLatin1(user));
    QVERIFY(ip->isEnabled());
    QCOMPARE(Child<QLineEdit>(page, "lineEditPassword")->echoMode(), QLineEdit::Password);
    ConfigFlow::picture(net, "network-pppoe");
    const QByteArray before = service(0, kPppoeKind);
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("PPPOE Save Config Success"));
    QCOMPARE(ConfigFlow::diff(service(0, kPppoeKind), before), QList<int>());

    Tick(Child<QCheckBox>(page, "checkBoxEnable"));
    Tick(Child<QCheckBox>(page, "checkBoxEnable"));
    QVERIFY(name->isEnabled());
    QVERIFY(!ip->isEnabled());
    name->setText(QString(70, QLatin1Char('v')));
    ip->setText("...");
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    ClearToast();
    click(net, "toolButtonApply");
    QCOMPARE(Toast(), QString("IP address error"));
    QCOMPARE(saves.count(), 0);
    ip->setText("10.0.0.9");
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("PPPOE Save Config Success"));
    const QByteArray after = service(0, kPppoeKind);
    QCOMPARE(after.mid(CNetPPOEConfig::kIp, 4), QByteArray::fromHex("0a000009"));
    QCOMPARE(after.mid(CNetPPOEConfig::kUserName, 64), QByteArray(64, 'v'));
    QCOMPARE(after.mid(CNetPPOEConfig::kPassword, 64), before.mid(CNetPPOEConfig::kPassword, 64));
}

void TestNetworkPages::ddns()
{
    // A count the record has no room for lists five providers.
    QVERIFY(m_flow.setStored(0, kCmdNetService, kDdnsNamesKind, 0, I32Bytes(7)));
    QVERIFY(m_flow.setStored(0, kCmdNetService, kDdnsNamesKind, 4 + 64 * 3, Field("Four", 64) + Field("Five", 64)));
    QVERIFY(m_flow.setStored(0, kCmdNetService, kDdnsProvidersKind, 336, QByteArray(1, '\1')));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetDDNSConfig>(net, "DDNS");
    QVERIFY(page);
    auto* type = Child<QComboBox>(page, "comboBoxDDNSType");
    QStringList names;
    for (int i = 0; i < type->count(); ++i)
        names << type->itemText(i);
    QCOMPARE(names, (QStringList{"TorvikDNS", "LocalDyn", "HomeNames", "Four", "Five"}));
    QCOMPARE(type->currentIndex(), 0);
    QCOMPARE(Child<QLineEdit>(page, "lineEditDomain")->text(), QString("dev0.tvk.dyn.local"));
    QCOMPARE(Child<QLineEdit>(page, "lineEditPassword")->echoMode(), QLineEdit::Password);
    ConfigFlow::picture(net, "network-ddns");
    const QByteArray before = service(0, kDdnsProvidersKind);

    // An edit of provider 0, then provider 2 shown and saved: only provider 2 changes.
    Child<QLineEdit>(page, "lineEditDomain")->setText("dropped.example");
    type->setCurrentIndex(2);
    QVERIFY(!Child<QCheckBox>(page, "checkBoxEnable")->isChecked());
    QVERIFY(!Child<QLineEdit>(page, "lineEditDomain")->isEnabled());
    QCOMPARE(Child<QLineEdit>(page, "lineEditDomain")->text(), QString("dev0.home.dyn.local"));
    Tick(Child<QCheckBox>(page, "checkBoxEnable"));
    const QByteArray domain(64, 'd');
    Child<QLineEdit>(page, "lineEditDomain")->setText(QString::fromLatin1(domain + "tail"));
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("DDNS Save Config Success"));
    const QByteArray after = service(0, kDdnsProvidersKind);
    QCOMPARE(after.left(2 * 336), before.left(2 * 336));
    QCOMPARE(after[2 * 336], '\1');
    QCOMPARE(after.mid(2 * 336 + 66, 64), domain);
    QCOMPARE(after.mid(2 * 336 + 130), before.mid(2 * 336 + 130));
    // Both earlier providers still on.
    QCOMPARE(after[0], '\1');
    QCOMPARE(after[336], '\1');
    QCOMPARE(service(0, kDdnsNamesKind).left(4), I32Bytes(7));

    QVERIFY(open(0));
    QVERIFY(tab<CNetDDNSConfig>(net, "DDNS"));
    type->setCurrentIndex(2);
    QCOMPARE(Child<QLineEdit>(page, "lineEditDomain")->text(), QString::fromLatin1(domain));
}

void TestNetworkPages::das()
{
    const QByteArray serial(64, 'S');
    QVERIFY(m_flow.setStored(0, kCmdNetService, kDasKind, CNetDASConfig::kSerial, serial));
    QVERIFY(m_flow.setStored(0, kCmdNetService, kDasKind, CNetDASConfig::kPort, I32Bytes(-5)));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetDASConfig>(net, "DAS");
    QVERIFY(page);
    QCOMPARE(Child<QLineEdit>(page, "lineEditSerialNO")->text(), QString::fromLatin1(serial));
    QCOMPARE(Child<QLineEdit>(page, "lineEditServerPort")->text(), QString("-5"));
    QVERIFY(!Child<QLineEdit>(page, "lineEditServerAddr")->isEnabled());
    QCOMPARE(Child<QLineEdit>(page, "lineEditPassword")->echoMode(), QLineEdit::Password);
    ConfigFlow::picture(net, "network-das");
    const QByteArray before = service(0, kDasKind);
    Tick(Child<QCheckBox>(page, "checkBoxEnable"));
    QVERIFY(Child<QLineEdit>(page, "lineEditServerAddr")->isEnabled());
    Tick(Child<QCheckBox>(page, "checkBoxEnable"));
    QVERIFY(!Child<QLineEdit>(page, "lineEditPassword")->isEnabled());
    QCOMPARE(Child<QLineEdit>(page, "lineEditServerAddr")->text(), QString("127.0.0.1"));

    Child<QLineEdit>(page, "lineEditSerialNO")->setText("SN7");
    Child<QLineEdit>(page, "lineEditUserName")->setText(QString(64, QLatin1Char('n')));
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("DAS Save Config Success"));
    const QByteArray after = service(0, kDasKind);
    QCOMPARE(after.mid(CNetDASConfig::kSerial, 64), Field("SN7", 64));
    QCOMPARE(after.mid(CNetDASConfig::kUserName, 64), QByteArray(64, 'n'));
    // The device's own port, never edited, goes back as it came.
    QCOMPARE(I32(after, CNetDASConfig::kPort), -5);
    QCOMPARE(after.mid(65, 3), before.mid(65, 3));
    QCOMPARE(after.mid(1, 64), before.mid(1, 64));
    QCOMPARE(after[0], '\0');
}

void TestNetworkPages::cloud_data()
{
    QTest::addColumn<int>("enable");
    QTest::addColumn<int>("mtu");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("saved");
    QTest::newRow("off, 1280 kept") << 0 << 1280 << QString() << 1280;
    QTest::newRow("65535") << 1 << 1500 << "65535" << 65535;
    QTest::newRow("65536 cannot be typed") << 1 << 1500 << "65536" << 6553;
    QTest::newRow("empty") << 1 << 1500 << "" << 0;
    QTest::newRow("negative") << 1 << -20 << QString() << 0;
}

void TestNetworkPages::cloud()
{
    QFETCH(int, enable);
    QFETCH(int, mtu);
    QFETCH(QString, typed);
    QFETCH(int, saved);
    QByteArray record(84, '\0');
    for (int i = 0; i < 84; ++i)
        record[i] = char(0x40 + i);
    record[0] = char(enable);
    record.replace(4, 4, I32Bytes(mtu));
    QVERIFY(m_flow.setStored(0, kCmdNetService, kCloudKind, 0, record));
    CNetworkConfig* net = open(0);
    QVERIFY(net);
    auto* page = tab<CNetOrdelCloudConfig>(net, "Cloud");
    QVERIFY(page);
    auto* field = Child<QLineEdit>(page, "lineEditMTU");
    QCOMPARE(field->text(), QString::number(mtu));
    QCOMPARE(field->isEnabled(), enable != 0);
    if (enable == 0)
        ConfigFlow::picture(net, "network-cloud");
    if (!typed.isNull()) {
        field->clear();
        QTest::keyClicks(field, typed);
    }
    ClearToast();
    click(net, "toolButtonApply");
    QVERIFY(ConfigFlow::waitToast("Cloud Save Config Success"));
    const QByteArray after = service(0, kCloudKind);
    QCOMPARE(I32(after, 4), saved);
    QCOMPARE(after.mid(1, 3), record.mid(1, 3));
    QCOMPARE(after.mid(8), record.mid(8));
    QCOMPARE(int(after[0]), enable);
}

QTEST_MAIN(TestNetworkPages)
#include "tst_networkpages.moc"
