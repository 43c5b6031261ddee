#pragma once

#include <QModelIndex>

#include "cplaybackrecordbase.h"
#include "kalvo_client.h"
#include "kalvometatypes.h"

class QButtonGroup;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QToolButton;

// The file-mode record panel: one row per recording a search returned, played by a
// double click or the play button, revealed in its folder, or downloaded by file or
// by a time span.
class CPlaybackRecordList : public CPlaybackRecordBase
{
    Q_OBJECT
public:
    // Data of a row, on its column-0 item.
    enum Role {
        RoleProgress = Qt::UserRole,
        RoleWindow = Qt::UserRole + 22,
        RoleDevice,
        RoleChannel,
        RoleType,
        RoleStart,
        RoleEnd,
        RoleSize,
        RoleSource,
        RoleFileName = Qt::UserRole + 35,
        RoleDownloadPath,
        RoleDownloadTask,
        RoleDownloadState,
        RoleTimeFileName,
        RoleTimeState,
        RoleProvider = Qt::UserRole + 43,
    };
    enum Column { ColDevice, ColChannel, ColType, ColBegin, ColEnd, ColLength, ColOperation, ColumnCount };

    CPlaybackRecordList(int firstWnd, QWidget* parent);

    QTableView* view() const { return m_view; }
    QStandardItemModel* model() const { return m_model; }
    bool isDownloadRunning() const { return m_downloading; }
    // The row's "Download" or "Go to File" button, and its "Time Download" button.
    QToolButton* fileButton(int row) const;
    QToolButton* timeButton(int row) const;

    // The row's recording as the library takes it: both times in 64 bits, the whole name.
    Kalvo_RecordInfo recordOfRow(int row) const;

    // The time download's picture for a progress: 0 the finished flag, else frames 1 to 16.
    static int timeDownloadFrame(int position, int requestedSpan, int recordSpan);

signals:
    void playAlarmRecord(Kalvo_RecordInfo record);
    void playRecords(QList<Kalvo_RecordInfo> records);
    void playbackStoped(bool stopped);
    void playbackPaused(bool paused);

public slots:
    void onRecordSearched(long device, long channel, Kalvo_RecordInfo record, int result);
    void onClearRecordList();
    void onDoubleClickedRow(const QModelIndex& index);
    void onRecordTypeSearch(int type);
    void onGetRecordSource(int source);
    void onOpenFile(int row);
    void onIsDownloading(bool& running);
    void onTimeDownloadBtnClicked(int row);
    void onUpdateDownloadFilesPos(long device, int channel, int task, char* fileName, char* localPath, long position);
    void onUpdateDownloadFileState(long device, int channel, const char* fileName, int state);
    void onDownloadByTimePosChanged(long device, int channel, int task, QString localName, QString fileName,
                                    long position);
    void onDownloadByTimeState(long device, int channel, QString fileName, int state);

    void onPlayOrPause(int pane) override;
    void StopPlayback(int window) override;
    void onPlayRecord(int pane) override;
    void onPlaybackFasted(int pane) override;
    void onPlaybackSlowed(int pane) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitColumns(int fromRow = 0);
    QStandardItem* rowItem(int row) const;
    int findRow(long device, int channel, const QString& fileName, int from = 0) const;
    void setProgress(int row, int progress);
    void setFileButton(int row, const QString& icon, const QString& tip);
    void setTimeButton(int row, const QString& icon, const QString& tip);
    void startTimeDownload(int row);

    QStandardItemModel* m_model;
    QTableView* m_view;
    QButtonGroup* m_fileButtons;
    QButtonGroup* m_timeButtons;
    int m_recordType = 0;
    int m_source = 0;
    bool m_downloading = false;
    int m_recordSpan = 1000;
    int m_requestedSpan = 1000;
};
