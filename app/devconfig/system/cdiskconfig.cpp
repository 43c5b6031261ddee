/*
 * Lists a recorder's disk partitions and sends the device operations on them: change of type,
 * format, recover and partition. onUpdateConfig turns the record into rows that carry their
 * position in the record, and a click on a row turns that back into the selection which the
 * operation handlers need. After the user confirms, send writes the request into the operation
 * block of the same record and queues a save. operationEnded receives the outcome, tells the user
 * and, on success, asks for the record again. That reload clears the selection, so a row has to be
 * picked anew before the next operation.
 */
#include "cdiskconfig.h"

#include <QApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QToolButton>
#include <QtDebug>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "cdiskpartitionwidget.h"
#include "cgloballogic.h"
#include "csavequeue.h"
#include "cmessagebox.h"
#include "deviceconfigcontext.h"
#include "fancymessagebox.h"
#include "pageform.h"

using configrecord::RecordView;

namespace {

// Reads the time as 32-bit fields: year, month and day at 0, 4 and 8, then hour, minute and second
// at 16, 20 and 24; the four bytes at 12 are skipped. Values that form no valid date are still
// printed as numbers, so an all-zero time gives "0000-00-00 00:00:00".
QString TimeText(const RecordView& r, int64_t at)
{
    const int y = r.i32(at), mo = r.i32(at + 4), d = r.i32(at + 8);
    const int h = r.i32(at + 16), mi = r.i32(at + 20), s = r.i32(at + 24);
    const QDateTime t(QDate(y, mo, d), QTime(h, mi, s, 0));
    if (t.isValid())
        return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

// Takes the index in the record's disk array, not the disk number shown to the user, and checks no
// range: callers must keep it from 0 to kDiskMax - 1.
int64_t DiskAt(int disk)
{
    return CDiskConfig::kDisks + int64_t(CDiskConfig::kDiskSize) * disk;
}

// Partitions are nested in their disk's entry: partition 2 of disk 1 lies at kDisks + kDiskSize +
// kPartitions + 2 * kPartitionSize. Both indexes start at 0 and are not checked here.
int64_t PartitionAt(int disk, int partition)
{
    return DiskAt(disk) + CDiskConfig::kPartitions + int64_t(CDiskConfig::kPartitionSize) * partition;
}

}  // namespace

CDiskConfig::CDiskConfig(QWidget* parent) : CConfigPageBase(parent)
{
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    // Each save asks the device for an operation: a later one never takes its place.
    setSavesReplace(false);
    setObjectName(QStringLiteral("CDiskConfig"));
    resize(915, 505);
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(15);
    grid->setContentsMargins(40, 40, 20, 20);

    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableViewDisk"));
    m_table->setMinimumSize(600, 300);
    m_table->setContextMenuPolicy(Qt::NoContextMenu);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    m_model = new QStandardItemModel(this);
    m_model->setHorizontalHeaderLabels({tr("No."), tr("Type"), tr("Status"), tr("Total Size"), tr("Free Size"),
                                        tr("Record StartTime"), tr("Record EndTime")});
    m_table->setModel(m_model);
    // A date wrapped onto two lines is read as two values.
    m_table->setWordWrap(false);
    // Needs the model in place, since it measures titles and values; onUpdateConfig calls it again
    // once there are rows.
    fitColumns();
    grid->addWidget(m_table, 0, 0, 8, 1);

    // The order is shared with the handlers array below, which is matched by index, and with
    // m_operations[1], taken as the snapshot button. An entry added or moved here needs the same
    // change there, and both loops count to 7.
    const std::pair<const char*, const char*> buttons[] = {
        {"toolButtonRWDisk", "R/W Disk"},         {"toolButtonSnapshotDisk", "Snapshot Disk"},
        {"toolButtonReadOnlyDisk", "Read Only Disk"}, {"toolButtonRedundantDisk", "Redundant Disk"},
        {"toolButtonFormat", "Format"},           {"toolButtonRecover", "Recover"},
        {"toolButtonPartition", "Partition"}};
    for (int i = 0; i < 7; ++i) {
        auto* b = new QToolButton(this);
        b->setText(tr(buttons[i].second));
        b->setFixedSize(120, 30);
        // The style sheet knows the buttons by one name; the form's stays a property.
        b->setProperty("formName", QLatin1String(buttons[i].first));
        b->setObjectName(QStringLiteral("EnableToolButton"));
        grid->addWidget(b, i, 1, 1, 2);
        m_operations << b;
    }
    m_snapshot = m_operations[1];
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 1);
    QToolButton* cancel = pageform::commandButton(this, "toolButtonCancel", QT_TR_NOOP("Cancel"));
    grid->addWidget(cancel, 8, 2);
    grid->setColumnStretch(0, 1);

    connect(m_table, &QTableView::clicked, this, &CDiskConfig::onClickedTableViewDisk);
    connect(cancel, &QToolButton::clicked, this, &CDiskConfig::returnToMainPanel);
    void (CDiskConfig::*handlers[])() = {&CDiskConfig::onClickedBtnReadWriteDisk, &CDiskConfig::onClickedBtnSnapshotDisk,
                                      &CDiskConfig::onClickedBtnReadOnlyDisk,  &CDiskConfig::onClickedBtnRedundantDisk,
                                      &CDiskConfig::onClickedBtnFormatDisk,    &CDiskConfig::onClickedBtnRecoverDisk,
                                      &CDiskConfig::onClickedBtnPartitionDisk};
    for (int i = 0; i < 7; ++i)
        connect(m_operations[i], &QToolButton::clicked, this, handlers[i]);
}

// The form's widths, widened where a title or a value would not be read whole: the font
// and the sheet's padding are known only once the page is polished and filled.
void CDiskConfig::fitColumns()
{
    static constexpr int kWidths[] = {60, 80, 80, 70, 70, 130, 130};
    QHeaderView* header = m_table->horizontalHeader();
    for (int c = 0; c < int(std::size(kWidths)); ++c) {
        // A column with a selected row shows its title in bold.
        QFont bold = header->font();
        bold.setBold(true);
        QStyleOptionHeader title;
        title.initFrom(header);
        title.fontMetrics = QFontMetrics(bold);
        title.orientation = Qt::Horizontal;
        title.section = c;
        title.text = m_model->headerData(c, Qt::Horizontal).toString();
        // The sheet adds its padding to the contents given; the title itself is those contents.
        const QSize text(title.fontMetrics.horizontalAdvance(title.text), title.fontMetrics.height());
        const int titleWidth = header->style()->sizeFromContents(QStyle::CT_HeaderSection, &title, text, header).width();
        // sizeHintForColumn is public in QAbstractItemView but protected in QTableView, hence the
        // cast to the base class.
        const int values = static_cast<QAbstractItemView*>(m_table)->sizeHintForColumn(c);
        // The form's width is the lower limit: with 70 from the form, 64 for the title and 85 for
        // the values, the column gets 85.
        m_table->setColumnWidth(c, std::max({kWidths[c], titleWidth, values}));
    }
}

// Switches unit at 1024: 1023 gives "1023MB", 1024 gives "1.00GB" and 1536 gives "1.50GB". There
// is no larger unit, so big totals stay in GB.
QString CDiskConfig::sizeText(int64_t megabytes)
{
    if (megabytes < 1024)
        return QStringLiteral("%1MB").arg(megabytes);
    return QString::asprintf("%0.2fGB", double(megabytes) / 1024.0);
}

void CDiskConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    qCDebug(lcTorvikTrace, "Update StorageInfo");
    // The rows are read from a deep copy, so a write to m_record after this line can't mix old and
    // new values in the table.
    const QByteArray copy(m_record, configSize());
    const RecordView r(const_cast<char*>(copy.constData()), int32_t(copy.size()));
    m_model->removeRows(0, m_model->rowCount());
    using pageform::cell;
    QList<QStandardItem*> summary{cell(tr("All")), cell(tr("--")), cell(QString()), cell(QString()), cell(QString()),
                                  cell(QString()), cell(QString())};
    summary[0]->setData(-1, kDiskRole);
    summary[0]->setData(-1, kPartitionRole);
    // The summary row goes in first to stay on top. The model now owns its items, but the pointers
    // in summary remain valid, which lets the totals be filled in after the loop.
    m_model->appendRow(summary);
    // The sums are 64 bits wide because up to 64 partitions of 32-bit sizes can exceed the 32-bit
    // range.
    int64_t total = 0;
    int64_t free = 0;
    // The array holds 16 disks of 4 partitions: larger counts read no further.
    const int disks = configrecord::clampCount(r.i32(kDiskCount), kDiskMax);
    for (int d = 0; d < disks; ++d) {
        const int number = r.i32(DiskAt(d) + kDiskNumber);
        const int partitions = configrecord::clampCount(r.i32(DiskAt(d) + kPartitionCount), kPartitionMax);
        for (int p = 0; p < partitions; ++p) {
            const int64_t at = PartitionAt(d, p);
            const int type = r.i32(at + kPartType);
            // Types above 4 get no row and don't count towards the totals. Type 2 and negative
            // types do both, under the text for an unknown type.
            if (type > 4)
                continue;
            const QString typeText = type == 0   ? tr("Read/Wirte")
                                     : type == 1 ? tr("Read Only")
                                     : type == 3 ? tr("Redundant")
                                     : type == 4 ? tr("Snapshot")
                                                 : tr("Unknow");
            // The label uses the disk number from the record, and onClickedTableViewDisk parses
            // it, so its "%1-%2" form must stay in step with the sscanf there. The number is
            // widened before 1 is added so that the largest 32-bit value doesn't overflow.
            QList<QStandardItem*> row{cell(QStringLiteral("%1-%2").arg(int64_t(number) + 1).arg(p + 1)),
                                      cell(typeText),
                                      cell(r.i32(at + kPartState) == 0 ? tr("Normal") : tr("Error")),
                                      cell(sizeText(r.i32(at + kPartTotal))),
                                      cell(sizeText(r.i32(at + kPartFree))),
                                      cell(TimeText(r, at + kPartStart)),
                                      cell(TimeText(r, at + kPartEnd))};
            // The array index is kept beside the label because the two can differ: a disk with
            // number 4 at index 1 reads "5-1", yet its data is found at index 1.
            row[0]->setData(d, kDiskRole);
            row[0]->setData(p, kPartitionRole);
            total += r.i32(at + kPartTotal);
            free += r.i32(at + kPartFree);
            m_model->appendRow(row);
        }
    }
    summary[3]->setText(sizeText(total));
    summary[4]->setText(sizeText(free));
    fitColumns();
    // The rows were rebuilt, so the old indexes could now point at another disk; an operation
    // requires a new click first.
    m_diskNumber = m_partition = m_disk = -1;
    m_snapshot->setVisible(r.u8(kSnapshotOffered) != 0);
    for (QToolButton* b : m_operations)
        b->setEnabled(r.u8(kOperationsAllowed) != 0);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CDiskConfig::onSaveConfig()
{
    CConfigPageBase::onSaveConfig();
}

// Turns the clicked row into zero-based indexes: label "5-2" gives m_diskNumber 4 and m_partition
// 1, while m_disk comes from the row's stored array index. The selection is cleared before
// parsing, so a click on the summary row, whose label holds no pair of numbers, leaves nothing
// selected.
void CDiskConfig::onClickedTableViewDisk(QModelIndex index)
{
    if (!index.isValid())
        return;
    const QModelIndex first = m_model->index(index.row(), 0);
    const QByteArray text = m_model->data(first).toString().toLocal8Bit();
    int number = 0, partition = 0;
    m_diskNumber = m_partition = m_disk = -1;
    if (text.isEmpty() || std::sscanf(text.constData(), "%d-%d", &number, &partition) != 2 || number < 1
        || partition < 1)
        return;
    m_diskNumber = number - 1;
    m_partition = partition - 1;
    m_disk = m_model->data(first, kDiskRole).toInt();
}

// Tells the user itself when nothing is selected, so callers just return on false.
bool CDiskConfig::hasSelection() const
{
    if (m_diskNumber == -1 || m_partition == -1 || m_disk == -1) {
        FancyMessageBox::showMessage(tr("Please select a storage!"));
        return false;
    }
    return true;
}

bool CDiskConfig::ask(const QString& text) const
{
    // Escape and closing the box give no answer, which is not "Yes".
    return CMessageBox::question(QApplication::activeWindow(), tr("Prompt"), text, tr("Yes"), tr("No"), QString(), 0,
                                 -1)
           == 0;
}

// Fills the operation block with six 32-bit values at offsets 0 to 20. Here disk is the array
// index kept in m_disk, not the number in the label, and the two sizes are non-zero only for a
// partition request. The block is zeroed first so that nothing from an earlier operation is sent
// along.
void CDiskConfig::send(int action, int disk, int partition, int newType, int32_t recordSize, int32_t pictureSize)
{
    std::memset(m_record + kOperation, 0, kOperationSize);
    RecordView r(m_record, configSize());
    r.setI32(kOperation, action);
    r.setI32(kOperation + 4, disk);
    r.setI32(kOperation + 8, partition);
    r.setI32(kOperation + 12, newType);
    r.setI32(kOperation + 16, recordSize);
    r.setI32(kOperation + 20, pictureSize);
    // The operation's answer is told by what was sent, whatever the block holds by then.
    saveWith({std::nullopt, {}, [this, action](const CSaveQueue::Save& save, const CSaveQueue::Outcome& outcome) {
                  operationEnded(save.device, action, outcome);
              }});
}

// Common path of the operations that need no further input. The selection is tested first, so
// without one the user gets the hint and no question. The question arrives as source text and is
// translated here.
void CDiskConfig::operate(const char* question, int action, int newType)
{
    if (!hasSelection() || !ask(tr(question)))
        return;
    send(action, m_disk, m_partition, newType, 0, 0);
}

// The types passed by these handlers are the codes onUpdateConfig reads back from a partition: 0
// read and write, 1 read only, 3 redundant, 4 snapshot.
void CDiskConfig::onClickedBtnReadWriteDisk()
{
    operate("This Operation will Set the Storage Equipment As Work Disk ,can be read or written", SetType, 0);
}

void CDiskConfig::onClickedBtnSnapshotDisk()
{
    operate("This Operation will Set the Storage Equipment As Snapshot Disk, and Store Snapshot Only, Are You Sure to "
            "Execute?",
            SetType, 4);
}

void CDiskConfig::onClickedBtnReadOnlyDisk()
{
    operate("This Operation will Set the Storage Equipment Read Only, All the Video Record will not be Covered, Are "
            "You Sure to Execute?",
            SetType, 1);
}

void CDiskConfig::onClickedBtnRedundantDisk()
{
    operate("This Operation will Set the Storage Equipment As Redundant Disk, and Store Redundancy Only, Are You Sure "
            "to Execute?",
            SetType, 3);
}

void CDiskConfig::onClickedBtnFormatDisk()
{
    operate("This Operation Will Clear All Video Record In the Storage Equipment, Click OK to Continue, Click Cancel "
            "to Suspend",
            Format, 0);
}

void CDiskConfig::onClickedBtnRecoverDisk()
{
    operate("Are You Sure to Execute?", Recover, 0);
}

// Unlike the other operations this one concerns the whole disk: it adds up the disk's present
// partitions, lets the dialog work on the sizes and asks for confirmation last. The record is not
// written before send, so leaving at an earlier step changes nothing.
void CDiskConfig::onClickedBtnPartitionDisk()
{
    if (!hasSelection())
        return;
    const RecordView r(m_record, configSize());
    if (m_disk < 0 || m_disk >= kDiskMax)
        return;
    const int partitions = configrecord::clampCount(r.i32(DiskAt(m_disk) + kPartitionCount), kPartitionMax);
    // One read-only partition is enough to refuse, whether it is the selected one or another on
    // the same disk; the loop below looks at the rest.
    bool readOnly = m_partition < kPartitionMax && r.i32(PartitionAt(m_disk, m_partition) + kPartType) == 1;
    int64_t recordSize = 0;
    int64_t pictureSize = 0;
    for (int p = 0; p < partitions; ++p) {
        const int type = r.i32(PartitionAt(m_disk, p) + kPartType);
        const int32_t size = r.i32(PartitionAt(m_disk, p) + kPartTotal);
        readOnly = readOnly || type == 1;
        // Snapshot space is kept apart from all other types. With 400000 of type 0 and 100000 of
        // type 4, the dialog starts with 400000 for records, 100000 for pictures and 500000 for
        // the disk.
        if (type == 4)
            pictureSize = size;
        else
            recordSize += size;
    }
    if (readOnly) {
        FancyMessageBox::showMessage(tr("Just read the disk can not be partitioned"));
        return;
    }
    CDiskPartitionWidget dialog(nullptr);
    // The sizes are summed in 64 bits but the dialog's fields hold 32, so they are limited to 0 to
    // INT32_MAX instead of wrapping round.
    dialog.m_recordSize = int32_t(std::clamp<int64_t>(recordSize, 0, INT32_MAX));
    dialog.m_pictureSize = int32_t(std::clamp<int64_t>(pictureSize, 0, INT32_MAX));
    dialog.m_diskSize = int32_t(std::clamp<int64_t>(recordSize + pictureSize, 0, INT32_MAX));
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (!ask(tr("Are You Sure to Execute?")))
        return;
    // The sizes are read back from the dialog after it was accepted. The partition is sent as 0,
    // whichever row was selected, because the request divides the disk.
    send(Partition, m_disk, 0, 0, dialog.m_recordSize, dialog.m_pictureSize);
}

void CDiskConfig::onUpdateSaveOpertionStorageInfoResult(long, int, int, int)
{
    // Each operation's end reaches the page from the save queue, in order, also when the
    // operation ended unanswered; the relayed answer adds nothing to it.
}

// Handles the outcome for the action that was sent: zero or more is success, negative values are
// told apart below. Messages go through say, which names the device and keeps silent if the queue
// is already telling something; the reload and the reboot request happen either way.
void CDiskConfig::operationEnded(long device, int action, const CSaveQueue::Outcome& outcome)
{
    // Unanswered, the queue told why; an answer it told itself (late, or the library's
    // time-out) gets no second word, but is acted on.
    if (!outcome.answered)
        return;
    CSaveQueue* queue = CSaveQueue::instance();
    const bool quiet = queue->telling();
    const auto say = [&](const QString& text) {
        if (!quiet)
            queue->tell(CSaveQueue::named(device, text));
    };
    const int result = outcome.result;
    if (result >= 0) {
        say(tr("Save success"));
        // The library writes the record while it reloads: no operation meanwhile. A
        // device no longer shown is read when it is shown again.
        if (device == DeviceConfigContext::deviceId) {
            setDisabled(true);
            emit getConfigByRefush(kType, m_record, configSize());
        }
        return;
    }
    switch (result) {
    // This result counts as done but calls for a restart, so the text depends on the action and
    // the reboot is requested for the device that answered. No reload is asked for here, unlike
    // after a plain success.
    case -100:
        say(action == Partition ? tr("Partition success,Need to reboot!")
            : action == Format  ? tr("Format has finished!")
                                : tr("Save success!"));
        CGlobalLogic::instance()->rebootDevice(int32_t(device));
        break;
    case -15:
        say(tr("No power"));
        break;
    case -4:
        say(tr("Timeout"));
        break;
    // Any other negative result is a general failure. As with the two codes above, the page stays
    // usable and the record is not read again.
    default:
        say(tr("Save config failed!"));
        break;
    }
}
