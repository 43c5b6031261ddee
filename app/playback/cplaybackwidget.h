#pragma once

#include <QDateTime>
#include <QList>

#include "cdropwidget.h"
#include "kalvo_client.h"

class CDisplayWidget;
class CPlaybackRecordBase;
class CPlaybackRecordList;
class CPlaybackRecordTime;
class CPlaybackSearchDevice;
class CPlaybackSearchLocal;
class CPlaybackToolBtnPanel;
class QSlider;
class QTabWidget;
class QToolButton;

// The playback page: panes the library renders recordings into, the position slider,
// the tool strip, the record panel of the chosen mode and the two search panels. It
// routes searches and play requests to the facade and the facade's playback notices
// back to the panes and the tool strip, always acting on the active pane.
class CPlaybackWidget : public CDropWidget
{
    Q_OBJECT
public:
    CPlaybackWidget(QWidget* parent, int firstWnd);

    int firstWindow() const { return m_firstWnd; }
    int activeWindow() const { return m_activeWnd; }
    CDisplayWidget* displayArea() const { return m_display; }
    QSlider* slider() const { return m_slider; }
    CPlaybackToolBtnPanel* toolPanel() const { return m_tools; }
    CPlaybackRecordList* listPanel() const { return m_list; }
    CPlaybackRecordTime* timePanel() const { return m_time; }
    CPlaybackRecordBase* currentRecordPanel() const { return m_current; }
    CPlaybackSearchLocal* localSearch() const { return m_local; }
    CPlaybackSearchDevice* deviceSearch() const { return m_device; }
    QTabWidget* searchTabs() const { return m_tabs; }
    QToolButton* recordToggle() const { return m_recordToggle; }
    QToolButton* searchToggle() const { return m_searchToggle; }

    // Whether a path fits the record's name field as the library reads it.
    static bool fitsRecordName(const QString& path);

signals:
    void preSearchRecord();
    void emitclosePlayWnd(int window);
    void emitChangedPausedStyle(bool paused);
    void emitChangedStopedStyle(bool enabled);
    void playbackSlowedSpeed(int speed);
    void playbackFastedSpeed(int speed);

public slots:
    void onOpenFile();
    void onPlayLocalFile(const QString& path);
    void onPlaybackRecordsByFile(QList<Kalvo_RecordInfo> records);
    void onPlaybackAlarmRecord(Kalvo_RecordInfo record);
    void onPlaybackRecordsByTime(int row, QList<Kalvo_RecordInfo> records, QDateTime time);
    void onQueryLocalRecord(long device, int channel, QDateTime begin, QDateTime end, int type);
    void onQueryDeviceRecord(long device, int channel, QDateTime begin, QDateTime end, int type, int number);
    void onSearchRecord_CloseAllPlayBack();
    void onActiveWnd(int index);
    void onPlayOrPause();
    void onStopBtnClicked();
    void onSlowBtnClicked();
    void onFastBtnClicked();
    void onSeek(int position);
    void onPlayTimeChanged(long window, long position, long time);
    void onStoped(bool stopped, long device, int channel, int window);
    void onToggleRecordPannel(bool on);
    void onToggleRecordPanelType(int type);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int activePane() const { return m_activeWnd - m_firstWnd; }
    bool isOwnWindow(int window) const;
    void setToggleIcon(QToolButton* button, bool on, const QString& onIcon, const QString& offIcon);

    const int m_firstWnd;
    int m_activeWnd;
    CDisplayWidget* m_display = nullptr;
    QSlider* m_slider = nullptr;
    CPlaybackToolBtnPanel* m_tools = nullptr;
    QToolButton* m_recordToggle = nullptr;
    QToolButton* m_searchToggle = nullptr;
    CPlaybackRecordList* m_list = nullptr;
    CPlaybackRecordTime* m_time = nullptr;
    CPlaybackRecordBase* m_current = nullptr;
    QTabWidget* m_tabs = nullptr;
    CPlaybackSearchLocal* m_local = nullptr;
    CPlaybackSearchDevice* m_device = nullptr;
};
