/*
 * Shows a small form for a device's address, mask and gateway, and turns accepted values into a
 * fixed-size address-change record. The caller sets the credentials and the device and recorder
 * data first, since showing the dialog fills the fields from them. Auto fills the fields from the
 * recorder's subnet, while OK checks them, then writes both the network block and the record. The
 * record stays readable after the dialog closes and holds the password until wipeSecrets() runs.
 * Addresses are kept as record words and converted to host order only for arithmetic and mask
 * tests.
 */
#include "cremotenetsetdlg.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>

#include <cstring>

#include "cconfigpagebase.h"
#include "configrecord.h"
#include "fancymessagebox.h"
#include "pageform.h"

using configrecord::RecordView;

namespace netblock {

uint32_t hostOrder(uint32_t word)
{
    return uint32_t(CConfigPageBase::toNetworkOrder(int(word)));
}

// The same conversion serves both directions, which relies on it being its own inverse, as a byte
// swap is.
uint32_t wordOf(uint32_t host)
{
    return hostOrder(host);
}

}  // namespace netblock

namespace {

void Wipe(QString& s)
{
    // Overwrites the characters first, because clear() alone would drop the buffer without zeroing
    // it.
    s.fill(QChar(0));
    s.clear();
}

// A mask is ones from the top, then zeros.
bool Contiguous(uint32_t hostMask)
{
    const uint32_t inverted = ~hostMask;
    return (inverted & (inverted + 1)) == 0;
}

}  // namespace

// Both buffers get their full size here, so the fixed offsets used later stay inside them.
CRemoteNetSetDlg::CRemoteNetSetDlg(QWidget* parent)
    : CFramelessDialog(parent), m_block(netblock::kSize, '\0'), m_record(ipset::kSize, '\0')
{
    setWindowTitle(tr("CRemoteNetSetDlg"));
    resize(415, 267);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout_2"));
    grid->setContentsMargins(40, 60, 40, 40);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(20);
    auto row = [&](int r, const char* labelName, const char* text, const char* editName) {
        QLabel* l = pageform::label(this, labelName, tr(text));
        // At least the form's width: a longer caption or translation is not cut.
        l->setMinimumSize(90, 25);
        l->setFixedHeight(25);
        grid->addWidget(l, r, 0);
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(editName));
        e->setFixedSize(150, 25);
        grid->addWidget(e, r, 1);
        return e;
    };
    m_address = row(0, "labelIPAddress", "IPAddress", "lineEditIPAddress");
    m_mask = row(1, "labelNetMask", "NetMask", "lineEditNetMask");
    m_gateway = row(2, "labelDefaultGateWay", "DefaultGateWay", "lineEditDefaultGateWay");
    auto* buttons = new QGridLayout;
    buttons->setObjectName(QStringLiteral("gridLayout"));
    buttons->setSpacing(6);
    // This stretching spacer and its twin in column 4 keep the three buttons centred.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    auto button = [&](const char* name, const char* text, int column) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(tr(text));
        b->setMinimumSize(75, 30);
        buttons->addWidget(b, 0, column);
        return b;
    };
    QToolButton* autoButton = button("toolButtonAuto", "Auto", 1);
    QToolButton* ok = button("toolButtonOK", "OK", 2);
    QToolButton* cancel = button("toolButtonCancel", "Cancel", 3);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4);
    grid->addLayout(buttons, 3, 0, 1, 2);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->geometry();
        move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
    }
    connect(autoButton, &QToolButton::clicked, this, &CRemoteNetSetDlg::onBtnAuto);
    connect(ok, &QToolButton::clicked, this, &CRemoteNetSetDlg::onbtnOK);
    connect(cancel, &QToolButton::clicked, this, &CRemoteNetSetDlg::onbtnCancel);
}

CRemoteNetSetDlg::~CRemoteNetSetDlg()
{
    wipeSecrets();
}

void CRemoteNetSetDlg::setCredentials(const QString& user, const QString& password)
{
    Wipe(m_password);
    m_user = user;
    m_password = password;
}

// A non-null pointer must have at least netblock::kSize (144) readable bytes.
void CRemoteNetSetDlg::setBlock(const char* block)
{
    if (block)
        std::memcpy(m_block.data(), block, netblock::kSize);
}

// Takes words in record byte order, not host order; onBtnAuto() converts them itself.
void CRemoteNetSetDlg::setRecorder(uint32_t address, uint32_t mask, uint32_t gateway)
{
    m_recorderAddress = address;
    m_recorderMask = mask;
    m_recorderGateway = gateway;
}

void CRemoteNetSetDlg::wipeSecrets()
{
    Wipe(m_password);
    // The last record has its own copy of the password, so it is zeroed too. The user name stays
    // in both places.
    std::memset(m_record.data() + ipset::kPassword, 0, ipset::kSecretWidth);
}

// Refills the fields from the stored values before the base class handles the event, so text typed
// in an earlier run does not carry over.
void CRemoteNetSetDlg::showEvent(QShowEvent* event)
{
    const RecordView b(m_block.data(), netblock::kSize);
    if (m_hasBlock) {
        m_address->setText(configrecord::ipv4Text(b.u32(netblock::kAddress)));
        m_mask->setText(configrecord::ipv4Text(b.u32(netblock::kMask)));
        m_gateway->setText(configrecord::ipv4Text(b.u32(netblock::kGateway)));
    } else {
        m_address->setText(m_addressText);
        m_mask->setText(configrecord::ipv4Text(m_maskWord));
        m_gateway->setText(configrecord::ipv4Text(m_gatewayWord));
    }
    CFramelessDialog::showEvent(event);
}

void CRemoteNetSetDlg::onBtnAuto()
{
    // The next host address after the recorder's on its subnet, wrapping round before
    // the broadcast address; never the network or broadcast address itself.
    const uint32_t address = netblock::hostOrder(m_recorderAddress);
    const uint32_t mask = netblock::hostOrder(m_recorderMask);
    // An inverse below 2 means a /31 or /32 mask, which leaves no host between the network and
    // broadcast addresses.
    if (!Contiguous(mask) || (~mask) < 2) {
        FancyMessageBox::showMessage(tr("NetMask") + QLatin1Char(' ') + tr("Invalid"));
        return;
    }
    const uint32_t network = address & mask;
    const uint32_t broadcast = network | ~mask;
    uint32_t proposal = address + 1;
    if (proposal >= broadcast || proposal <= network)
        proposal = network + 1;
    if (proposal == address)  // a subnet of two hosts: the other one
        proposal = address + 1 >= broadcast ? network + 1 : address + 1;
    m_address->setText(configrecord::ipv4Text(netblock::wordOf(proposal)));
    m_mask->setText(configrecord::ipv4Text(m_recorderMask));
    m_gateway->setText(configrecord::ipv4Text(m_recorderGateway));
}

// All three fields are checked before anything is written, so a rejected value leaves the block
// and record as they were and the dialog open.
void CRemoteNetSetDlg::onbtnOK()
{
    uint32_t address = 0, mask = 0, gateway = 0;
    if (!configrecord::parseIpv4(m_address->text(), &address) || address == 0) {
        FancyMessageBox::showMessage(tr("IPAddress") + QLatin1Char(' ') + tr("Invalid"));
        return;
    }
    if (!configrecord::parseIpv4(m_mask->text(), &mask) || !Contiguous(netblock::hostOrder(mask))
        || netblock::hostOrder(mask) == 0) {
        FancyMessageBox::showMessage(tr("NetMask") + QLatin1Char(' ') + tr("Invalid"));
        return;
    }
    // Unlike the address and mask, the gateway has no zero test; it only has to parse.
    if (!configrecord::parseIpv4(m_gateway->text(), &gateway)) {
        FancyMessageBox::showMessage(tr("DefaultGateWay") + QLatin1Char(' ') + tr("Invalid"));
        return;
    }
    // The block is updated first because the copy into the record below must carry the new values.
    RecordView b(m_block.data(), netblock::kSize);
    b.setU32(netblock::kAddress, address);
    b.setU32(netblock::kMask, mask);
    b.setU32(netblock::kGateway, gateway);

    // Clears what the previous run left; without a block, fields not set below stay zero.
    m_record.fill('\0');
    RecordView r(m_record.data(), ipset::kSize);
    r.setI32(ipset::kChannel, m_channel);
    r.setI32(ipset::kDevType, m_devType);
    if (m_hasBlock) {
        // The block fills bytes 8 to 151 of the record, ending right where the user name starts at
        // 152.
        std::memcpy(m_record.data() + ipset::kNet, m_block.constData(), netblock::kSize);
    } else {
        // No search result of this device: the change names no other device's name or
        // MAC, and moves none of its ports but the one the operator sees.
        r.setU32(ipset::kNet + netblock::kAddress, address);
        r.setU32(ipset::kNet + netblock::kMask, mask);
        r.setU32(ipset::kNet + netblock::kGateway, gateway);
        r.setI32(ipset::kNet + netblock::kTcpPort, m_tcpPort);
        r.setI32(ipset::kNet + netblock::kWebPort + 16, 10);
    }
    r.setText(ipset::kUser, ipset::kSecretWidth, m_user);
    r.setText(ipset::kPassword, ipset::kSecretWidth, m_password);
    r.setI32(ipset::kOne, 1);
    // The record now has the password, so the member copy goes. Another run needs setCredentials()
    // again.
    Wipe(m_password);
    accept();
}

// Leaves the record alone, so record() still returns the last accepted change.
void CRemoteNetSetDlg::onbtnCancel()
{
    Wipe(m_password);
    close();
}
