/*
 * Shows the channel modes held in a device record as a table and writes the chosen row back as the
 * current mode. onUpdateConfig fills everything from m_record: buildTable picks the columns and
 * rows, showPlayback the figures below them. A row number equals the mode's index in the record
 * throughout, and column 0 carries the check box. A click moves the check mark and refreshes the
 * figures, but the record changes only in onSaveConfig, just before the base class takes over.
 */
#include "cchannelmodeconfig.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>

#include "pageform.h"

using configrecord::RecordView;

namespace {

// A heading and the byte its count occupies within a block of a mode. A mode has two blocks,
// network at 0 and virtual at kVirtual, and one offset can carry different headings: 3 is AHDH in
// the virtual block and 1080P in the network one.
struct Column {
    const char* name;
    int offset;
};

// Array order is display order, not byte order. Offset 6 appears in neither table, since kPlayback
// reads another figure there.
constexpr Column kVirtualColumns[] = {{"AHDH", 3}, {"AHDNH", 12}, {"AHDM", 2}, {"AHDL", 1}, {"D1", 0},  {"HD1", 5},
                                      {"CIF", 4},  {"4M", 13},    {"720N", 14}, {"3M", 9},  {"5M", 10}, {"4K", 16},
                                      {"3M_N", 17}, {"4M_N", 18}, {"5M_N", 19}, {"4K_N", 20}};
constexpr Column kNetColumns[] = {{"1080P", 3}, {"960P", 8},  {"720P", 2},  {"960H", 1},  {"D1", 0},
                                  {"3M", 9},    {"5M", 10},   {"1080N", 12}, {"4M", 13},  {"720N", 14},
                                  {"4K", 16},   {"3M_N", 17}, {"4M_N", 18}, {"5M_N", 19}, {"4K_N", 20}};

QStandardItem* CountItem(int count)
{
    return pageform::cell(count == 0 ? QStringLiteral(".") : QString::number(count));
}

QStandardItem* CheckItem(bool checked)
{
    auto* item = new QStandardItem;
    item->setEditable(false);
    item->setCheckable(true);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

}  // namespace

CChannelModeConfig::CChannelModeConfig(QWidget* parent) : CConfigPageBase(parent)
{
    resize(829, 550);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(10);
    grid->setContentsMargins(30, 40, 30, 30);
    auto* captions = new QHBoxLayout;
    m_virtualCaption = pageform::label(this, "labelVirtualChannel", tr("VirtualChannel"));
    m_netCaption = pageform::label(this, "labelNetChannel", tr("NetChannel"));
    m_space = new QWidget(this);
    m_space->setObjectName(QStringLiteral("widgetSpace"));
    m_space->setMinimumWidth(200);
    captions->addStretch(1);
    captions->addWidget(m_virtualCaption);
    captions->addWidget(m_space);
    captions->addWidget(m_netCaption);
    captions->addStretch(1);
    grid->addLayout(captions, 0, 0, 1, 5);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableViewChannelMode"));
    grid->addWidget(m_table, 1, 0, 1, 5);

    m_playback = pageform::label(this, "labelPlayback", tr("PlayBackMaxSupport"));
    m_playbackNum = pageform::label(this, "labelPlsybackNum", QString());
    m_default = pageform::label(this, "labelPlaybackDefault", tr("PlaybackDefault"));
    m_defaultNum = pageform::label(this, "labelPlaybackDefaultNum", QString());
    grid->addWidget(m_playback, 2, 0);
    grid->addWidget(m_playbackNum, 2, 1);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 2);
    auto* defaults = new QHBoxLayout;
    defaults->addWidget(m_default);
    defaults->addWidget(m_defaultNum);
    grid->addLayout(defaults, 2, 3);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 4);

    initConfig(kType, &m_record, kSize);
    m_model = new QStandardItemModel(this);
    m_table->setModel(m_model);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(m_table, &QTableView::clicked, this, &CChannelModeConfig::onClickedDevicesTable);
}

int CChannelModeConfig::modeCount() const
{
    // The record holds 32 modes; a larger count from the device lists those 32.
    return configrecord::clampCount(RecordView(m_record, kSize).i32(kModeCount), kMaxModes);
}

void CChannelModeConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    // buildTable only hides these, so they are shown again first; otherwise a caption hidden for
    // an earlier record would stay hidden.
    m_virtualCaption->show();
    m_netCaption->show();
    m_space->show();
    buildTable();
    showPlayback(RecordView(m_record, kSize).i32(kCurrentMode));
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CChannelModeConfig::buildTable()
{
    const RecordView r(m_record, kSize);
    const int n = modeCount();
    // True when at least one listed mode has a count at that byte; a column empty in all of them
    // is dropped. For mode 2 and the virtual 4M column the byte is 136 + 64 * 2 + 32 + 13 = 309.
    auto present = [&](int block, int offset) {
        for (int m = 0; m < n; ++m)
            if (r.u8(kModes + kModeSize * m + block + offset) > 0)
                return true;
        return false;
    };
    // These hold indexes into the column arrays. Headings and rows walk them in the same order,
    // which keeps each count under its heading.
    QList<int> virtualShown, netShown;
    for (int c = 0; c < int(std::size(kVirtualColumns)); ++c)
        if (present(kVirtual, kVirtualColumns[c].offset))
            virtualShown << c;
    for (int c = 0; c < int(std::size(kNetColumns)); ++c)
        if (present(0, kNetColumns[c].offset))
            netShown << c;
    const bool hasVirtual = !virtualShown.isEmpty();
    const bool hasNet = !netShown.isEmpty();

    m_headers.clear();
    if (hasVirtual) {
        m_headers << QStringLiteral(" ");
        for (int c : virtualShown)
            m_headers << QLatin1String(kVirtualColumns[c].name);
    }
    if (hasNet) {
        m_headers << QStringLiteral(" ");
        for (int c : netShown)
            m_headers << QLatin1String(kNetColumns[c].name);
    }
    m_model->clear();
    // clear also drops the old columns. Setting the labels creates the new ones, so the widths
    // must come after it.
    m_model->setHorizontalHeaderLabels(m_headers);
    m_table->setModel(m_model);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (!m_headers.isEmpty()) {
        // Within the frame, so that columns that fit need no scroll bar.
        const int inner = m_table->width() - 2 * m_table->frameWidth();
        // Equal shares, but at least 50 pixels: an inner width of 760 gives 76 each for 10
        // headings, while 20 headings would get 38 and are held at 50.
        const int width = std::max(50, inner / int(m_headers.size()));
        for (int c = 0; c < m_headers.size(); ++c)
            m_table->setColumnWidth(c, width);
    }
    if (hasVirtual && !hasNet) {
        m_space->hide();
        m_netCaption->hide();
    } else if (hasNet && !hasVirtual) {
        m_virtualCaption->hide();
        m_space->hide();
    }
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->horizontalHeader()->setSortIndicatorShown(true);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);

    // A current mode outside the table checks no row.
    const int current = r.i32(kCurrentMode);
    for (int m = 0; m < n; ++m) {
        const int32_t e = kModes + kModeSize * m;
        QList<QStandardItem*> row;
        if (hasVirtual) {
            row << CheckItem(m == current);
            for (int c : virtualShown)
                row << CountItem(r.u8(e + kVirtual + kVirtualColumns[c].offset));
        }
        if (hasNet) {
            // With both groups shown the check box already stands in column 0, so this group opens
            // with an empty spacer. Alone, the network group carries the check box itself, and
            // column 0 is the one to read either way.
            if (hasVirtual) {
                auto* blank = new QStandardItem;
                blank->setEditable(false);
                row << blank;
            } else {
                row << CheckItem(m == current);
            }
            for (int c : netShown)
                row << CountItem(r.u8(e + kNetColumns[c].offset));
        }
        // With no columns at all the mode still takes a row, so rows and modes keep matching.
        if (row.isEmpty())
            m_model->insertRow(m_model->rowCount());
        else
            m_model->appendRow(row);
    }
}

// Reads the maximum from the network block and the default from the same place in the virtual one.
// Row 2 starts at 136 + 128 = 264, so they are bytes 270 and 302. The row is the record's current
// mode on load and the clicked row afterwards.
void CChannelModeConfig::showPlayback(int row)
{
    const RecordView r(m_record, kSize);
    // The row may be the device's own value: no offset from it before its range test.
    const bool inTable = row >= 0 && row < kMaxModes;
    const int32_t e = inTable ? kModes + kModeSize * row : 0;
    const int max = inTable ? r.u8(e + kPlayback) : 0;
    const int def = inTable ? r.u8(e + kVirtual + kPlayback) : 0;
    const bool shown = r.u8(kPlaybackFlag) != 0 && max != 0;
    m_playback->setVisible(shown);
    m_playbackNum->setVisible(shown);
    // The default appears only when it differs: 16 and 16 shows the maximum alone, 16 and 8 shows
    // both.
    const bool defaultShown = shown && def != max;
    m_default->setVisible(defaultShown);
    m_defaultNum->setVisible(defaultShown);
    if (shown)
        m_playbackNum->setText(QString::number(max));
    if (defaultShown)
        m_defaultNum->setText(QString::number(def));
}

void CChannelModeConfig::onClickedDevicesTable(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // All rows are cleared before the clicked one is set, so the boxes act as one choice, and a
    // click on the box already checked leaves it checked.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (QStandardItem* item = m_model->item(row, 0))
            item->setCheckState(Qt::Unchecked);
    if (QStandardItem* item = m_model->item(index.row(), 0))
        item->setCheckState(Qt::Checked);
    m_table->setCurrentIndex(index);
    showPlayback(index.row());
}

void CChannelModeConfig::onSaveConfig()
{
    RecordView r(m_record, kSize);
    // With no row checked the record keeps its current mode. A device value of 40, say, matches
    // none of the at most 32 rows and stays in the record unless a row is clicked.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QStandardItem* item = m_model->item(row, 0);
        if (item && item->isCheckable() && item->checkState() == Qt::Checked) {
            r.setI32(kCurrentMode, row);
            break;
        }
    }
    CConfigPageBase::onSaveConfig();
}
