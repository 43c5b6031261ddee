/*
 * Edits digital channels through a record that holds one block per channel, each with a list of
 * remote devices. onUpdateConfig fills the choices and calls showChannel; storeChannel goes the
 * other way, from widgets to record, when another channel is picked or the page is saved. Adding,
 * editing and deleting devices, and ticking the single source, write to the record at once, while
 * the other fields wait for storeChannel or a mode change. m_shownChannel names the channel on
 * screen and m_pageLinkMode the mode its check boxes stand for; both must stay in step with the
 * widgets.
 */
#include "cdigitalchannelconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <cstring>

#include "cremotechanneldlg.h"
#include "fancymessagebox.h"
#include "pageform.h"

using configrecord::RecordView;
namespace rd = remotedevice;

namespace {

// Position of the Zone Time entry in m_time. markRows selects it by number, so the two must move
// together.
constexpr int kZoneTime = 3;
// The device type that ties a channel to zone time. Its name in the table is plain IPC, like types
// 0 and 5.
constexpr int kFixedTimeKind = 3;

QString DeviceTypeName(int32_t type)
{
    static const char* const kNames[] = {"IPC", "DVR", "HVR", "IPC", "NVR", "IPC"};
    return type >= 0 && type < 6 ? QCoreApplication::translate("CDigitalChannelConfig", kNames[type]) : QString();
}

// Text that is empty or no number counts as 0, which storeRows and onTourTimeEditingFinished then
// raise to 10.
int TourValue(const QString& text)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

CDigitalChannelConfig::CDigitalChannelConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setWindowTitle(QStringLiteral("CDigitalChannelConfig"));
    resize(711, 551);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(40, 40, 9, 9);
    auto fixed = [](QWidget* w) {
        w->setFixedSize(120, 20);
        return w;
    };
    using pageform::label;
    grid->addWidget(fixed(label(this, "labelChannel", tr("Channel"))), 0, 0);
    m_channel = pageform::combo(this, "comboBoxChannel", {});
    grid->addWidget(fixed(m_channel), 0, 2);
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnable"));
    m_enable->setMinimumWidth(120);
    grid->addWidget(m_enable, 0, 3);

    QLabel* sync = label(this, "labelSync", tr("Sync"));
    sync->setMinimumSize(120, 20);
    grid->addWidget(sync, 1, 0);
    auto* syncRow = new QHBoxLayout;
    syncRow->setObjectName(QStringLiteral("horizontalLayout"));
    syncRow->setSpacing(6);
    m_sync = new QCheckBox(this);
    m_sync->setObjectName(QStringLiteral("checkBoxSync"));
    m_time = pageform::combo(this, "comboBoxTime", {tr("AuxOff"), tr("UTC Date"), tr("Local Time"), tr("Zone Time")});
    syncRow->addWidget(fixed(m_sync));
    syncRow->addWidget(fixed(m_time));
    grid->addLayout(syncRow, 1, 2);
    m_decodeLabel = label(this, "labelDecode", tr("Decode"));
    grid->addWidget(fixed(m_decodeLabel), 1, 3);
    m_decode = pageform::combo(this, "comboBoxDecode", {});
    grid->addWidget(fixed(m_decode), 1, 4);

    grid->addWidget(label(this, "labelMode", tr("Mode")), 2, 0);
    m_mode = pageform::combo(this, "comboBoxMode", {});
    grid->addWidget(fixed(m_mode), 2, 2);
    m_tourLabel = label(this, "labelTourTime", tr("TourTime"));
    m_tourLabel->setMinimumSize(120, 20);
    grid->addWidget(m_tourLabel, 2, 3);
    m_tourTime = new QLineEdit(this);
    m_tourTime->setObjectName(QStringLiteral("lineEditTourTime"));
    grid->addWidget(fixed(m_tourTime), 2, 4);
    m_secLabel = label(this, "labelSec", tr("Sec"));
    grid->addWidget(m_secLabel, 2, 5);
    for (int r = 0; r < 3; ++r)
        grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), r, 6);

    auto* listCaption = new QGridLayout;
    listCaption->setObjectName(QStringLiteral("gridLayout_3"));
    QLabel* caption = label(this, "labelNetConfigList", tr("NetConfigList"));
    caption->setAlignment(Qt::AlignCenter);
    caption->setFixedSize(150, 25);
    listCaption->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    listCaption->addWidget(caption, 0, 1);
    listCaption->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    grid->addLayout(listCaption, 3, 0, 1, 5);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableViewNetConfigList"));
    m_table->setMinimumHeight(320);
    m_table->setMaximumHeight(350);
    grid->addWidget(m_table, 4, 0, 1, 5);

    auto* buttons = new QGridLayout;
    buttons->setObjectName(QStringLiteral("gridLayout_2"));
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
    auto button = [&](const char* name, const QString& text, int column) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setFixedSize(70, 25);
        buttons->addWidget(b, 0, column);
        return b;
    };
    m_add = button("toolButtonAdd", tr("Add"), 1);
    m_delete = button("toolButtonDelete", tr("Delete"), 2);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    grid->addLayout(buttons, 6, 0, 1, 5);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 0);

    initConfig(kType, &m_record, rd::kRecordSize);
    m_model = new QStandardItemModel(0, 5, this);
    m_model->setHorizontalHeaderLabels(
        {tr("No."), tr("Config Name"), tr("Device Type"), tr("IP Address"), tr("Remote Channel")});
    m_table->setModel(m_model);
    m_table->setColumnWidth(0, 70);
    for (int c = 1; c < 5; ++c)
        m_table->setColumnWidth(c, 100);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_time->hide();
    m_sync->setChecked(false);

    m_dialog = new CRemoteChannelDlg(this);
    m_dialog->hide();
    connect(this, &CDigitalChannelConfig::updateDigRemoteChannelConfig, m_dialog, &CRemoteChannelDlg::onUpdateDeviceCofnig);
    connect(this, &CDigitalChannelConfig::updateDigRemoteChannelSearchDevice, m_dialog,
            &CRemoteChannelDlg::onUpdateSearchDevice);
    connect(this, &CDigitalChannelConfig::updateDigitalChannelModifyDeviceIP, m_dialog,
            &CRemoteChannelDlg::onUpdateModifyDeviceIP);
    connect(m_channel, &QComboBox::currentIndexChanged, this, &CDigitalChannelConfig::onChangedChannel);
    connect(m_mode, &QComboBox::currentIndexChanged, this, &CDigitalChannelConfig::onChangedMode);
    connect(m_add, &QToolButton::clicked, this, &CDigitalChannelConfig::onBtnAdd);
    connect(m_delete, &QToolButton::clicked, this, &CDigitalChannelConfig::onBtnDelete);
    connect(m_enable, &QCheckBox::stateChanged, this, &CDigitalChannelConfig::onSetBtnEnable);
    connect(m_table, &QTableView::doubleClicked, this, &CDigitalChannelConfig::onDoubleClickedRow);
    connect(m_table, &QTableView::clicked, this, &CDigitalChannelConfig::onClickedRow);
    connect(m_tourTime, &QLineEdit::textChanged, this, &CDigitalChannelConfig::onTourTimeChanged);
    connect(m_tourTime, &QLineEdit::editingFinished, this, &CDigitalChannelConfig::onTourTimeEditingFinished);
}

RecordView CDigitalChannelConfig::record() const
{
    return RecordView(m_record, rd::kRecordSize);
}

int CDigitalChannelConfig::channelCount() const
{
    // The record holds 64 channel blocks, whatever the device counts.
    return configrecord::clampCount(record().i32(rd::kChannelCount), rd::kMaxChannels);
}

// Maps the All entry, whose data equals the channel count, to channel 0, which is shown in its
// place. With 4 channels the entries carry 0 to 3 and All carries 4.
int CDigitalChannelConfig::workingChannel() const
{
    const int ch = m_channel->currentData().toInt();
    return ch == channelCount() ? 0 : ch;
}

void CDigitalChannelConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r = record();
    // Both flags hold off the handlers while the lists are refilled: m_loaded stops
    // onChangedChannel, and m_loading stops onChangedMode from storing the old table's rows into
    // the new record.
    m_loaded = false;
    m_loading = true;
    m_syncLocked = r.u8(rd::kSyncLocked) != 0;
    m_hasSyncMode = r.u8(rd::kHasSyncMode) != 0;
    m_device = lDeviceID;
    const int n = channelCount();
    const int first = r.i32(rd::kFirstChannel);
    m_channel->clear();
    // The text follows the device's numbering and the data is the block index: with a first
    // channel of 16, the first entry reads 17 and carries 0.
    for (int i = 0; i < n; ++i)
        m_channel->addItem(QString::number(first + i + 1), i);
    if (n != 1)
        m_channel->addItem(tr("All"), n);
    m_mode->clear();
    m_mode->addItems({tr("SingleLink"), tr("MulLink")});
    m_decode->clear();
    const bool decode = r.u8(rd::kHasDecodePriority) != 0;
    m_decodeLabel->setVisible(decode);
    m_decode->setVisible(decode);
    if (decode) {
        const QString real = tr("RealPriority");
        const QString flow = tr("FlowPriority");
        m_decode->addItems({real + "1", real + "2", tr("Middle"), flow + "1", flow + "2", flow + "3", flow + "4"});
    }
    const bool list = r.u8(rd::kShowSyncModeList) != 0;
    m_sync->setVisible(!list);
    m_time->setVisible(list);
    m_loaded = true;
    showChannel(0);
    m_shownChannel = 0;
    rebuildMarks(0);
    m_loading = false;
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

// Remembers which row is ticked in single link mode, so that onClickedRow can tell what a click
// changed. The record counts the source from 1, so 3 marks row 2 and 0 marks none.
void CDigitalChannelConfig::rebuildMarks(int ch)
{
    if (ch < 0 || ch >= rd::kMaxChannels)
        return;
    const int current = record().i32(rd::channelOffset(ch) + rd::kChannelSelected);
    for (int k = 0; k < 64; ++k)
        m_marks[ch][k] = k == current - 1;
}

// Fills columns 1 to 4 only. Column 0, with the number and check box, is left to the caller, so
// editing a device keeps its tick. The remote channel is stored from 0 and shown from 1.
void CDigitalChannelConfig::setRowCells(int row, const char* entry)
{
    const RecordView e(const_cast<char*>(entry), rd::kEntrySize);
    m_model->setItem(row, 1, pageform::cell(e.text(rd::kConfigName, rd::kConfigNameWidth)));
    m_model->setItem(row, 2, pageform::cell(DeviceTypeName(e.i32(rd::kDeviceType))));
    m_model->setItem(row, 3, pageform::cell(e.text(rd::kAddress, rd::kAddressWidth)));
    m_model->setItem(row, 4, pageform::cell(QString::number(e.i32(rd::kRemoteChannel) + 1)));
}

// Sets the check boxes from the record: in mode 0 only the row of the selected source, otherwise
// each row whose own enable byte is set. A ticked row of type 3 also fixes the time choice at Zone
// Time. This can only lock m_time; the callers enable it again.
void CDigitalChannelConfig::markRows(int ch, int mode)
{
    const RecordView r = record();
    const int64_t block = rd::channelOffset(ch);
    const int current = r.i32(block + rd::kChannelSelected);
    bool locked = false;
    for (int row = 0; row < m_model->rowCount() && row < rd::kMaxEntries; ++row) {
        const int64_t e = rd::entryOffset(ch, row);
        const bool checked = mode != 0 ? r.u8(e + rd::kEnable) != 0 : row + 1 == current;
        if (QStandardItem* item = m_model->item(row, 0))
            item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
        if (checked && r.i32(e + rd::kDeviceType) == kFixedTimeKind)
            locked = true;
    }
    m_timeLock = locked;
    if (locked) {
        m_time->setEnabled(false);
        m_time->setCurrentIndex(kZoneTime);
    }
}

// Loads one channel's block into the widgets without storing what they held, so edits to keep must
// be stored before the call. Rows must exist before markRows ticks them, and markRows must settle
// m_timeLock before onSetBtnEnable reads it.
void CDigitalChannelConfig::showChannel(int ch)
{
    if (ch < 0 || ch >= rd::kMaxChannels || !m_loaded)
        return;
    const RecordView r = record();
    const int64_t block = rd::channelOffset(ch);
    // A row number never carries over to another channel's list.
    m_selectedRow = -1;
    // On All the combo box stays put although channel 0 is shown. Otherwise it follows ch, with
    // signals blocked because onChangedChannel would store and load again.
    if (m_channel->currentData().toInt() != channelCount()) {
        const QSignalBlocker quiet(m_channel);
        configrecord::selectData(m_channel, ch);
    }
    {
        const QSignalBlocker quiet(m_enable);
        m_enable->setChecked(r.u8(block + rd::kChannelEnable) != 0);
    }
    m_sync->setChecked(r.u8(block + rd::kChannelFlag) != 0);
    // Sync modes, where the device has them, overrule the flag: above 0 ticks the box, 0 clears
    // it, and a negative value leaves the flag's state.
    if (m_hasSyncMode) {
        const int32_t mode = r.i32(rd::kSyncMode + 4 * ch);
        if (mode > 0)
            m_sync->setChecked(true);
        else if (mode == 0)
            m_sync->setChecked(false);
    }
    const int link = r.i32(block + rd::kChannelConnectMode);
    m_pageLinkMode = link;
    {
        // The table still holds the previous channel's rows here, and onChangedMode would mark
        // them.
        const QSignalBlocker quiet(m_mode);
        configrecord::selectIndex(m_mode, link);
    }
    m_timeLock = false;
    m_model->removeRows(0, m_model->rowCount());
    // The first empty address ends the list, so entries must sit together from the start;
    // onBtnDelete keeps them that way.
    for (int k = 0; k < rd::kMaxEntries; ++k) {
        const int64_t e = rd::entryOffset(ch, k);
        if (r.text(e + rd::kAddress, rd::kAddressWidth).isEmpty())
            break;
        auto* number = pageform::cell(QString::number(k + 1));
        number->setCheckable(true);
        number->setCheckState(Qt::Unchecked);
        const int row = m_model->rowCount();
        m_model->appendRow(number);
        setRowCells(row, m_record + e);
    }
    m_time->setEnabled(true);
    // isVisibleTo tells whether m_time will show once the page does. isVisible would be false on a
    // hidden page and bring up both controls.
    m_sync->setVisible(!m_time->isVisibleTo(this));
    const bool tour = link != 0;
    m_tourLabel->setVisible(tour);
    m_tourTime->setVisible(tour);
    m_secLabel->setVisible(tour);
    if (tour)
        m_tourTime->setText(QString::number(r.i32(block + rd::kChannelTourTime)));
    markRows(ch, link);
    if (m_decode->count() > 0) {
        // Picks the first level not below the stored value: with levels 10, 20 and 30, a value of
        // 15 selects index 1, and storeChannel later writes 20. A value above them all leaves the
        // selection as it was.
        const uint32_t v = r.u32(rd::kDecodePriority + 4 * ch);
        for (int k = 0; k < rd::kDecodeLevelCount; ++k)
            if (v <= r.u32(rd::kDecodeLevels + 4 * k)) {
                m_decode->setCurrentIndex(k);
                break;
            }
    }
    m_decodeShown = true;
    // Called directly because the signal of m_enable was blocked above; the controls must still
    // match this channel.
    onSetBtnEnable(m_enable->checkState());
    if (m_hasSyncMode)
        configrecord::selectIndex(m_time, r.i32(rd::kSyncMode + 4 * ch));
}

// Writes the widgets into the block of ch. storeRows takes its target from m_shownChannel, so ch
// must be the channel on screen and m_shownChannel may move on only after this returns.
void CDigitalChannelConfig::storeChannel(int ch)
{
    if (ch == channelCount() || ch < 0 || ch >= rd::kMaxChannels)
        return;
    RecordView r = record();
    const int64_t block = rd::channelOffset(ch);
    r.setU8(block + rd::kChannelEnable, m_enable->isChecked() ? 1 : 0);
    int sync = m_sync->isChecked() ? 1 : 0;
    // With sync modes the flag follows the list: Local Time, index 2, stores flag 1 here and mode
    // 2 below, while AuxOff stores 0 in both.
    if (m_hasSyncMode)
        sync = m_time->currentIndex() > 0 ? 1 : 0;
    r.setU8(block + rd::kChannelFlag, sync);
    r.setI32(block + rd::kChannelConnectMode, std::max(0, m_mode->currentIndex()));
    // Without decode choices the device's value stays.
    if (m_decodeShown && m_decode->currentIndex() >= 0)
        r.setU32(rd::kDecodePriority + 4 * ch, r.u32(rd::kDecodeLevels + 4 * m_decode->currentIndex()));
    if (m_hasSyncMode && m_time->currentIndex() >= 0)
        r.setI32(rd::kSyncMode + 4 * ch, m_time->currentIndex());
    storeRows(m_pageLinkMode);
}

// Mode 0 has no ticks to write, since onClickedRow puts its source into the record at once. In
// other modes each row's tick becomes its enable byte, and the tour time goes in with a minimum of
// 10.
void CDigitalChannelConfig::storeRows(int mode)
{
    const int target = m_shownChannel == channelCount() ? 0 : m_shownChannel;
    if (TourValue(m_tourTime->text()) < 10)
        m_tourTime->setText(QStringLiteral("10"));
    if (mode == 0)
        return;
    RecordView r = record();
    for (int row = 0; row < m_model->rowCount() && row < rd::kMaxEntries; ++row) {
        const QStandardItem* item = m_model->item(row, 0);
        r.setU8(rd::entryOffset(target, row) + rd::kEnable, item && item->checkState() == Qt::Checked ? 1 : 0);
        r.setI32(rd::channelOffset(target) + rd::kChannelTourTime, TourValue(m_tourTime->text()));
    }
}

void CDigitalChannelConfig::onChangedChannel(int index)
{
    if (!m_loaded || index < 0)
        return;
    const int ch = m_channel->itemData(index).toInt();
    // All shows channel 0 as the pattern that onSaveConfig copies to the rest.
    if (ch == channelCount()) {
        showChannel(0);
        m_shownChannel = 0;
        rebuildMarks(0);
        return;
    }
    // The order is fixed: store while the widgets hold the old channel, load the new one, and move
    // m_shownChannel last, because storeRows writes to the channel it names.
    if (m_shownChannel != channelCount())
        storeChannel(m_shownChannel);
    showChannel(ch);
    rebuildMarks(ch);
    m_shownChannel = ch;
}

void CDigitalChannelConfig::onChangedMode(int index)
{
    const bool tour = index != 0;
    m_tourLabel->setVisible(tour);
    m_tourTime->setVisible(tour);
    m_secLabel->setVisible(tour);
    if (index < 0)
        return;
    const int ch = workingChannel();
    // Ticks mean different things in each mode, so they are stored under the old mode before
    // markRows redraws them for the new one. Going from 1 to 0 keeps the enable bytes and then
    // shows only the selected source.
    if (index != m_pageLinkMode) {
        if (!m_loading)
            storeRows(m_pageLinkMode);
        m_pageLinkMode = index;
    }
    markRows(ch, index);
    if (!m_timeLock)
        m_time->setEnabled(m_enable->isChecked());
    if (tour)
        m_tourTime->setText(QString::number(record().i32(rd::channelOffset(ch) + rd::kChannelTourTime)));
}

void CDigitalChannelConfig::onClickedRow(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    m_selectedRow = index.row();
    if (m_pageLinkMode != 0)
        return;
    const int ch = workingChannel();
    int changed = -1;
    // The box that differs from its mark is the one just toggled. No difference means the click
    // fell on another cell, and the source stays.
    for (int row = 0; row < m_model->rowCount() && row < 64; ++row) {
        const QStandardItem* item = m_model->item(row, 0);
        const bool checked = item && item->checkState() == Qt::Checked;
        if (checked != m_marks[ch][row]) {
            changed = row;
            break;
        }
    }
    if (changed < 0)
        return;
    // With row 1 marked, ticking row 3 finds row 3 changed, clears row 1 and stores source 4.
    // Unticking row 1 instead stores 0, for no source.
    const bool nowChecked = m_model->item(changed, 0)->checkState() == Qt::Checked;
    const int clicked = index.row();
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (row != clicked)
            if (QStandardItem* item = m_model->item(row, 0))
                item->setCheckState(Qt::Unchecked);
    RecordView r = record();
    if (nowChecked) {
        for (int k = 0; k < 64; ++k)
            m_marks[ch][k] = k == clicked;
        r.setI32(rd::channelOffset(ch) + rd::kChannelSelected, clicked + 1);
    } else {
        for (bool& mark : m_marks[ch])
            mark = false;
        r.setI32(rd::channelOffset(ch) + rd::kChannelSelected, 0);
    }
}

void CDigitalChannelConfig::onBtnAdd()
{
    // Entries sit together, so the row count is also the index of the new entry; below the limit
    // it lies within the channel's block.
    const int n = m_model->rowCount();
    const int ch = workingChannel();
    if (n >= rd::kMaxEntries) {
        FancyMessageBox::showMessage(tr("A channel holds at most 32 remote devices!"));
        return;
    }
    m_dialog->initDialog(nullptr, n, m_device, ch);
    if (m_dialog->exec() != QDialog::Accepted)
        return;
    char entry[rd::kEntrySize];
    m_dialog->getRemoteDevice(entry);
    // An entry without an address would end the list for showChannel, so it is dropped.
    if (RecordView(entry, rd::kEntrySize).text(rd::kAddress, rd::kAddressWidth).isEmpty()) {
        std::memset(entry, 0, sizeof entry);
        return;
    }
    auto* number = pageform::cell(QString::number(n + 1));
    number->setCheckable(true);
    number->setCheckState(Qt::Unchecked);
    m_model->appendRow(number);
    setRowCells(n, entry);
    std::memcpy(m_record + rd::entryOffset(ch, n), entry, rd::kEntrySize);
    std::memset(entry, 0, sizeof entry);
}

void CDigitalChannelConfig::onDoubleClickedRow(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= rd::kMaxEntries)
        return;
    const int ch = workingChannel();
    const int row = index.row();
    // Points into the record itself. The copy below replaces this entry only when the dialog was
    // accepted with an address.
    char* stored = m_record + rd::entryOffset(ch, row);
    m_dialog->initDialog(stored, 0, m_device, ch);
    if (m_dialog->exec() != QDialog::Accepted)
        return;
    char entry[rd::kEntrySize];
    m_dialog->getRemoteDevice(entry);
    if (!RecordView(entry, rd::kEntrySize).text(rd::kAddress, rd::kAddressWidth).isEmpty()) {
        setRowCells(row, entry);
        std::memcpy(stored, entry, rd::kEntrySize);
    }
    std::memset(entry, 0, sizeof entry);
}

void CDigitalChannelConfig::onBtnDelete()
{
    const int n = m_model->rowCount();
    if (m_selectedRow < 0 || m_selectedRow >= n || m_selectedRow >= rd::kMaxEntries)
        return;
    const int ch = workingChannel();
    const int gone = m_selectedRow;
    char* first = m_record + rd::entryOffset(ch, 0);
    const int kept = std::min(n, rd::kMaxEntries);
    // Closes the gap and clears the freed end, so that the list still stops at an empty address.
    // With 5 rows and row 1 gone, entries 2 to 4 move to 1 to 3, then entries 4 to 31 are zeroed.
    // The two ranges can overlap, hence memmove.
    std::memmove(first + gone * rd::kEntrySize, first + (gone + 1) * rd::kEntrySize,
                 size_t(kept - gone - 1) * rd::kEntrySize);
    std::memset(first + (kept - 1) * rd::kEntrySize, 0, size_t(rd::kMaxEntries - kept + 1) * rd::kEntrySize);
    m_model->removeRow(gone);
    m_selectedRow = -1;
    // The source in use stays the same device: it moved up with the rest, or is gone.
    RecordView r = record();
    const int64_t selected = rd::channelOffset(ch) + rd::kChannelSelected;
    // The source counts from 1 and gone from 0: with row 1 deleted, source 2 becomes 0, source 4
    // becomes 3 and source 1 stays.
    const int current = r.i32(selected);
    if (current == gone + 1)
        r.setI32(selected, 0);
    else if (current > gone + 1)
        r.setI32(selected, current - 1);
    rebuildMarks(ch);
}

// The channel list and the enable box are left out, so a disabled channel can be left or enabled
// again. The time and sync locks hold even when the channel is enabled.
void CDigitalChannelConfig::onSetBtnEnable(int state)
{
    const bool on = state == Qt::Checked;
    for (QWidget* w : std::initializer_list<QWidget*>{m_sync, m_decode, m_mode, m_table, m_add, m_delete, m_tourTime})
        w->setEnabled(on);
    m_time->setEnabled(on && !m_timeLock);
    if (on && m_syncLocked)
        m_sync->setEnabled(false);
}

// Only the upper limit applies while typing; a lower one would turn the 1 of 120 into 10. The new
// text calls this again with 600, which passes.
void CDigitalChannelConfig::onTourTimeChanged(const QString& text)
{
    if (TourValue(text) > 600)
        m_tourTime->setText(QStringLiteral("600"));
}

void CDigitalChannelConfig::onTourTimeEditingFinished()
{
    // Once editing ends both limits apply, so 5 or an empty field becomes 10.
    const int v = TourValue(m_tourTime->text());
    if (v > 600)
        m_tourTime->setText(QStringLiteral("600"));
    else if (v < 10)
        m_tourTime->setText(QStringLiteral("10"));
}

void CDigitalChannelConfig::onSaveConfig()
{
    const int n = channelCount();
    const int ch = m_channel->currentData().toInt();
    // With All selected, channel 0 is stored and its block, device list included, overwrites the
    // others. Decode priority and sync mode are kept in separate arrays of 4 bytes per channel and
    // need copies of their own.
    if (ch == n) {
        storeChannel(0);
        RecordView r = record();
        for (int c = 1; c < n; ++c) {
            std::memcpy(m_record + rd::channelOffset(c), m_record + rd::channelOffset(0), rd::kChannelSize);
            r.setU32(rd::kDecodePriority + 4 * c, r.u32(rd::kDecodePriority));
            r.setI32(rd::kSyncMode + 4 * c, r.i32(rd::kSyncMode));
        }
    } else {
        storeChannel(ch);
    }
    CConfigPageBase::onSaveConfig();
}
