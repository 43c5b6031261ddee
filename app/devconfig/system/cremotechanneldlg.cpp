/*
 * Edits one remote-device entry of a recorder: initDialog copies the entry in, and onbtnOK writes
 * the fields back for getRemoteDevice to hand out. OK stays disabled until onUpdateDeviceCofnig
 * receives the recorder's ability record, which decides the protocols offered and the kind of
 * search. A search fills the table, and a row's number leads through blockAt to the bytes behind
 * it. A found device can be given a new address through CSaveQueue, whose end returns in
 * changeEnded. Answers are recognised by the address of their buffer, so replacing a buffer
 * discards the answer still on its way to the old one.
 */
#include "cremotechanneldlg.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QStandardItemModel>
#include <QToolButton>

#include <algorithm>
#include <cstring>

#include "cfuncwidgetmanager.h"
#include "cgloballogic.h"
#include "cloadingtableview.h"
#include "configrecord.h"
#include "configtypes.h"
#include "cremotenetsetdlg.h"
#include "csavequeue.h"
#include "devicemove.h"
#include "fancymessagebox.h"
#include "functionids.h"
#include "kalvo_client.h"
#include "pageform.h"
#include "recordtext.h"
#include "remotedeviceentry.h"

using configrecord::RecordView;
namespace rd = remotedevice;
namespace ra = remoteability;
namespace ls = lansearch;

namespace {

// The trailing parentheses zero the bytes, so a record read before its answer gives zeros and
// empty texts, and a search block that nobody filled keeps address 0.
std::shared_ptr<char[]> Buffer(int32_t size)
{
    return std::shared_ptr<char[]>(new char[size_t(size)]());
}

// The match is case-sensitive and may be anywhere in the text: "xR08y" counts, "r08" does not. A
// match makes the ability handler offer TCP as the one protocol.
bool HasReleaseMarker(const QString& build)
{
    for (const char* marker : {"R07", "R08", "R09", "R10"})
        if (build.contains(QLatin1String(marker), Qt::CaseSensitive))
            return true;
    return false;
}

// The typed password goes as soon as it has been taken into the entry.
void WipeLineEdit(QLineEdit* edit)
{
    edit->clear();
}

}  // namespace

// Builds the widgets once; what depends on the recorder or the entry is set later by initDialog
// and the ability answer, so the combos start empty.
CRemoteChannelDlg::CRemoteChannelDlg(QWidget* parent)
    : CFramelessDialog(parent),
      m_entry(configrecord::wipedRecord(rd::kEntrySize)),
      m_ability(Buffer(ra::kSize)),
      m_list(Buffer(ls::kListSize)),
      m_lastSent(netblock::kSize, '\0')
{
    setWindowTitle(tr("Remote Channel Config"));
    resize(549, 665);
    auto* outer = new QGridLayout(this);
    outer->setObjectName(QStringLiteral("gridLayout_4"));
    outer->setContentsMargins(40, 60, 40, 40);
    auto* fields = new QGridLayout;
    fields->setObjectName(QStringLiteral("gridLayout"));
    fields->setSpacing(6);
    outer->addLayout(fields, 0, 0, 1, 2);
    auto label = [&](const char* name, const char* text, int row, int column) {
        QLabel* l = pageform::label(this, name, tr(text));
        // At least the form's width: a longer caption or translation is not cut.
        l->setMinimumSize(80, 25);
        l->setFixedHeight(25);
        fields->addWidget(l, row, column);
        return l;
    };
    auto edit = [&](const char* name, int row, int column, int width = 100) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setFixedSize(width, 25);
        fields->addWidget(e, row, column);
        return e;
    };
    auto combo = [&](const char* name, int row, int column) {
        QComboBox* c = pageform::combo(this, name, {});
        c->setFixedSize(100, 25);
        fields->addWidget(c, row, column);
        return c;
    };
    label("labelCfgName", "CfgName", 0, 0);
    m_cfgName = edit("lineEditCfgName", 0, 1);
    label("labelDevType", "DevType", 1, 0);
    m_devType = combo("comboBoxDevType", 1, 1);
    m_protocolLabel = label("labelProtocol", "Protocol", 1, 2);
    m_protocol = combo("comboBoxProtocol", 1, 3);
    label("labelRemoteChannel", "RemoteChannel", 2, 0);
    m_remoteChannel = edit("lineEditRemoteChannel", 2, 1);
    m_streamLabel = label("labelStream", "Stream", 2, 2);
    m_stream = combo("comboBoxStream", 2, 3);
    m_addressLabel = label("labelIPAddress", "IPAddress", 3, 0);
    m_address = edit("lineEditIPAddress", 3, 1, 120);
    m_netConfig = new QToolButton(this);
    m_netConfig->setObjectName(QStringLiteral("toolButtonNetCommonConfig"));
    m_netConfig->setText(tr("NetConfig"));
    m_netConfig->setMinimumSize(75, 25);
    m_netConfig->setMaximumWidth(100);
    fields->addWidget(m_netConfig, 3, 2, 1, 2);
    m_portLabel = label("labelPortNum", "PortNum", 4, 0);
    m_port = edit("lineEditPortNum", 4, 1);
    label("labelUserName", "UserName", 5, 0);
    m_user = edit("lineEditUserName", 5, 1);
    label("labelPassword", "Password", 5, 2);
    m_password = edit("lineEditPassword", 5, 3);
    m_password->setEchoMode(QLineEdit::Password);

    auto* line = new QFrame(this);
    line->setObjectName(QStringLiteral("line"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line, 1, 0, 1, 2);

    auto* searchRow = new QGridLayout;
    searchRow->setObjectName(QStringLiteral("gridLayout_2"));
    m_searchLabel = pageform::label(this, "labelProtocol1", tr("Protocol"));
    m_searchLabel->setFixedSize(80, 25);
    m_searchProtocol = pageform::combo(this, "comboBoxProtocol1", {});
    m_searchProtocol->setFixedSize(100, 25);
    m_search = new QToolButton(this);
    m_search->setObjectName(QStringLiteral("toolButtonSearch"));
    m_search->setText(tr("Search"));
    m_search->setFixedSize(80, 25);
    searchRow->addWidget(m_searchLabel, 0, 0);
    searchRow->addWidget(m_searchProtocol, 0, 1);
    searchRow->addWidget(m_search, 0, 2);
    searchRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    outer->addLayout(searchRow, 2, 0, 1, 2);

    m_table = new CLoadingTableView(this);
    m_table->setObjectName(QStringLiteral("tableViewDevice"));
    outer->addWidget(m_table, 3, 0, 1, 2);

    auto* buttons = new QGridLayout;
    buttons->setObjectName(QStringLiteral("gridLayout_3"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    // This row stays hidden unless the ability read fails; onReadFailed shows it with the reason,
    // and the button runs readAbility again.
    auto* unreadRow = new QHBoxLayout;
    m_unread = new QLabel(this);
    m_unread->setObjectName(QStringLiteral("labelUnread"));
    m_unread->setWordWrap(true);
    m_readAgain = new QToolButton(this);
    m_readAgain->setObjectName(QStringLiteral("toolButtonReadAgain"));
    m_readAgain->setText(tr("Read Again"));
    m_readAgain->setMinimumSize(110, 30);
    unreadRow->addWidget(m_unread, 1);
    unreadRow->addWidget(m_readAgain);
    m_unread->hide();
    m_readAgain->hide();
    outer->addLayout(unreadRow, 4, 0, 1, 2);

    auto* ok = new QToolButton(this);
    // Kept as a member because readAbility disables the button and the ability answer enables it.
    m_ok = ok;
    ok->setObjectName(QStringLiteral("toolButtonOk"));
    ok->setText(tr("OK"));
    ok->setMinimumSize(90, 30);
    auto* cancel = new QToolButton(this);
    cancel->setObjectName(QStringLiteral("toolButtonCancel"));
    cancel->setText(tr("Cancel"));
    cancel->setMinimumSize(90, 30);
    buttons->addWidget(ok, 0, 1);
    buttons->addWidget(cancel, 0, 2);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    outer->addLayout(buttons, 5, 0, 1, 2);

    // Uses the size set by resize above: on a 1920 by 1080 screen the dialog of 549 by 665 goes to
    // 685, 207.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect desk = screen->geometry();
        move((desk.width() - width()) / 2, (desk.height() - height()) / 2);
    }
    // The column order matters elsewhere: changeEnded rewrites the address in column 3, and
    // fitMacColumn sizes columns 2, 3 and 4 by number.
    m_model = new QStandardItemModel(0, 5, this);
    m_model->setHorizontalHeaderLabels({tr("No."), tr("Device Name"), tr("MAC"), tr("IP Address"), tr("PortNum")});
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {50, 100, 100, 100, 100};
    for (int c = 0; c < 5; ++c)
        m_table->setColumnWidth(c, widths[c]);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionsClickable(true);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One child dialog serves every address change, so onbtnSetNetConfig must set all its inputs
    // before each exec().
    m_netDialog = new CRemoteNetSetDlg(this);
    m_netDialog->hide();

    connect(m_table, &QTableView::clicked, this, &CRemoteChannelDlg::onClickedRow);
    connect(cancel, &QToolButton::clicked, this, &CRemoteChannelDlg::onbtnCancel);
    connect(ok, &QToolButton::clicked, this, &CRemoteChannelDlg::onbtnOK);
    connect(m_netConfig, &QToolButton::clicked, this, &CRemoteChannelDlg::onbtnSetNetConfig);
    connect(m_search, &QToolButton::clicked, this, &CRemoteChannelDlg::onbtnSearch);
    connect(m_readAgain, &QToolButton::clicked, this, &CRemoteChannelDlg::readAbility);
    // The signal's argument goes straight to setDisabled: true at the start of a search blocks
    // clicks on the table, false at its answer allows them again.
    connect(this, &CRemoteChannelDlg::searchStateChanged, m_table, &QWidget::setDisabled);
    // currentIndexChanged also fires when code fills or clears the combo, so onProtocolChanged
    // runs during the ability handler as well as on a user's choice.
    connect(m_protocol, &QComboBox::currentIndexChanged, this, &CRemoteChannelDlg::onProtocolChanged);
}

CRemoteChannelDlg::~CRemoteChannelDlg()
{
    WipeLineEdit(m_password);
}

// Prepares the dialog for one entry and must run before it is used. A non-null entry must hold
// kEntrySize bytes and is edited as a copy; null starts an empty entry, for which addIndex
// supplies the number in the suggested name. The fields themselves are filled later, when the
// ability answer comes.
void CRemoteChannelDlg::initDialog(char* entry, int addIndex, long deviceId, int channel)
{
    m_device = deviceId;
    m_channel = channel;
    if (entry) {
        RecordView e(entry, rd::kEntrySize);
        // For protocol 3 the port is set in the caller's own buffer, before the copy, so the
        // caller sees the change even if the dialog is cancelled.
        if (e.i32(rd::kProtocol) == 3)
            e.setI32(rd::kPort, 34567);
        std::memcpy(m_entry.get(), entry, rd::kEntrySize);
        // -1 marks an existing entry, so the ability handler does not suggest a name for it.
        m_addIndex = -1;
    } else {
        std::memset(m_entry.get(), 0, rd::kEntrySize);
        m_address->clear();
        m_addIndex = addIndex;
    }
    // Until the ability answer says otherwise the search counts as local, and no row is selected,
    // so blockAt gives null for the selection.
    m_protocolSearch = false;
    m_selected = -1;
    // Another entry: the last change was of another camera, and a change waits for a
    // row of this entry's search (the ability answer keeps it so too).
    clearResults();
    m_lastSent.fill('\0');
    m_netConfig->setEnabled(false);
    // What an earlier entry of a fixed kind disabled is this entry's again.
    for (QWidget* w : std::initializer_list<QWidget*>{m_search, m_devType, m_remoteChannel, m_address})
        w->setEnabled(true);
    readAbility();
}

// Asks the recorder for its ability record and locks OK and the net configuration until it
// arrives. It serves both the first read and the Read Again button, so it also hides the message
// of an earlier failure.
void CRemoteChannelDlg::readAbility()
{
    // A fresh record: an earlier entry's or recorder's answer, still on its way, is not this one's.
    m_ability = Buffer(ra::kSize);
    m_abilityRead = false;
    m_ok->setEnabled(false);
    m_netConfig->setEnabled(false);
    m_unread->hide();
    m_readAgain->hide();
    // The host is known here only as a QWidget, which has no such signal, so the connection is
    // made by name. UniqueConnection keeps repeated reads from adding a second connection, which
    // would run onReadFailed twice for one failure.
    if (QWidget* host = CFuncWidgetManager::instance()->existingFunctionWidget(FunctionId::DeviceConfig))
        connect(host, SIGNAL(notifyUpdateConfigResult(int,int)), this, SLOT(onReadFailed(int,int)), Qt::UniqueConnection);
    const int32_t asked = CGlobalLogic::instance()->getDeviceConfig(int32_t(m_device), -1, ConfigType::kRemoteChannelAbility,
                                                                    m_ability, ra::kSize, -1);
    // Any result but 1 is handled as a failed read at once, with the returned code as the reason.
    if (asked != 1)
        onReadFailed(ConfigType::kRemoteChannelAbility, asked);
}

// The signal reports results of other record types too, so those are dropped, as is a late failure
// once the ability has been read.
void CRemoteChannelDlg::onReadFailed(int type, int result)
{
    if (type != ConfigType::kRemoteChannelAbility || m_abilityRead)
        return;
    Kalvo_DeviceInfo info;
    const bool found = CGlobalLogic::instance()->getDeviceInfo(int32_t(m_device), &info) >= 1;
    // The name is all that is needed from info, so the password copied along with it is
    // overwritten before the text is built.
    std::fill(std::begin(info.Password), std::end(info.Password), '\0');
    // A device that getDeviceInfo does not find is shown by its number instead of its name.
    const QString name = found ? recordtext::Text(info.Name) : QString::number(m_device);
    m_unread->setText(tr("The record of %1 could not be read: %2. Nothing can be set until it is read.")
                          .arg(name, CGlobalLogic::errorString(result)));
    m_unread->show();
    m_readAgain->show();
}

// The buffer must have room for kEntrySize bytes; null is accepted and returned. The typed values
// are in the copy only after onbtnOK, until then it is the entry as initDialog left it.
char* CRemoteChannelDlg::getRemoteDevice(char* out) const
{
    if (out)
        std::memcpy(out, m_entry.get(), rd::kEntrySize);
    return out;
}

// Takes the ability answer: first sets every field to the defaults this recorder allows, then
// overlays the entry being edited. The order matters, because the defaults would otherwise
// overwrite the entry's values.
void CRemoteChannelDlg::onUpdateDeviceCofnig(long, int, int, char* record, int)
{
    // Another window's ability answer is not this dialog's.
    if (record && record != m_ability.get())
        return;
    m_abilityRead = true;
    m_ok->setEnabled(true);
    m_unread->hide();
    m_readAgain->hide();
    const RecordView a(m_ability.get(), ra::kSize);
    m_devType->clear();
    m_devType->addItems({tr("IPC"), tr("DVR"), tr("HVR")});
    // Emptying and refilling the combo runs onProtocolChanged, which brings back the IP address
    // caption and the search controls that an earlier entry of protocol 3 had hidden.
    m_protocol->clear();
    if (HasReleaseMarker(a.text(ra::kBuildText, ra::kBuildTextWidth))) {
        // This item's data is text that is no number, so toInt() gives 0: the entry is saved with
        // protocol 0, and a stored 0 selects this item again.
        m_protocol->addItem(tr("TCP"), QStringLiteral("TCP"));
        m_protocol->setEnabled(false);
    } else {
        m_protocol->addItem(tr("VOREX"), 0);
        m_protocol->addItem(tr("ONVIF"), 1);
        if (a.u8(ra::kHasMac))
            m_protocol->addItem(tr("MAC"), 2);
        if (a.u8(ra::kHasNat))
            m_protocol->addItem(tr("NAT"), 3);
        // VOREX and ONVIF are listed in either case, but the choice is open only if the recorder
        // reports ONVIF, MAC or NAT; otherwise the first item stays chosen.
        m_protocol->setEnabled(a.u8(ra::kHasOnvif) || a.u8(ra::kHasMac) || a.u8(ra::kHasNat));
    }
    m_protocol->setCurrentIndex(0);
    m_stream->clear();
    m_stream->addItems({tr("MainStream"), tr("ExtStream")});
    m_remoteChannel->setText(QStringLiteral("1"));
    // The index counts from 0 and the name from 1: addIndex 0 suggests "chConfig1".
    if (m_addIndex >= 0)
        m_cfgName->setText(QStringLiteral("chConfig") + QString::number(m_addIndex + 1));
    m_user->setText(QStringLiteral("admin"));
    m_port->setText(QStringLiteral("34567"));
    // From here on this flag selects the search request, the buffer behind the rows and the layout
    // they are read with.
    m_protocolSearch = a.u8(ra::kSearchByProtocol) != 0;
    // Each item's data is the argument onbtnSearch passes on, except 0, which it replaces.
    m_searchProtocol->clear();
    m_searchProtocol->addItem(tr("VOREX"), 0);
    m_searchProtocol->addItem(tr("ONVIF"), 65534);
    if (a.u8(ra::kHasMac))
        m_searchProtocol->addItem(tr("MAC"), 65535);
    m_searchProtocol->addItem(tr("All"), 65536);
    m_searchProtocol->setEnabled(a.u8(ra::kHasOnvif) || a.u8(ra::kHasMac));
    m_searchProtocol->setCurrentIndex(0);
    m_netConfig->setEnabled(false);
    m_netConfig->setVisible(a.u8(ra::kCanModifyIP) != 0);
    m_address->clear();
    WipeLineEdit(m_password);

    const RecordView e(m_entry.get(), rd::kEntrySize);
    // An empty address means there is no stored entry to show, and the defaults above stay.
    if (!e.text(rd::kAddress, rd::kAddressWidth).isEmpty()) {
        m_cfgName->setText(e.text(rd::kConfigName, rd::kConfigNameWidth));
        m_user->setText(e.text(rd::kUserName, rd::kUserNameWidth));
        m_password->setText(e.text(rd::kPassword, rd::kPasswordWidth));
        m_port->setText(QString::number(e.i32(rd::kPort)));
        // The record counts channels from 0 and the field from 1: a stored 4 shows as 5, and
        // onbtnOK subtracts the 1 again.
        m_remoteChannel->setText(QString::number(e.i32(rd::kRemoteChannel) + 1));
        m_address->setText(e.text(rd::kAddress, rd::kAddressWidth));
        configrecord::selectIndex(m_devType, e.i32(rd::kDeviceType));
        configrecord::selectIndex(m_stream, e.i32(rd::kStream));
        const int32_t protocol = e.i32(rd::kProtocol);
        // Selecting the item hides the controls through onProtocolChanged, but only if the
        // recorder offers protocol 3; the direct call hides them in either case.
        if (protocol == 3) {
            configrecord::selectData(m_protocol, 3);
            setSearchControlsVisible(false);
        } else {
            // A stored protocol that this recorder does not offer matches no item, so the first
            // one stays selected.
            for (int i = 0; i < m_protocol->count(); ++i)
                if (m_protocol->itemData(i).toInt() == protocol)
                    m_protocol->setCurrentIndex(i);
        }
        m_netConfig->setEnabled(false);
        // Entries of device type 3 are fixed: these widgets are locked here and opened again by
        // initDialog for the next entry.
        if (e.i32(rd::kDeviceType) == 3)
            for (QWidget* w : std::initializer_list<QWidget*>{m_search, m_devType, m_remoteChannel, m_address,
                                                              m_netConfig, m_protocol})
                w->setEnabled(false);
        const bool hide = a.u8(ra::kHideStream) != 0;
        m_streamLabel->setVisible(!hide);
        m_stream->setVisible(!hide);
    }
}

void CRemoteChannelDlg::setSearchControlsVisible(bool on)
{
    for (QWidget* w : std::initializer_list<QWidget*>{m_portLabel, m_port, m_searchLabel, m_searchProtocol, m_search,
                                                      m_table})
        w->setVisible(on);
}

// Row numbers follow the map's iteration order, the same order in which onUpdateSearchDevice
// appended the rows. The pointer leads into the stored bytes, so writing through it changes the
// result, and clearing the results ends its life.
char* CRemoteChannelDlg::localBlockAt(int row)
{
    if (row < 0 || row >= int(m_localResults.size()))
        return nullptr;
    auto it = m_localResults.begin();
    std::advance(it, row);
    return it->second.data();
}

// Gives the bytes behind a table row for the kind of search in use, or null for a row out of range
// such as -1. In a protocol search the bound is the list's capacity, not the number of entries
// found.
char* CRemoteChannelDlg::blockAt(int row)
{
    if (!m_protocolSearch)
        return localBlockAt(row);
    if (row < 0 || row >= ls::kMaxEntries)
        return nullptr;
    return m_list.get() + ls::kEntries + ls::kEntrySize * row;
}

// Adapts the address caption and the search controls to the protocol. With a local search row
// selected it also swaps the address field between that device's IP and MAC text.
void CRemoteChannelDlg::onProtocolChanged(int index)
{
    // An index of -1, as after clear(), has no data and gives 0, so it is treated like the first
    // protocol.
    const int p = m_protocol->itemData(index).toInt();
    if (p == 3) {
        m_addressLabel->setText(tr("SeriesID"));
        setSearchControlsVisible(false);
        return;
    }
    m_addressLabel->setText(tr("IPAddress"));
    setSearchControlsVisible(true);
    if (m_selected < 0 || m_protocolSearch)
        return;
    const char* block = localBlockAt(m_selected);
    if (!block)
        return;
    const RecordView e(const_cast<char*>(block), netblock::kSize);
    // Only a block of kind 2 is rewritten: protocol 0 shows its IP address and protocol 2 its MAC.
    // For other kinds the address field stays as it is.
    if (e.i32(netblock::kKind) == 2) {
        if (p == 0) {
            m_address->setText(configrecord::ipv4Text(e.u32(netblock::kAddress)));
        } else if (p == 2) {
            m_address->setText(e.text(netblock::kMacText, netblock::kMacTextWidth));
            m_addressLabel->setText(tr("MACAddress"));
        }
    }
}

void CRemoteChannelDlg::clearResults()
{
    m_localResults.clear();
    removeRows();
}

// Raising m_rows marks a new fill of the table. A change still under way carries the old number,
// so changeEnded can tell that its row number no longer belongs to the rows shown.
void CRemoteChannelDlg::removeRows()
{
    m_model->removeRows(0, m_model->rowCount());
    ++m_rows;
    m_lastRow = -1;
}

// Starts one of two searches, depending on m_protocolSearch. The local one asks for the dialog's
// channel and uses a new buffer each time; the protocol one asks with channel -1 and reuses
// m_list. The rows go first, so the table is empty until the answer.
void CRemoteChannelDlg::onbtnSearch()
{
    emit searchStateChanged(true);
    removeRows();
    if (!m_protocolSearch) {
        // The buffer a pending search names stays with the library until it answers.
        m_local = Buffer(ls::kLocalSize);
        CGlobalLogic::instance()->getDeviceConfig(int32_t(m_device), m_channel, ConfigType::kRemoteDeviceList, m_local,
                                                  ls::kLocalSize, ls::kLocalSearch);
        return;
    }
    // The first item's data 0 is sent as 129; the others go out unchanged, such as 65536 for All.
    const int argument = m_searchProtocol->currentData().toInt() == 0 ? 129 : m_searchProtocol->currentData().toInt();
    CGlobalLogic::instance()->getDeviceConfig(int32_t(m_device), -1, ConfigType::kRemoteDeviceList, m_list,
                                              ls::kListSize, argument);
}

void CRemoteChannelDlg::appendRow(const QString& name, const QString& mac, uint32_t address, int32_t port)
{
    m_model->appendRow({pageform::cell(QString::number(m_model->rowCount() + 1)), pageform::cell(name), pageform::cell(mac),
                        pageform::cell(configrecord::ipv4Text(address)), pageform::cell(QString::number(port))});
}

// Receives both kinds of search answer; the search argument tells which buffer and layout apply.
// The table is enabled again only after the device and the buffer have been matched, so a foreign
// answer leaves the running search alone.
void CRemoteChannelDlg::onUpdateSearchDevice(long device, int, int, char* record, int, int search)
{
    if (device != m_device)
        return;
    const bool local = search == ls::kLocalSearch;
    // Only the answer to the latest search of its kind fills the table.
    if (!record || record != (local ? m_local.get() : m_list.get()))
        return;
    emit searchStateChanged(false);
    if (local) {
        m_localResults.clear();
        for (int i = 0; i < ls::kLocalBlocks; ++i) {
            const char* block = record + netblock::kSize * i;
            const int32_t key = RecordView(const_cast<char*>(block), netblock::kSize).i32(netblock::kAddress);
            if (key == 0)
                continue;  // a block no device filled
            // The address is the key, so two blocks with the same address become one row, holding
            // the later block. The bytes are copied, which lets the next search replace m_local.
            m_localResults[key] = QByteArray(block, netblock::kSize);
        }
        // The rows are made in a second pass over the map, not while reading the blocks, so that
        // row n is the nth map element that localBlockAt steps to.
        for (auto& [key, bytes] : m_localResults) {
            const RecordView b(bytes.data(), netblock::kSize);
            appendRow(b.text(netblock::kDeviceName, netblock::kDeviceNameWidth),
                      b.text(netblock::kMacText, netblock::kMacTextWidth), b.u32(netblock::kAddress),
                      b.i32(netblock::kTcpPort));
        }
        fitMacColumn();
        return;
    }
    const RecordView list(record, ls::kListSize);
    // The count comes from the device and is bounded by the list's capacity before it is used to
    // index entries.
    const int count = configrecord::clampCount(list.i32(ls::kCount), ls::kMaxEntries);
    for (int i = 0; i < count; ++i) {
        const int32_t e = ls::kEntries + ls::kEntrySize * i;
        appendRow(list.text(e + ls::kName, 64), list.text(e + ls::kMacText, ls::kMacTextWidth),
                  list.u32(e + ls::kAddress), list.i32(e + ls::kTcpPort));
    }
    fitMacColumn();
}

void CRemoteChannelDlg::fitMacColumn()
{
    // A MAC text is wider than the column's first width; the address and port columns
    // give back what they do not need, so the port still shows. They are sized by their
    // cells and labels alone: the header's own size would also keep room for a sort
    // indicator that only the first column shows, and push the port behind a scroll
    // bar. The port column, the last, then stretches over what is left.
    if (m_model->rowCount() > 0) {
        m_table->resizeColumnToContents(2);
        const QHeaderView* header = m_table->horizontalHeader();
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        for (int column : {3, 4}) {
            const int label = header->fontMetrics().horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString());
            // QTableView makes sizeHintForColumn protected while QAbstractItemView has it public,
            // hence the cast to the base class.
            const int cells = static_cast<const QAbstractItemView*>(m_table)->sizeHintForColumn(column);
            m_table->setColumnWidth(column, std::max(cells, label) + 4 * margin);
        }
    }
}

// Copies the clicked device's address and port into the fields and decides from its kind whether
// its address may be changed. The selection is stored first, because blockAt, onProtocolChanged
// and a later address change work from it.
void CRemoteChannelDlg::onClickedRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    m_selected = index.row();
    if (!m_protocolSearch) {
        const char* block = localBlockAt(m_selected);
        if (!block)
            return;
        const RecordView e(const_cast<char*>(block), netblock::kSize);
        m_address->setText(configrecord::ipv4Text(e.u32(netblock::kAddress)));
        m_port->setText(QString::number(e.i32(netblock::kTcpPort)));
        const int kind = e.i32(netblock::kKind);
        // Kind 1 cannot have its address changed here; kinds 0 and 2 can, once the ability has
        // been read. Another kind leaves the button as it was.
        if (kind == 1)
            m_netConfig->setEnabled(false);
        else if (kind == 0 || kind == 2)
            m_netConfig->setEnabled(m_abilityRead);
        return;
    }
    if (m_selected >= ls::kMaxEntries)
        return;
    const RecordView list(m_list.get(), ls::kListSize);
    const int32_t e = ls::kEntries + ls::kEntrySize * m_selected;
    m_address->setText(configrecord::ipv4Text(list.u32(e + ls::kAddress)));
    m_port->setText(QString::number(list.i32(e + ls::kTcpPort)));
    // When the recorder reports NAT, protocol 3 is selected whatever the kind of the found device;
    // otherwise the kind decides between protocols 0, 1 and 2.
    const bool nat = RecordView(m_ability.get(), ra::kSize).u8(ra::kHasNat) != 0;
    switch (list.i32(e + ls::kKind)) {
    case 0:
        configrecord::selectData(m_protocol, nat ? 3 : 0);
        m_netConfig->setEnabled(m_abilityRead);
        break;
    case 1:
    case 128:
        configrecord::selectData(m_protocol, nat ? 3 : 1);
        m_netConfig->setEnabled(false);
        break;
    case 2:
        configrecord::selectData(m_protocol, nat ? 3 : 2);
        m_netConfig->setEnabled(m_abilityRead);
        break;
    default:
        break;
    }
    // This follows the switch because selecting a protocol makes onProtocolChanged set the caption
    // back to IPAddress. For protocol 2 the MAC text then replaces the IP address set above.
    if (m_protocol->currentData().toInt() == 2) {
        m_address->setText(list.text(e + ls::kMacText, ls::kMacTextWidth));
        m_addressLabel->setText(tr("MACAddress"));
    }
}

// Opens the address dialog for the selected device and, if accepted, hands the change to the save
// queue. It does not wait for the result, which arrives in changeEnded.
void CRemoteChannelDlg::onbtnSetNetConfig()
{
    // The recorder's own address, mask and gateway go with the change: only once read.
    if (!m_abilityRead)
        return;
    const RecordView a(m_ability.get(), ra::kSize);
    const RecordView entry(m_entry.get(), rd::kEntrySize);
    const QString typed = m_address->text();
    const QString stored = entry.text(rd::kAddress, rd::kAddressWidth);
    m_netDialog->setCredentials(m_user->text(), m_password->text());
    // The row of the last change, in this entry and this fill of the table: the block
    // is that change's, which holds the address it asked for.
    const bool again = m_lastRow >= 0 && m_lastRow == m_selected;
    if (!stored.isEmpty()) {
        m_netDialog->setAddressText(stored);
        m_netDialog->setMaskWord(a.u32(ra::kLocalMask));
        m_netDialog->setGatewayWord(a.u32(ra::kLocalGateway));
        m_netDialog->setHasBlock(false);
        m_netDialog->setDevType(3);
        // An address equal to the stored one means no other device was picked, so no block is
        // used. A different one brings in the selected row's block, or the last sent one if that
        // row was the last changed.
        if (typed != stored) {
            m_netDialog->setBlock(again ? m_lastSent.constData() : blockAt(m_selected));
            m_netDialog->setDevType(m_devType->currentIndex());
            m_netDialog->setHasBlock(true);
        }
    } else {
        m_netDialog->setBlock(blockAt(m_selected));
        m_netDialog->setHasBlock(true);
        m_netDialog->setDevType(m_devType->currentIndex());
    }
    m_netDialog->setRecorder(a.u32(ra::kLocalIP), a.u32(ra::kLocalMask), a.u32(ra::kLocalGateway));
    m_netDialog->setChannel(m_channel);
    m_netDialog->setTcpPort(m_port->text().toInt(nullptr, 10));
    // The device's own place before the change, to follow it from there: its search
    // result's, or the one the last change of its row asked for, where the save queue
    // knows that change left it.
    devicemove::Place from{stored, entry.i32(rd::kPort)};
    // The place of the row's own search result names a device of no MAC to the queue.
    devicemove::Place found = from;
    // Reads address and port from a net block; the cast is there because RecordView takes a
    // non-const pointer, and nothing is written.
    const auto placeOf = [](const char* block) {
        const RecordView b(const_cast<char*>(block), netblock::kSize);
        return devicemove::Place{configrecord::ipv4Text(b.u32(netblock::kAddress)), b.i32(netblock::kTcpPort)};
    };
    if (m_netDialog->hasBlock()) {
        from = placeOf(m_netDialog->block());
        const char* row = blockAt(m_selected);
        found = row ? placeOf(row) : from;
    }
    if (m_netDialog->exec() == QDialog::Accepted) {
        CSaveQueue::Save save;
        save.device = m_device;
        save.channel = m_channel;
        save.type = ConfigType::kRemoteAddress;
        save.record = configrecord::wipedRecord(ipset::kSize);
        save.size = ipset::kSize;
        save.owner = this;
        save.name = tr("Remote Channel");
        // The queue gets its own copy of the record, because the dialog's secrets are wiped below
        // while the change may still be waiting.
        std::memcpy(save.record.get(), m_netDialog->record(), ipset::kSize);
        const RecordView sent(save.record.get() + ipset::kNet, netblock::kSize);
        CSaveQueue::Move move;
        move.own = false;
        move.from = from;
        // The target is read from the record being sent, so the place to follow is exactly what
        // the device is asked to take.
        move.to = {configrecord::ipv4Text(sent.u32(netblock::kAddress)), sent.i32(netblock::kTcpPort)};
        move.mac = sent.text(netblock::kMacText, netblock::kMacTextWidth);
        move.found = found;
        save.move = move;
        // Row and fill number are captured by value at sending time; the user may select another
        // row or search again before the change ends.
        save.ended = [this, row = m_selected, rows = m_rows](const CSaveQueue::Save& s,
                                                             const CSaveQueue::Outcome& outcome) {
            changeEnded(s, outcome, row, rows);
        };
        // A change without a block names no row's camera: the next one from that row
        // takes the row's own block.
        m_lastSent = QByteArray(m_netDialog->block(), netblock::kSize);
        m_lastRow = m_netDialog->hasBlock() ? m_selected : -1;
        CSaveQueue::instance()->submit(std::move(save));
    }
    // Runs after a cancelled dialog too, since the login was handed to it before exec().
    m_netDialog->wipeSecrets();
}

void CRemoteChannelDlg::onUpdateModifyDeviceIP(long, int, int, int)
{
    // Each change's end reaches the dialog from the save queue, in order, also when the
    // change ends unanswered; the relayed answer adds nothing to it.
}

// Reports how an address change ended and, on success, brings the table, the stored block and the
// fields up to date. The message is given in either case, but the widgets are touched only if the
// table has not been refilled since the change was sent.
void CRemoteChannelDlg::changeEnded(const CSaveQueue::Save& save, const CSaveQueue::Outcome& outcome, int row,
                                    int rows)
{
    const QString text = save.move->to.address;
    // Only the row this change was sent from, while the table still shows it.
    const bool ownRows = rows == m_rows;
    // An end the queue tells itself (unanswered) gets no second word.
    CSaveQueue* queue = CSaveQueue::instance();
    const bool quiet = queue->telling();
    if (outcome.result > 0) {
        QString toast = tr("Modify Device IP Success!");
        // If the queue followed the device to its new place, that place is added to the message.
        if (!outcome.followed.isEmpty())
            toast += QLatin1Char(' ') + devicemove::PlaceText(save.move->to);
        queue->tell(CSaveQueue::named(save.device, toast));
        if (ownRows) {
            m_netDialog->setAddressText(text);
            if (row >= 0 && row < m_model->rowCount())
                m_model->setItem(row, 3, pageform::cell(text));
            uint32_t address = RecordView(save.record.get() + ipset::kNet, netblock::kSize).u32(netblock::kAddress);
            // The block is updated along with the cell, so a later click on this row gives the new
            // address. In a local search the map key keeps the old address, which leaves the row
            // order as it is.
            if (char* block = blockAt(row))
                RecordView(block, netblock::kSize).setU32(netblock::kAddress, address);
            // The address field belongs to the selected row, so it changes only if the user is
            // still on the row the change came from.
            if (row == m_selected)
                m_address->setText(text);
        }
    } else if (!quiet) {
        queue->tell(CSaveQueue::named(save.device, tr("Modify Device IP failed!")));
    }
    // The change's login goes with its record, wiped once the library let go of it.
}

// Writes the fields into m_entry and accepts; the caller then collects the entry with
// getRemoteDevice. The password must be taken before its field is cleared.
void CRemoteChannelDlg::onbtnOK()
{
    RecordView e(m_entry.get(), rd::kEntrySize);
    e.setText(rd::kConfigName, rd::kConfigNameWidth, m_cfgName->text());
    e.setText(rd::kAddress, rd::kAddressWidth, m_address->text());
    e.setText(rd::kUserName, rd::kUserNameWidth, m_user->text());
    e.setText(rd::kPassword, rd::kPasswordWidth, m_password->text());
    bool ok = false;
    const int channel = m_remoteChannel->text().toInt(&ok, 10);
    // Text that is no number is stored as -1, and so is a typed 0. Such an entry shows 0 when it
    // is opened again.
    e.setI32(rd::kRemoteChannel, ok ? channel - 1 : -1);
    // A port that cannot be read as a number is stored as 0.
    e.setI32(rd::kPort, m_port->text().toInt(nullptr, 10));
    e.setI32(rd::kProtocol, m_protocol->currentData().toInt());
    e.setI32(rd::kStream, m_stream->currentIndex());
    e.setI32(rd::kDeviceType, m_devType->currentIndex());
    WipeLineEdit(m_password);
    clearResults();
    accept();
}

// Leaves m_entry without the typed values, so getRemoteDevice still gives the entry as initDialog
// prepared it.
void CRemoteChannelDlg::onbtnCancel()
{
    WipeLineEdit(m_password);
    clearResults();
    close();
}
