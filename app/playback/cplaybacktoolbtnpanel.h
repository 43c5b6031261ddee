#pragma once

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;

// The strip under the playback panes: file or time mode, synchronous play, the five
// playback buttons and the pane split. It keeps no playback state; the page routes
// the playback's notices back to its play and stop buttons and speed tool tips.
class CPlaybackToolBtnPanel : public QWidget
{
    Q_OBJECT
public:
    enum ButtonId { OpenFile = 0, Slow, PlayPause, Fast, Stop };

    explicit CPlaybackToolBtnPanel(QWidget* parent = nullptr);

    QToolButton* button(int id) const;
    QComboBox* modeChoice() const { return m_mode; }
    QComboBox* splitChoice() const { return m_split; }
    QCheckBox* synPlay() const { return m_syn; }
    QLabel* spacerLabel() const { return m_label; }

signals:
    void playOrPause();
    void slow();
    void fast();
    void stop();
    void emitChangeRecordPanelType(int type);
    void changeSynPlayState(int state);
    void changeWindowMode(int panes);
    void emitMaximizeWindow(bool on);
    void setCurWndMode(int index);
    void emitChangedPausedStyle(bool paused);
    void emitChangedStopedStyle(bool enabled);

public slots:
    void onWndModeChanged(int index);
    void onPlayModeChanged(int mode);
    void onSlowedSpeed(int speed);
    void onFastedSpeed(int speed);
    void onSetWndModeNum();
    void onPlayOrPauseState(bool bPause);

private:
    QButtonGroup* m_buttons;
    QComboBox* m_mode;
    QCheckBox* m_syn;
    QLabel* m_label;
    QComboBox* m_split;
    int m_lastSplit = 1;
};
