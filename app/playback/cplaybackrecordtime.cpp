/*
 * Shows recordings as spans on a timeline, one row per device and channel, and plays them singly
 * or together. m_rows maps a channel's key to its row, m_stores holds the row's records in order
 * of start, and m_lastRow bounds the loops over rows. Search results enter through
 * onRecordSearched and directly played ones through onPlayRecordsDirect; both end in showRecord.
 * Play and seek requests leave through playRecords, and with m_syn set they cover the rows up to
 * m_lastRow.
 */
#include "cplaybackrecordtime.h"

#include <QGridLayout>

#include <algorithm>

#include "cgloballogic.h"
#include "ctimepanel.h"
#include "ctimepanelitem.h"
#include "fancymessagebox.h"
#include "recordtext.h"

namespace {

// Fixed-width digits with the largest unit first make the map's text order the order of time. Two
// records of a row that start in the same second share a key, and the later one replaces the
// earlier.
QString StartKey(const QDateTime& start)
{
    return start.toString(QStringLiteral("yyyyMMddhhmmss"));
}

// The dash keeps device 1, channel 23 apart from device 12, channel 3.
QString RowKey(const Kalvo_RecordInfo& r)
{
    return QStringLiteral("%1-%2").arg(r.DeviceID).arg(r.Channel);
}

}  // namespace

CPlaybackRecordTime::CPlaybackRecordTime(int firstWnd, QWidget* parent)
    : CPlaybackRecordBase(firstWnd, parent)
    , m_panel(new CTimePanel)
{
    m_panel->setObjectName(QStringLiteral("TimePanel"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout makes this widget the panel's parent, which then owns it.
    layout->addWidget(m_panel);
    connect(m_panel, &CTimePanel::currentTimeChanged, this, &CPlaybackRecordTime::onSeekTime);
    connect(m_panel, &CTimePanel::currentRowChanged, this, &CPlaybackRecordTime::currentItemChanged);
}

QList<Kalvo_RecordInfo> CPlaybackRecordTime::recordsOfRow(int row) const
{
    return row >= 0 && row < kRows ? m_stores[row].values() : QList<Kalvo_RecordInfo>();
}

// Returns the lowest row no channel holds, or -1 when all kRows are taken.
int CPlaybackRecordTime::freeRow() const
{
    for (int row = 0; row < kRows; ++row)
        if (std::find(m_rows.cbegin(), m_rows.cend(), row) == m_rows.cend())
            return row;
    return -1;
}

// The timeline's clear paints nothing: an emptied row went on showing the spans it had.
void CPlaybackRecordTime::repaintRows()
{
    for (int row = 0; row < m_panel->rowCount(); ++row)
        m_panel->row(row)->update();
}

void CPlaybackRecordTime::onClearRecordList()
{
    for (auto& store : m_stores)
        store.clear();
    m_panel->clear();
    repaintRows();
    m_rows.clear();
    m_earliest = QDateTime();
    m_searchDate = QDate();
    // With -1 the loops up to m_lastRow run over no row at all.
    m_lastRow = -1;
}

void CPlaybackRecordTime::showRecord(int row, const Kalvo_RecordInfo& record, const QDateTime& start,
                                     const QDateTime& end)
{
    m_stores[row].insert(StartKey(start), record);
    // Only the first record after a clear sets the panel's date.
    if (!m_searchDate.isValid()) {
        m_searchDate = start.date();
        m_panel->setDate(m_searchDate);
    }
    // The row has to exist before its text and span can be set, so missing rows up to it are added
    // empty.
    while (m_panel->rowCount() <= row)
        m_panel->addRow(QString());
    Kalvo_DeviceInfo device{};
    QString name;
    if (CGlobalLogic::instance()->getDeviceInfo(record.DeviceID, &device) > 0)
        name = recordtext::Text(device.Name);
    m_panel->setRowText(row, QStringLiteral("%1-%2").arg(name).arg(record.Channel + 1));
    m_panel->addTime(row, start, end, CTimePanelItem::typeColor(record.Type));
    if (!m_earliest.isValid() || m_earliest > start)
        m_earliest = start;
    m_panel->setCurrentTime(row, m_earliest);
}

void CPlaybackRecordTime::onRecordSearched(long, long, Kalvo_RecordInfo record, int nRes)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(record.StartTime);
    QDateTime end = QDateTime::fromSecsSinceEpoch(record.EndTime);
    // A recording from 23:50 to 00:10 is drawn only up to 23:59:59 of its first day; the stored
    // record keeps its real end.
    if (end.date().day() != start.date().day())
        end = QDateTime(start.date(), QTime(23, 59, 59));
    if (nRes < 0)
        return;
    // The channels of a search answer at once, page by page: a record goes to the row of
    // its own device and channel, not to the row opened last.
    const QString key = RowKey(record);
    int row = m_rows.value(key, -1);
    if (row < 0) {
        // A pane played directly holds its row already: a channel seen first takes a row no
        // channel holds.
        row = freeRow();
        if (row < 0)
            return;
        m_rows.insert(key, row);
        m_lastRow = std::max(m_lastRow, row);
    }
    showRecord(row, record, start, end);
}

void CPlaybackRecordTime::onPlayRecordsDirect(int index, QList<Kalvo_RecordInfo> records)
{
    if (records.isEmpty() || index < 0 || index >= kRows)
        return;
    // Only the first record is shown. Date and earliest time start afresh, so the panel moves to
    // that record's day.
    m_stores[index].clear();
    m_panel->clear(index);
    m_earliest = QDateTime();
    m_searchDate = QDate();
    const Kalvo_RecordInfo& record = records.first();
    const QString key = RowKey(record);
    // The row shows this channel now; its former channel's records open a row of their own.
    m_rows.removeIf([index](QHash<QString, int>::iterator it) { return it.value() == index; });
    // One row per channel: a row the channel had before is given up, or a synchronous play
    // would ask for the channel twice.
    if (const int before = m_rows.value(key, -1); before >= 0) {
        m_stores[before].clear();
        m_panel->clear(before);
        m_panel->setRowText(before, QString());
        m_panel->row(before)->update();
    }
    m_rows.insert(key, index);
    // Counted anew because giving up a row can lower it: when the channel moves from row 2 to row
    // 0, with row 1 still held, it drops from 2 to 1.
    m_lastRow = -1;
    for (const int row : std::as_const(m_rows))
        m_lastRow = std::max(m_lastRow, row);
    showRecord(index, record, QDateTime::fromSecsSinceEpoch(record.StartTime),
               QDateTime::fromSecsSinceEpoch(record.EndTime));
}

// Sends the records that end after the given moment. With 08:00 to 09:00 and 10:00 to 11:00
// stored, 08:30 sends both, 09:30 only the second, and 07:00 or 11:00 nothing.
void CPlaybackRecordTime::seekRow(int row, const QDateTime& time)
{
    const QMap<QString, Kalvo_RecordInfo>& store = m_stores[row];
    if (store.isEmpty() || time < QDateTime::fromSecsSinceEpoch(store.first().StartTime))
        return;
    QList<Kalvo_RecordInfo> records;
    for (const Kalvo_RecordInfo& r : store)
        if (QDateTime::fromSecsSinceEpoch(r.EndTime) > time)
            records << r;
    if (!records.isEmpty())
        emit playRecords(row, records, time);
}

void CPlaybackRecordTime::onSeekTime(int row, QDateTime time)
{
    if (!time.isValid())
        return;
    if (m_syn) {
        for (int r = 0; r <= m_lastRow; ++r)
            seekRow(r, time);
        return;
    }
    if (row >= 0 && row <= m_lastRow && row < kRows)
        seekRow(row, time);
}

void CPlaybackRecordTime::onChangeCurrentItem(int row)
{
    m_panel->setCurrentRow(row);
}

void CPlaybackRecordTime::setItemCurrentTime(int row, QDateTime time)
{
    m_panel->setCurrentTime(row, time);
}

void CPlaybackRecordTime::onSynPlayStateChanged(int state)
{
    m_syn = state;
}

// In synchronous mode empty rows are passed over silently; a single empty row gets a message. The
// invalid time says that no moment was chosen.
void CPlaybackRecordTime::onPlayRecord(int index)
{
    if (m_syn) {
        for (int r = 0; r <= m_lastRow; ++r)
            if (!m_stores[r].isEmpty())
                emit playRecords(r, m_stores[r].values(), QDateTime());
        return;
    }
    if (index < 0 || index > m_lastRow || index >= kRows)
        return;
    if (m_stores[index].isEmpty()) {
        FancyMessageBox::showMessage(tr("This channel has not record!"));
        return;
    }
    emit playRecords(index, m_stores[index].values(), QDateTime());
}

// Calls with window numbers, not rows: with first window 16 and m_lastRow 2, synchronous mode
// reaches 16, 17 and 18 and ignores the row given.
template <typename Call>
void CPlaybackRecordTime::forRows(int row, Call call)
{
    if (m_syn) {
        for (int r = 0; r <= m_lastRow; ++r)
            call(firstWindow() + r);
        return;
    }
    call(firstWindow() + row);
}

void CPlaybackRecordTime::onPlayOrPause(int nIndex)
{
    forRows(nIndex, [](int w) { CGlobalLogic::instance()->pausePlayback(w); });
}

void CPlaybackRecordTime::StopPlayback(int nIndex)
{
    // The window named stops in synchronous mode too: a pane no row holds (a file opened
    // from disk) played on through a new search, its clock running in an emptied row.
    if (m_syn)
        forRows(0, [nIndex](int w) {
            if (w != nIndex)
                CGlobalLogic::instance()->stopPlayback(w);
        });
    // Left out of the loop above, so the named window is stopped just once.
    CGlobalLogic::instance()->stopPlayback(nIndex);
}

void CPlaybackRecordTime::onPlaybackFasted(int nIndex)
{
    // Synchronous mode needs no valid pane, as forRows then ignores it.
    if (!m_syn && (nIndex < 0 || nIndex > m_lastRow))
        return;
    forRows(nIndex, [](int w) { CGlobalLogic::instance()->fastPlayback(w); });
}

void CPlaybackRecordTime::onPlaybackSlowed(int nIndex)
{
    if (!m_syn && (nIndex < 0 || nIndex > m_lastRow))
        return;
    forRows(nIndex, [](int w) { CGlobalLogic::instance()->slowPlayback(w); });
}
