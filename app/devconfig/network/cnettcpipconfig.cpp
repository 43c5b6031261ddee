#include "cnettcpipconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "addresstexts.h"
#include "cdeviceconfigwidget.h"
#include "cfuncwidgetmanager.h"
#include "cgloballogic.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "fieldcheck.h"
#include "functionids.h"
#include "netform.h"
#include "pageform.h"

using configrecord::RecordView;
using namespace netrecord::common;

CNetTCPIPConfig::CNetTCPIPConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CNetTCPIPConfig"));
    setWindowTitle(QStringLiteral("CNetTCPIPConfig"));
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    auto* grid = netform::grid(this, 12);
    using pageform::label;
    m_interfaces = new QComboBox(this);
    m_interfaces->setObjectName(QStringLiteral("comboBoxInterfaces"));
    m_interfaces->setMinimumWidth(150);
    m_dhcp = new QCheckBox(tr("Enable DHCP"), this);
    m_dhcp->setObjectName(QStringLiteral("checkBoxEnableDHCP"));
    m_ip = pageform::lineEdit(this, "lineEditIP", 150);
    m_submask = pageform::lineEdit(this, "lineEditSubmask", 150);
    m_gateway = pageform::lineEdit(this, "lineEditGateway", 150);
    m_primaryDns = pageform::lineEdit(this, "lineEditPrimaryDNS", 150);
    m_secondaryDns = pageform::lineEdit(this, "lineEditSecDNS", 150);
    m_tcpPort = pageform::lineEdit(this, "lineEditTCPPort", 80);
    m_httpPort = pageform::lineEdit(this, "lineEditHttpPort", 80);
    m_onvifPort = pageform::lineEdit(this, "lineEditOnvifPort", 80, true);
    m_mac = pageform::lineEdit(this, "lineEditMAC", 150);
    m_mac->setReadOnly(true);
    m_highSpeed = new QCheckBox(tr("Enable High Speed Download"), this);
    m_highSpeed->setObjectName(QStringLiteral("checkBoxEnableHSD"));
    m_policy = new QComboBox(this);
    m_policy->setObjectName(QStringLiteral("comboBoxTransPolicy"));
    m_policy->setMinimumWidth(150);
    m_onvifLabel = label(this, "labelOnvifPort", tr("Onvif Port"));

    grid->addWidget(label(this, "labelInterface", tr("Interface")), 0, 0);
    grid->addWidget(m_interfaces, 0, 1);
    grid->addWidget(m_dhcp, 0, 2, 1, 2);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {QT_TR_NOOP("IP"), m_ip},
        {QT_TR_NOOP("Submask"), m_submask},
        {QT_TR_NOOP("Gateway"), m_gateway},
        {QT_TR_NOOP("Primary DNS"), m_primaryDns},
        {QT_TR_NOOP("Secondary DNS"), m_secondaryDns},
    };
    int row = 1;
    for (const auto& [text, edit] : rows) {
        grid->addWidget(label(this, "label", tr(text)), row, 0);
        grid->addWidget(edit, row, 1);
        ++row;
    }
    auto* ports = new QHBoxLayout;
    ports->setSpacing(6);
    ports->addWidget(m_tcpPort);
    ports->addSpacing(10);
    ports->addWidget(label(this, "labelHttpPort", tr("Http Port")));
    ports->addWidget(m_httpPort);
    ports->addSpacing(10);
    ports->addWidget(m_onvifLabel);
    ports->addWidget(m_onvifPort);
    ports->addStretch(1);
    grid->addWidget(label(this, "labelTCPPort", tr("TCP Port")), 6, 0);
    grid->addLayout(ports, 6, 1, 1, 3);
    grid->addWidget(label(this, "labelMAC", tr("MAC Address")), 7, 0);
    grid->addWidget(m_mac, 7, 1);
    grid->addWidget(m_highSpeed, 8, 0, 1, 3);
    grid->addWidget(label(this, "labelTransPolicy", tr("Network Transmission Policy")), 9, 0);
    grid->addWidget(m_policy, 9, 1);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(10, 1);

    // What is typed stays as typed; the save tells a value that is no address or port.
    for (QLineEdit* e : {m_ip, m_submask, m_gateway, m_primaryDns, m_secondaryDns}) {
        e->setMaxLength(15);
        e->setInputMask(QStringLiteral("000.000.000.000"));
    }
    for (QLineEdit* e : {m_tcpPort, m_httpPort, m_onvifPort})
        fieldcheck::portField(e);

    connect(m_dhcp, &QCheckBox::stateChanged, this, &CNetTCPIPConfig::onEnableDHCP);
    connect(CGlobalLogic::instance(), &CGlobalLogic::deviceConfigSaved, this, &CNetTCPIPConfig::onDeviceConfigSaved);
    connect(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceDisconnectStatus, this, &CNetTCPIPConfig::onDeviceStatus);
}

void CNetTCPIPConfig::onEnableDHCP(int state)
{
    const bool manual = state != Qt::Checked;
    for (QLineEdit* e : {m_ip, m_submask, m_gateway})
        e->setEnabled(manual);
}

void CNetTCPIPConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    m_interfaces->clear();
    m_interfaces->addItem(tr("Wired Interface"));
    m_interfaces->setEnabled(false);
    m_dhcp->setVisible(r.u8(kHasDhcp) != 0);
    m_dhcp->setChecked(r.u8(kDhcp) != 0);
    onEnableDHCP(m_dhcp->checkState());
    m_ip->setText(netrecord::ipv4(r, kIp));
    m_submask->setText(netrecord::ipv4(r, kSubmask));
    m_gateway->setText(netrecord::ipv4(r, kGateway));
    m_primaryDns->setText(netrecord::ipv4(r, kPrimaryDns));
    m_secondaryDns->setText(netrecord::ipv4(r, kSecondaryDns));
    fieldcheck::showPort(m_tcpPort, r.i32(kTcpPort));
    fieldcheck::showPort(m_httpPort, r.i32(kHttpPort));
    const bool onvif = r.u8(kHasOnvif) != 0;
    m_onvifLabel->setVisible(onvif);
    m_onvifPort->setVisible(onvif);
    if (onvif)
        fieldcheck::showPort(m_onvifPort, r.i32(kOnvifPort));
    m_mac->setText(r.text(kMac, kMacWidth));
    m_highSpeed->setChecked(r.u8(kHighSpeedDownload) != 0);
    m_policy->clear();
    m_policy->addItems({tr("Adaptive"), tr("QualityPre"), tr("FluencyPre")});
    if (DeviceConfigContext::isCamera())
        m_policy->addItem(tr("TransMission"));
    // An index the list does not have shows nothing and is saved back as read.
    configrecord::selectIndex(m_policy, r.i32(kTransPolicy));
    m_placeDevice = lDeviceID;
    m_placeAddress = r.u32(kIp);
    m_placePort = r.i32(kTcpPort);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
    // The device answered: wherever it moved, it is back.
    if (m_returning == lDeviceID)
        onDeviceStatus(lDeviceID, 1);
}

bool CNetTCPIPConfig::checkPortConflict(const RecordView& record)
{
    const QString conflict = netrecord::portConflict(record, "CNetTCPIPConfig");
    if (conflict.isEmpty())
        return true;
    FancyMessageBox::showMessage(conflict);
    return false;
}

void CNetTCPIPConfig::onSaveConfig()
{
    using addresstexts::Field;
    // The values go into a copy: a refused save leaves the record as the device has it.
    QByteArray out(m_record, configSize());
    RecordView r(out.data(), int32_t(out.size()));
    const struct { QLineEdit* edit; int32_t offset; Field field; } addresses[] = {
        {m_ip, kIp, Field::Ip},
        {m_submask, kSubmask, Field::Submask},
        {m_gateway, kGateway, Field::Gateway},
        {m_primaryDns, kPrimaryDns, Field::Dns},
        {m_secondaryDns, kSecondaryDns, Field::Dns},
    };
    uint32_t words[std::size(addresses)] = {};
    for (size_t i = 0; i < std::size(addresses); ++i) {
        if (!fieldcheck::addressOf(addresses[i].edit, &words[i])) {
            FancyMessageBox::showMessage(addresstexts::error(addresses[i].field));
            return;
        }
    }
    const bool onvif = r.u8(kHasOnvif) != 0;
    const struct { QLineEdit* edit; int32_t offset; Field field; bool shown; } ports[] = {
        {m_tcpPort, kTcpPort, Field::TcpPort, true},
        {m_httpPort, kHttpPort, Field::HttpPort, true},
        {m_onvifPort, kOnvifPort, Field::OnvifPort, onvif},
    };
    int64_t values[std::size(ports)] = {};
    for (size_t i = 0; i < std::size(ports); ++i) {
        if (ports[i].shown && !fieldcheck::portOf(ports[i].edit, &values[i])) {
            FancyMessageBox::showMessage(addresstexts::error(ports[i].field));
            return;
        }
    }
    for (size_t i = 0; i < std::size(addresses); ++i)
        r.setU32(addresses[i].offset, words[i]);
    r.setU8(kDhcp, m_dhcp->isChecked() ? 1 : 0);
    for (size_t i = 0; i < std::size(ports); ++i)
        if (ports[i].shown)
            r.setI32(ports[i].offset, int32_t(values[i]));
    if (!checkPortConflict(r))
        return;
    r.setU8(kHighSpeedDownload, m_highSpeed->isChecked() ? 1 : 0);
    r.setI32(kTransPolicy, configrecord::keepUnselected(m_policy, r.i32(kTransPolicy), m_policy->currentIndex()));
    // A new address or TCP port of the device itself: once the device took it, the
    // stored device follows it there. Each save carries its own move to its answer.
    Sent sent;
    sent.device = DeviceConfigContext::deviceId;
    sent.to = {netrecord::ipv4(r, kIp), r.i32(kTcpPort)};
    sent.mac = r.text(kMac, kMacWidth);
    if (busy(sent.device)) {
        // Sent behind a save that may move the device, it would reach the device at its
        // old place, which the device leaves before it answers: it goes once the earlier
        // save is answered and the device is back where that put it. The same record
        // again is already on its way.
        if (std::memcmp(m_record, out.constData(), size_t(out.size())) != 0) {
            std::memcpy(m_record, out.constData(), size_t(out.size()));
            m_held = Held{sent, out};
        }
        emit saveHeld();
        return;
    }
    std::memcpy(m_record, out.constData(), size_t(out.size()));
    send(sent);
}

void CNetTCPIPConfig::send(Sent sent)
{
    // A device whose record the page has not read moves nowhere it knows of.
    sent.from = m_placeDevice == sent.device ? devicemove::Place{configrecord::ipv4Text(m_placeAddress), m_placePort}
                                             : sent.to;
    m_sent.append(sent);
    CConfigPageBase::onSaveConfig();
}

void CNetTCPIPConfig::sendHeld(long device)
{
    if (!m_held || m_held->sent.device != device || busy(device))
        return;
    const Held held = *std::exchange(m_held, std::nullopt);
    // The host sends to the device bound now: a save of another one is not sent there,
    // and the operator who applied it is told.
    if (held.sent.device != DeviceConfigContext::deviceId) {
        FancyMessageBox::showMessage(saveName(kType) + QLatin1Char(' ') + tr("Save Config") + QLatin1Char(' ')
                                     + tr("not sent: another device is shown now"));
        return;
    }
    std::memcpy(m_record, held.record.constData(), size_t(std::min<qsizetype>(held.record.size(), configSize())));
    send(held.sent);
}

void CNetTCPIPConfig::onDeviceStatus(long device, int status)
{
    if (status != 1) {
        // Down for the restart: it comes back at the place it took for it.
        const auto it = std::find_if(m_atRestart.begin(), m_atRestart.end(), [device](const Sent& s) { return s.device == device; });
        if (it != m_atRestart.end()) {
            const Sent sent = *it;
            m_atRestart.erase(it);
            follow(device, sent, KALVO_REBOOT_NEEDED);
        }
        return;
    }
    if (device != m_returning)
        return;
    m_returning = 0;
    sendHeld(device);
}

void CNetTCPIPConfig::showEvent(QShowEvent* event)
{
    CConfigPageBase::showEvent(event);
    if (auto* host = qobject_cast<CDeviceConfigWidget*>(CFuncWidgetManager::instance()->existingFunctionWidget(FunctionId::DeviceConfig)))
        connect(host, &CDeviceConfigWidget::restartAnswered, this, &CNetTCPIPConfig::onRestartAnswered, Qt::UniqueConnection);
}

void CNetTCPIPConfig::onNotifySavedResult(int type, int result)
{
    // This record's answers are told with their device by onDeviceConfigSaved.
    if (type != kType)
        CConfigPageBase::onNotifySavedResult(type, result);
}

std::optional<CNetTCPIPConfig::Sent> CNetTCPIPConfig::takeSent(long device)
{
    // The library answers one device's saves in the order they were sent.
    const auto it = std::find_if(m_sent.begin(), m_sent.end(), [device](const Sent& s) { return s.device == device; });
    if (it == m_sent.end())
        return std::nullopt;
    const Sent sent = *it;
    m_sent.erase(it);
    return sent;
}

bool CNetTCPIPConfig::busy(long device) const
{
    return m_returning == device
           || std::any_of(m_sent.cbegin(), m_sent.cend(), [device](const Sent& s) { return s.device == device; });
}

void CNetTCPIPConfig::onDeviceConfigSaved(long device, int, int type, int result)
{
    // A save taken for the next restart is answered after the host's question.
    if (type != kType || result == KALVO_REBOOT_NEEDED)
        return;
    const Sent sent = takeSent(device).value_or(Sent{});
    // Only a save the device took moves the stored device.
    if (!sent.moves() || result != KALVO_OK) {
        FancyMessageBox::showMessage(savedText(type, result));
        sendHeld(device);
        return;
    }
    follow(device, sent, result);
}

void CNetTCPIPConfig::onRestartAnswered(long device, int, int type, bool restarting)
{
    if (type != kType)
        return;
    const std::optional<Sent> sent = takeSent(device);
    if (!sent || !sent->moves()) {
        sendHeld(device);
        return;
    }
    // The device took its new place for its next restart: the stored device follows
    // it when it goes down for the restart asked for; else it stays where the device
    // still is, and the operator knows where to find it afterwards.
    if (restarting) {
        m_atRestart.append(*sent);
        // A restart that never begins leaves the stored device where the device is.
        QTimer::singleShot(m_returnWaitMs, this, [this, s = *sent] {
            const auto it = std::find_if(m_atRestart.begin(), m_atRestart.end(), [&s](const Sent& a) {
                return a.device == s.device && a.to.address == s.to.address && a.to.port == s.to.port;
            });
            if (it == m_atRestart.end())
                return;
            m_atRestart.erase(it);
            toldAfterRestart(s);
        });
    } else {
        toldAfterRestart(*sent);
    }
    sendHeld(device);
}

void CNetTCPIPConfig::toldAfterRestart(const Sent& sent)
{
    FancyMessageBox::showMessage(savedText(kType, KALVO_REBOOT_NEEDED) + QLatin1String(". ")
                                 + tr("After its restart the device is at %1:%2").arg(sent.to.address).arg(sent.to.port));
}

void CNetTCPIPConfig::follow(long device, const Sent& sent, int result)
{
    if (m_placeDevice == device) {
        uint32_t word = 0;
        if (fieldcheck::parseIpv4(sent.to.address, &word)) {
            m_placeAddress = word;
            m_placePort = sent.to.port;
        }
    }
    const int32_t followed = devicemove::Follow(int32_t(device), sent.from, sent.to, sent.mac);
    if (followed >= 0) {
        m_returning = device;
        // A device that never logs in there keeps no save waiting without a word.
        QTimer::singleShot(m_returnWaitMs, this, [this, device, turn = ++m_returnTurn] {
            if (m_returning != device || m_returnTurn != turn)
                return;
            m_returning = 0;
            if (m_held && m_held->sent.device == device) {
                m_held.reset();
                FancyMessageBox::showMessage(savedText(kType, KALVO_ERR_TIMEOUT));
            }
        });
    } else {
        sendHeld(device);
    }
    QString text = savedText(kType, result) + QLatin1String(". ") + devicemove::PlaceText(sent.to);
    // The device moved, but its stored entry did not follow: the operator has to edit it.
    if (followed < 0)
        text += QLatin1String(", ") + CGlobalLogic::errorString(followed);
    FancyMessageBox::showMessage(text);
}
