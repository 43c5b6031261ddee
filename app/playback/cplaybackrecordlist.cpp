/*
 * Lists the recordings of a search in a table and drives their playback and downloads.
 * onRecordSearched appends a row and stores the record's fields as roles on its column-0 item,
 * from which recordOfRow rebuilds the structure for playing or downloading. A row's buttons carry
 * the row number as their id. Downloads start from these buttons; signals of CGlobalLogic then
 * report back, and the slots look up the row by the reported file name and update its roles and
 * pictures. A new download, by file or by time, starts only while the shared m_downloading flag is
 * clear.
 */
#include "cplaybackrecordlist.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <cstring>

#include "cdesktopseams.h"
#include "cdownloadbytimedialog.h"
#include "cdownloadbytimefinisheddialog.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "citemoperationwidget.h"
#include "citemprocessbardelegate.h"
#include "cmessagebox.h"
#include "cmodelmanager.h"
#include "fancymessagebox.h"
#include "recordtext.h"
#include "recordtexts.h"
#include "tracelog.h"

namespace {

// A lookup that returns zero or less gives an empty name, so a recording of an unknown device is
// still listed.
QString DeviceName(long device)
{
    Kalvo_DeviceInfo info{};
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(device), &info) <= 0)
        return QString();
    return recordtext::Text(info.Name);
}

QString Icon(const QString& name)
{
    return getSkinPath() + QStringLiteral("/icons/") + name;
}

// Starting widths in pixels, in the order of the Column enum; a new column needs its entry here,
// as the constructor reads one for each.
constexpr int kWidths[] = {120, 120, 120, 150, 150, 120, 25};

}  // namespace

CPlaybackRecordList::CPlaybackRecordList(int firstWnd, QWidget* parent)
    : CPlaybackRecordBase(firstWnd, parent)
    , m_fileButtons(new QButtonGroup(this))
    , m_timeButtons(new QButtonGroup(this))
{
    m_view = new QTableView(this);
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view);
    m_model = new QStandardItemModel(0, ColumnCount, this);
    m_model->setHorizontalHeaderLabels({tr("Device Name"), tr("Channel Name"), tr("Record Type"), tr("Begin Time"),
                                        tr("End Time"), tr("Record Length"), tr("Operation")});
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Done after setModel, because the header has no sections to resize until it knows the model's
    // columns.
    for (int c = 0; c < ColumnCount; ++c)
        m_view->setColumnWidth(c, kWidths[c]);
    m_view->setItemDelegateForColumn(ColLength, new CItemProcessbarDelegate(this));
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);

    connect(m_view, &QTableView::doubleClicked, this, &CPlaybackRecordList::onDoubleClickedRow);
    // The buttons join their group under their row number, so idClicked hands the slots the row
    // itself.
    connect(m_fileButtons, &QButtonGroup::idClicked, this, &CPlaybackRecordList::onOpenFile);
    connect(m_timeButtons, &QButtonGroup::idClicked, this, &CPlaybackRecordList::onTimeDownloadBtnClicked);
    CGlobalLogic* logic = CGlobalLogic::instance();
    // These reports can concern recordings that are no longer listed, so the slots must cope with
    // finding no row.
    connect(logic, &CGlobalLogic::updateDownloadFilesPos, this, &CPlaybackRecordList::onUpdateDownloadFilesPos);
    connect(logic, &CGlobalLogic::updateDownloadFileState, this, &CPlaybackRecordList::onUpdateDownloadFileState);
    connect(logic, &CGlobalLogic::downloadByTimePosChanged, this, &CPlaybackRecordList::onDownloadByTimePosChanged);
    connect(logic, &CGlobalLogic::downloadByTimeState, this, &CPlaybackRecordList::onDownloadByTimeState);
}

// The column-0 item carries all roles of the row. A row outside the model gives nullptr, which
// callers holding a possibly stale row number test for.
QStandardItem* CPlaybackRecordList::rowItem(int row) const
{
    return row >= 0 && row < m_model->rowCount() ? m_model->item(row, ColDevice) : nullptr;
}

// Null when the row has no such button, as with a type 2 recording of source 0.
QToolButton* CPlaybackRecordList::fileButton(int row) const
{
    return qobject_cast<QToolButton*>(m_fileButtons->button(row));
}

// Null for recordings of source 0 and for those with a FileSize of 0, which get no time download.
QToolButton* CPlaybackRecordList::timeButton(int row) const
{
    return qobject_cast<QToolButton*>(m_timeButtons->button(row));
}

// Takes one answer of a search. A negative result shows a message and adds no row. Channels count
// from 0 in the library and from 1 on screen, so channel 3 is reported as 4.
void CPlaybackRecordList::onRecordSearched(long device, long channel, Kalvo_RecordInfo record, int result)
{
    const QString deviceName = DeviceName(device);
    if (result < 0) {
        if (result == KALVO_ERR_UNSUPPORTED)
            FancyMessageBox::showMessage(tr("Function does not support"));
        else if (result == KALVO_ERR_PARAM)
            FancyMessageBox::showMessage(deviceName + tr("channel:") + QString::number(channel + 1) +
                                         tr("no record file"));
        else
            FancyMessageBox::showMessage(tr("Record search failed: %1").arg(result));
        return;
    }
    // The old row count becomes the new row's number and the id of its buttons: with five rows
    // listed, the next is row 5. Rows must therefore not be inserted in the middle or removed
    // singly, or the ids would point at other recordings.
    const int row = m_model->rowCount();
    m_model->insertRows(row, 1);
    m_view->setRowHeight(row, 20);
    const auto centred = [this, row](int column, const QString& text) {
        auto* item = new QStandardItem;
        item->setData(text, Qt::EditRole);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        m_model->setItem(row, column, item);
        return item;
    };
    const QDateTime start = QDateTime::fromSecsSinceEpoch(record.StartTime);
    const QDateTime end = QDateTime::fromSecsSinceEpoch(record.EndTime);
    const QString format = QStringLiteral("yyyy-MM-dd,hh:mm:ss");
    QStandardItem* first = centred(ColDevice, deviceName);
    centred(ColChannel, CModelManager::instance()->channelDisplayName(device, record.Channel));
    centred(ColType, recordtexts::typeText(record.Type));
    centred(ColBegin, start.toString(format));
    centred(ColEnd, end.toString(format));
    auto* length = new QStandardItem;
    length->setData(recordtexts::sizeText(record.FileSize) + QLatin1Char(' ') +
                        recordtexts::lengthText(start.secsTo(end)),
                    Qt::EditRole);
    length->setTextAlignment(Qt::AlignHCenter);
    length->setEditable(false);
    m_model->setItem(row, ColLength, length);

    // The cells hold texts formatted for display, so what a later play or download needs is kept
    // separately in these roles, read back by recordOfRow.
    first->setData(record.Window, RoleWindow);
    first->setData(record.DeviceID, RoleDevice);
    first->setData(record.Channel, RoleChannel);
    first->setData(record.Type, RoleType);
    // The cast keeps the full 64-bit count of seconds, which toLongLong later returns unchanged.
    first->setData(qint64(record.StartTime), RoleStart);
    first->setData(qint64(record.EndTime), RoleEnd);
    first->setData(record.FileSize, RoleSize);
    first->setData(m_source, RoleSource);
    first->setData(recordtext::Text(record.FileName), RoleFileName);
    first->setData(record.Provider, RoleProvider);

    auto* operations = new CItemOperationWidget(this);
    // Entering the button in its group under the row number is what ties a click to its recording;
    // fileButton and timeButton rely on the same id.
    const auto add = [operations](QButtonGroup* group, int id, const QString& icon, const QString& tip) {
        auto* button = new QToolButton;
        button->setObjectName(QStringLiteral("EditDeviceButton"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        button->setFixedSize(18, 18);
        button->setIconSize(QSize(18, 18));
        button->setIcon(QIcon(Icon(icon)));
        button->setToolTip(tip);
        group->addButton(button, id);
        operations->addOperationWidget(button, -1);
    };
    // Recordings of source 0 are revealed in their folder instead of downloaded. For other sources
    // the size decides on the second button: a FileSize of 0 leaves only the whole download, 5000
    // adds the time download.
    if (record.Source == 0) {
        if (record.Type != 2)
            add(m_fileButtons, row, QStringLiteral("flag.png"), tr("Go to File"));
    } else {
        add(m_fileButtons, row, QStringLiteral("download.png"), tr("Download"));
        if (record.FileSize != 0)
            add(m_timeButtons, row, QStringLiteral("TimeDownload.png"), tr("Time Download"));
    }
    // The view owns the cell widget from here on and deletes it together with its row.
    m_view->setIndexWidget(m_model->index(row, ColOperation), operations);
    fitColumns(row);
}

// Measures all rows again with the font and header the view has when shown; onRecordSearched
// measures only the row it added.
void CPlaybackRecordList::showEvent(QShowEvent* event)
{
    CPlaybackRecordBase::showEvent(event);
    fitColumns();
}

// The given widths are floors: a header or a length text wider than its column (the
// "Operation" title, a length with its download percentage) widens it, never narrows it.
void CPlaybackRecordList::fitColumns(int fromRow)
{
    QHeaderView* header = m_view->horizontalHeader();
    // This minimum holds for every column, not just the last. Taking the larger value keeps
    // repeated calls from lowering it.
    header->setMinimumSectionSize(qMax(header->minimumSectionSize(), header->sectionSizeHint(ColOperation)));
    int length = qMax(kWidths[ColLength], header->sectionSizeHint(ColLength));
    const QFontMetrics metrics(m_view->font());
    // Each text is measured together with its bar text at 1000, the finished state, so the column
    // needn't grow while a download advances. A text 140 pixels wide asks for 152, above the 120
    // in kWidths.
    for (int r = fromRow; r < m_model->rowCount(); ++r)
        if (const QStandardItem* item = m_model->item(r, ColLength))
            length = qMax(length, metrics.horizontalAdvance(CItemProcessbarDelegate::barText(item->text(), 1000)) + 12);
    if (header->sectionSize(ColLength) < length)
        header->resizeSection(ColLength, length);
}

// buttons() returns a copy of the list, so removing inside the loops doesn't disturb them. The
// next search starts again at row 0 and so at id 0.
void CPlaybackRecordList::onClearRecordList()
{
    // The buttons go with their rows; their ids must not outlive them in the groups.
    for (QAbstractButton* b : m_fileButtons->buttons())
        m_fileButtons->removeButton(b);
    for (QAbstractButton* b : m_timeButtons->buttons())
        m_timeButtons->removeButton(b);
    m_model->removeRows(0, m_model->rowCount());
}

// A row outside the model gives a record of zeros, not an error. Fields without a role stay zero
// too, so no leftover memory reaches the library.
Kalvo_RecordInfo CPlaybackRecordList::recordOfRow(int row) const
{
    Kalvo_RecordInfo record;
    std::memset(&record, 0, sizeof record);
    const QStandardItem* item = rowItem(row);
    if (!item)
        return record;
    record.DeviceID = item->data(RoleDevice).toInt();
    record.Channel = item->data(RoleChannel).toInt();
    record.Type = item->data(RoleType).toInt();
    record.StartTime = item->data(RoleStart).toLongLong();
    record.EndTime = item->data(RoleEnd).toLongLong();
    record.FileSize = item->data(RoleSize).toInt();
    record.Window = item->data(RoleWindow).toInt();
    record.Provider = item->data(RoleProvider).toInt();
    record.Source = item->data(RoleSource).toInt();
    recordtext::Set(record.FileName, sizeof record.FileName, item->data(RoleFileName).toString());
    return record;
}

// Type 2 recordings go out through a signal of their own; the others are sent as a list of one,
// the form onPlayRecord uses too.
void CPlaybackRecordList::onDoubleClickedRow(const QModelIndex& index)
{
    if (index.row() < 0 || index.column() < 0 || !index.model())
        return;
    const Kalvo_RecordInfo record = recordOfRow(index.row());
    if (record.Type == 2)
        emit playAlarmRecord(record);
    else
        emit playRecords({record});
}

void CPlaybackRecordList::onRecordTypeSearch(int type)
{
    m_recordType = type;
}

// Marks only the rows added from now on, so the source has to be set before the search results
// arrive.
void CPlaybackRecordList::onGetRecordSource(int source)
{
    m_source = source;
}

// Adding the first window turns a pane index into a window number: with firstWindow() 16, pane 2
// is window 18. StopPlayback already receives a window number and must not add it again.
void CPlaybackRecordList::onPlayOrPause(int pane)
{
    CGlobalLogic::instance()->pausePlayback(firstWindow() + pane);
}

void CPlaybackRecordList::StopPlayback(int window)
{
    CGlobalLogic::instance()->stopPlayback(window);
}

void CPlaybackRecordList::onPlaybackFasted(int pane)
{
    CGlobalLogic::instance()->fastPlayback(firstWindow() + pane);
}

void CPlaybackRecordList::onPlaybackSlowed(int pane)
{
    CGlobalLogic::instance()->slowPlayback(firstWindow() + pane);
}

// The pane is ignored, as the selected row decides what is played. Single selection of whole rows
// puts all selected cells in one row, so the last cell serves as well as the first.
void CPlaybackRecordList::onPlayRecord(int)
{
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    if (m_model->rowCount() > 0 && !selected.isEmpty()) {
        emit playRecords({recordOfRow(selected.last().row())});
        return;
    }
    FancyMessageBox::showMessage(tr("Please select a record file!"));
    // Nothing was started, so both states are announced as true.
    emit playbackStoped(true);
    emit playbackPaused(true);
}

// The row must exist, since rowItem's result isn't tested here. Progress counts in thousandths and
// is stored twice: on column 0, where onOpenFile reads it, and on the length item, whose column
// the bar delegate draws.
void CPlaybackRecordList::setProgress(int row, int progress)
{
    rowItem(row)->setData(progress, RoleProgress);
    if (QStandardItem* length = m_model->item(row, ColLength))
        length->setData(progress, RoleProgress);
    m_view->viewport()->update();
}

void CPlaybackRecordList::setFileButton(int row, const QString& icon, const QString& tip)
{
    if (QToolButton* b = fileButton(row)) {
        b->setIcon(QIcon(Icon(icon)));
        b->setToolTip(tip);
    }
}

// The icon's file name is kept as a property, because a QIcon made from it is not compared by
// name. An empty tip leaves the present one in place.
void CPlaybackRecordList::setTimeButton(int row, const QString& icon, const QString& tip)
{
    if (QToolButton* b = timeButton(row)) {
        b->setIcon(QIcon(Icon(icon)));
        b->setProperty("picture", icon);
        if (!tip.isEmpty())
            b->setToolTip(tip);
    }
}

// One button serves the whole life of a download, and RoleProgress picks the action: 0 starts it,
// 1 to 999 offers to cancel, 1000 reveals the file. Source 0 goes straight to the folder, and
// provider 7 does nothing beyond that point.
void CPlaybackRecordList::onOpenFile(int row)
{
    QStandardItem* item = rowItem(row);
    if (!item)
        return;
    if (item->data(RoleSource).toInt() == 0) {
        CDesktopSeams::showInFolder(item->data(RoleFileName).toString());
        return;
    }
    if (item->data(RoleProvider).toInt() == 7)
        return;
    const int progress = item->data(RoleProgress).toInt();
    if (progress > 0 && progress < 1000) {
        const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                                 tr("Sure to cancel download?"), tr("Yes"), tr("No"), QString(), 0, -1);
        // Answer 0 is Yes; with another answer the download goes on. A progress above 0 means that
        // a position report has already stored the task number used here.
        if (answer == 0)
            CGlobalLogic::instance()->stopDownloadRecordFile(item->data(RoleDownloadTask).toInt());
        return;
    }
    if (progress >= 1000) {
        CDesktopSeams::showInFolder(item->data(RoleDownloadPath).toString());
        return;
    }
    // Tested after the progress cases, so a running download can still be cancelled and a finished
    // one opened. It also catches a second click made before the first report, while the progress
    // is still 0.
    if (m_downloading) {
        FancyMessageBox::showMessage(tr("the record is downloading, please wait a moment"));
        return;
    }
    const Kalvo_RecordInfo record = recordOfRow(row);
    if (CGlobalLogic::instance()->startDownloadRecordFile(&record) > 0) {
        // Without state 1, onUpdateDownloadFilesPos would ignore the progress of this row.
        item->setData(1, RoleDownloadState);
        setFileButton(row, QStringLiteral("delete.png"), tr("Cancel Download"));
        m_downloading = true;
    }
}

// Returns the first row, counted from the given one, where device, channel and file name all
// match, or -1. A negative start counts as 0.
int CPlaybackRecordList::findRow(long device, int channel, const QString& fileName, int from) const
{
    for (int row = qMax(0, from); row < m_model->rowCount(); ++row) {
        const QStandardItem* item = rowItem(row);
        if (item && item->data(RoleDevice).toLongLong() == device && item->data(RoleChannel).toInt() == channel &&
            item->data(RoleFileName).toString() == fileName)
            return row;
    }
    return -1;
}

void CPlaybackRecordList::onUpdateDownloadFilesPos(long device, int channel, int task, char* fileName,
                                                   char* localPath, long position)
{
    // The texts are copied at once: the report's buffers are not ours to keep.
    const QString name = QString::fromLocal8Bit(fileName);
    const QString path = QString::fromLocal8Bit(localPath);
    const int row = findRow(device, channel, name);
    if (row < 0)
        return;
    QStandardItem* item = rowItem(row);
    // Stored ahead of the state check: cancelling needs the task, and revealing the finished file
    // needs the path.
    item->setData(path, RoleDownloadPath);
    item->setData(task, RoleDownloadTask);
    // A late report for a cancelled row finds state -1 and doesn't bring its bar back.
    if (!m_model->item(row, ColLength) || item->data(RoleDownloadState).toInt() != 1)
        return;
    setProgress(row, int(position));
    // A position of 450 leaves the button on cancel; 1000 ends the row's download and makes the
    // button reveal the file.
    if (position >= 1000) {
        item->setData(0, RoleDownloadState);
        setFileButton(row, QStringLiteral("flag.png"), tr("Go to File"));
    }
}

// Finds rows by file name alone. State -1 resets the first match and tells the user; -2 resets
// matches until it meets one whose download state is 0; other states change nothing.
void CPlaybackRecordList::onUpdateDownloadFileState(long device, int channel, const char* fileName, int state)
{
    const QString name = QString::fromLocal8Bit(fileName);
    qCDebug(lcTorvikTrace) << "CPlaybackRecordList::onUpdateDownloadFileState" << device << name << state;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        QStandardItem* item = rowItem(row);
        if (!item || item->data(RoleFileName).toString() != name)
            continue;
        if (state == -1) {
            item->setData(-1, RoleDownloadState);
            setFileButton(row, QStringLiteral("download.png"), tr("Download"));
            m_downloading = false;
            FancyMessageBox::showMessage(tr("The current channel is being downloaded, please waiting!"));
            return;
        }
        if (state == -2) {
            m_downloading = false;
            // State 0 belongs to a row that finished or never started, so its picture and progress
            // are kept.
            if (item->data(RoleDownloadState).toInt() == 0)
                return;
            item->setData(-1, RoleDownloadState);
            setProgress(row, 0);
            setFileButton(row, QStringLiteral("download.png"), tr("Download"));
            continue;
        }
        return;
    }
}

// Spreads 16 pictures over the requested share of the recording, counted in thousandths. The
// product is formed in 64 bits, because a span above 2147483 seconds times 1000 no longer fits an
// int.
int CPlaybackRecordList::timeDownloadFrame(int position, int requestedSpan, int recordSpan)
{
    if (position >= 1000)
        return 0;
    // A recording without length counts as wholly requested.
    const int step = recordSpan > 0 ? int(qint64(requestedSpan) * 1000 / recordSpan) : 1000;
    // Asking for 600 of 3600 seconds gives a step of 166. Position 100 lies between 9 * 166 / 16 =
    // 93 and 10 * 166 / 16 = 103, so the result is frame 10. On a shared border such as 10 the
    // lower frame wins, and a position past the step, such as 200, ends at frame 16.
    for (int i = 0; i < 16; ++i) {
        if (i * step / 16 <= position && position <= (i + 1) * step / 16)
            return i + 1;
    }
    return 16;
}

// RoleTimeState decides: 0 starts a download, 1 only reports the running one, 2 asks what to do
// with the finished one. Continuing from 2 passes the same m_downloading check as a first start.
void CPlaybackRecordList::onTimeDownloadBtnClicked(int row)
{
    QStandardItem* item = rowItem(row);
    if (!item)
        return;
    const int state = item->data(RoleTimeState).toInt();
    if (state == 1) {
        FancyMessageBox::showMessage(tr("the record is downloading, please wait a moment"));
        return;
    }
    if (state == 2) {
        CDownloadByTimeFinishedDialog dialog;
        dialog.exec();
        if (dialog.choice() == CDownloadByTimeFinishedDialog::OpenFile) {
            CDesktopSeams::showInFolder(
                QDir(CGlobalLogic::instance()->getDownloadPath()).filePath(item->data(RoleTimeFileName).toString()));
            return;
        }
        // A dialog closed without a choice reports None and ends here like Cancel.
        if (dialog.choice() != CDownloadByTimeFinishedDialog::ContinueDownload)
            return;
    }
    if (m_downloading) {
        FancyMessageBox::showMessage(tr("the record is downloading, please wait a moment"));
        return;
    }
    startTimeDownload(row);
}

void CPlaybackRecordList::startTimeDownload(int row)
{
    // Copied before the dialog opens, because its event loop lets other slots change the list
    // meanwhile; the item is fetched only afterwards for the same reason.
    const Kalvo_RecordInfo record = recordOfRow(row);
    m_recordSpan = int(record.EndTime - record.StartTime);
    CDownloadByTimeDialog dialog(&record);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QStandardItem* item = rowItem(row);
    if (!item)
        return;  // a search emptied the list while the dialog was open
    DownloadByTimeRequest request;
    std::memset(&request, 0, sizeof request);
    request.DeviceID = record.DeviceID;
    request.Channel = record.Channel;
    request.Reserved8 = record.Type;
    request.StartTime = dialog.beginDateTime().toSecsSinceEpoch();
    request.EndTime = dialog.endDateTime().toSecsSinceEpoch();
    recordtext::Set(request.FileName, sizeof request.FileName, item->data(RoleFileName).toString());
    item->setData(1, RoleTimeState);
    // For a recording from 08:00 to 09:00 and a request from 08:10 to 08:20 the spans are 3600 and
    // 600. Both are set before the call, so a report arriving during it already finds them.
    m_requestedSpan = int(request.EndTime - request.StartTime);
    if (CGlobalLogic::instance()->downloadByTime(&request) > 0)
        m_downloading = true;
}

void CPlaybackRecordList::onDownloadByTimePosChanged(long device, int channel, int task, QString localName,
                                                     QString fileName, long position)
{
    if (position <= 0)
        return;
    const int row = findRow(device, channel, fileName);
    if (row < 0)
        return;
    QStandardItem* item = rowItem(row);
    if (position >= 1000) {
        // Kept for the finished dialog, whose first choice joins this name to the download folder.
        item->setData(localName, RoleTimeFileName);
        item->setData(2, RoleTimeState);
        m_downloading = false;
    } else {
        item->setData(1, RoleTimeState);
    }
    const int frame = timeDownloadFrame(int(position), m_requestedSpan, m_recordSpan);
    // Frame 10 shows TimeDownload10.png; the empty tip keeps the button's tool tip.
    setTimeButton(row, frame == 0 ? QStringLiteral("flag.png") : QStringLiteral("TimeDownload%1.png").arg(frame),
                  QString());
}

void CPlaybackRecordList::onDownloadByTimeState(long device, int channel, QString fileName, int state)
{
    const int row = findRow(device, channel, fileName);
    if (row < 0)
        return;
    QStandardItem* item = rowItem(row);
    // A finished row stays finished, so a state report that follows completion doesn't take its
    // flag away.
    if (item->data(RoleTimeState).toInt() == 2)
        return;
    item->setData(0, RoleTimeState);
    if (state == -1) {
        m_downloading = false;
        setTimeButton(row, QStringLiteral("TimeDownload.png"), tr("Time Download"));
        FancyMessageBox::showMessage(tr("The current channel is being downloaded, please waiting!"));
    } else if (state == -2) {
        m_downloading = false;
    }
}

// Overwrites running in either case. It asks the rows rather than m_downloading, so only downloads
// of listed recordings count, by file or by time.
void CPlaybackRecordList::onIsDownloading(bool& running)
{
    running = false;
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        const QStandardItem* item = rowItem(row);
        if (item && (item->data(RoleDownloadState).toInt() == 1 || item->data(RoleTimeState).toInt() == 1)) {
            running = true;
            return;
        }
    }
}
