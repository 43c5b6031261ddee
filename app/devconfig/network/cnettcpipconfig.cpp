/*
 * Shows and edits the device's address, ports and transfer settings, all held in one network
 * record. An update fills the form from m_record and remembers which device it came from. A save
 * works on a copy: it parses every address and shown port, writes them, checks for port conflicts,
 * and only then copies the result over m_record. It ends in saveWith instead of the base's
 * onSaveConfig, because a changed address or TCP port also moves the place where the device is
 * reached, and that move travels with the save.
 */
#include "cnettcpipconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstring>
#include <iterator>
#include <utility>

#include "addresstexts.h"
#include "devicemove.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "fieldcheck.h"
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
    // QT_TR_NOOP marks the literals for translation, as the tools cannot find them through the
    // tr(text) call in the loop.
    const std::pair<const char*, QLineEdit*> rows[] = {
        {QT_TR_NOOP("IP"), m_ip},
        {QT_TR_NOOP("Submask"), m_submask},
        {QT_TR_NOOP("Gateway"), m_gateway},
        {QT_TR_NOOP("Primary DNS"), m_primaryDns},
        {QT_TR_NOOP("Secondary DNS"), m_secondaryDns},
    };
    // The five entries take rows 1 to 5, and the ports stand in the fixed row 6. A sixth entry
    // would land on the ports unless the later rows move down.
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
        // Four groups of three digits and three dots make 15 characters.
        e->setMaxLength(15);
        e->setInputMask(QStringLiteral("000.000.000.000"));
    }
    for (QLineEdit* e : {m_tcpPort, m_httpPort, m_onvifPort})
        fieldcheck::portField(e);

    connect(m_dhcp, &QCheckBox::stateChanged, this, &CNetTCPIPConfig::onEnableDHCP);
}

void CNetTCPIPConfig::onEnableDHCP(int state)
{
    // Only a full tick counts as DHCP. The DNS fields are not in the list below and stay editable
    // in either case.
    const bool manual = state != Qt::Checked;
    for (QLineEdit* e : {m_ip, m_submask, m_gateway})
        e->setEnabled(manual);
}

void CNetTCPIPConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    // The page can be updated many times, so both combo boxes are emptied before filling;
    // otherwise the entries would pile up.
    m_interfaces->clear();
    m_interfaces->addItem(tr("Wired Interface"));
    m_interfaces->setEnabled(false);
    m_dhcp->setVisible(r.u8(kHasDhcp) != 0);
    m_dhcp->setChecked(r.u8(kDhcp) != 0);
    // Called directly because setChecked sends no stateChanged when the box already has that
    // state, and the address fields still have to match it.
    onEnableDHCP(m_dhcp->checkState());
    m_ip->setText(netrecord::ipv4(r, kIp));
    m_submask->setText(netrecord::ipv4(r, kSubmask));
    m_gateway->setText(netrecord::ipv4(r, kGateway));
    m_primaryDns->setText(netrecord::ipv4(r, kPrimaryDns));
    m_secondaryDns->setText(netrecord::ipv4(r, kSecondaryDns));
    fieldcheck::showPort(m_tcpPort, r.i32(kTcpPort));
    fieldcheck::showPort(m_httpPort, r.i32(kHttpPort));
    // This flag decides here whether the ONVIF port is shown, and in onSaveConfig whether it is
    // checked and written.
    const bool onvif = r.u8(kHasOnvif) != 0;
    m_onvifLabel->setVisible(onvif);
    m_onvifPort->setVisible(onvif);
    if (onvif)
        fieldcheck::showPort(m_onvifPort, r.i32(kOnvifPort));
    m_mac->setText(r.text(kMac, kMacWidth));
    m_highSpeed->setChecked(r.u8(kHighSpeedDownload) != 0);
    m_policy->clear();
    m_policy->addItems({tr("Adaptive"), tr("QualityPre"), tr("FluencyPre")});
    // Added last, so the first three entries keep indexes 0 to 2 on every device and this one is
    // 3, and a stored index means the same entry on each.
    if (DeviceConfigContext::isCamera())
        m_policy->addItem(tr("TransMission"));
    // An index the list does not have shows nothing and is saved back as read.
    configrecord::selectIndex(m_policy, r.i32(kTransPolicy));
    // Compared with the current device in onSaveConfig, to tell whether the record can say where
    // that device was.
    m_recordDevice = lDeviceID;
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

// Takes the record as a parameter because the save has to test its copy, before any of it reaches
// m_record.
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
    // Parsed values wait here until all the checks below have passed. The first field that fails
    // shows its own message and ends the save.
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
    // A port that is not shown is skipped by the check and keeps its 0 here; the write loop skips
    // it too, so the record keeps the port it had.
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
    // Has to follow the port writes, since it reads the new ports from the copy. On refusal the
    // copy is dropped and m_record has not been touched.
    if (!checkPortConflict(r))
        return;
    r.setU8(kHighSpeedDownload, m_highSpeed->isChecked() ? 1 : 0);
    // The copy still holds the policy as read at this point, so it can serve as the value to keep
    // when nothing is selected.
    r.setI32(kTransPolicy, configrecord::keepUnselected(m_policy, r.i32(kTransPolicy), m_policy->currentIndex()));
    // A new address or TCP port of the device itself: once the device took it, the
    // stored device follows it there. Each save carries its own move to its answer; it
    // leaves from the place the record holds (as read, or as the page's last save asked
    // for: the queue knows where that save left the device).
    const RecordView held(m_record, configSize());
    // With port 5000 in the record and 6000 typed, from carries 5000 and to carries 6000. If the
    // record belongs to another device, from is set equal to to, which is no move at all.
    CSaveQueue::Move move;
    move.to = {netrecord::ipv4(r, kIp), r.i32(kTcpPort)};
    // A device whose record the page has not read moves nowhere it knows of.
    move.from = m_recordDevice == DeviceConfigContext::deviceId
                    ? devicemove::Place{netrecord::ipv4(held, kIp), held.i32(kTcpPort)}
                    : move.to;
    // The form never writes the MAC, so this is the one the record came with.
    move.mac = r.text(kMac, kMacWidth);
    // Must come after move.from is built: held looks at this same memory, and after the copy it
    // would give the new place. The sizes match because the copy was made with configSize(), and
    // the bytes go into the existing buffer because the base was given m_record in initConfig.
    std::memcpy(m_record, out.constData(), size_t(out.size()));
    saveWith({move, {}, {}});
}

// Results of other types still take the base's path.
void CNetTCPIPConfig::onNotifySavedResult(int type, int result)
{
    // The save queue tells this record's ends, with where the device went.
    if (type != kType)
        CConfigPageBase::onNotifySavedResult(type, result);
}
