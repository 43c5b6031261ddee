#pragma once

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QStringList>

#include "cplaybackrecordbase.h"
#include "kalvo_client.h"
#include "kalvometatypes.h"

class CTimePanel;

// The time-mode record panel: one timeline row per searched channel (at most nine,
// one per pane), played from a clicked time or from the row's first recording; in
// synchronous mode the controls act on every row's pane at once.
class CPlaybackRecordTime : public CPlaybackRecordBase
{
    Q_OBJECT
public:
    static constexpr int kRows = 9;

    CPlaybackRecordTime(int firstWnd, QWidget* parent);

    CTimePanel* timePanel() const { return m_panel; }
    int lastRow() const { return m_lastRow; }
    QList<Kalvo_RecordInfo> recordsOfRow(int row) const;
    bool synchronous() const { return m_syn != 0; }

signals:
    void playRecords(int row, QList<Kalvo_RecordInfo> records, QDateTime time);
    void currentItemChanged(int row);

public slots:
    void onClearRecordList();
    void onRecordSearched(long lDevID, long lChannel, Kalvo_RecordInfo record, int nRes);
    void onSeekTime(int row, QDateTime time);
    void onChangeCurrentItem(int row);
    void setItemCurrentTime(int row, QDateTime time);
    void onPlayRecordsDirect(int index, QList<Kalvo_RecordInfo> records);
    void onSynPlayStateChanged(int state);
    void onRecordTypeSearch(int type) {}

    void onPlayOrPause(int nIndex) override;
    void StopPlayback(int nIndex) override;
    void onPlayRecord(int index) override;
    void onPlaybackFasted(int nIndex) override;
    void onPlaybackSlowed(int nIndex) override;

private:
    void showRecord(int row, const Kalvo_RecordInfo& record, const QDateTime& start, const QDateTime& end);
    void seekRow(int row, const QDateTime& time);
    int freeRow() const;
    void repaintRows();
    template <typename Call>
    void forRows(int row, Call call);

    CTimePanel* m_panel;
    QMap<QString, Kalvo_RecordInfo> m_stores[kRows];
    QHash<QString, int> m_rows;  // the row of each device and channel ("device-channel")
    QDate m_searchDate;
    QDateTime m_earliest;
    int m_lastRow = -1;  // the highest row a channel holds
    int m_syn = 0;
};
