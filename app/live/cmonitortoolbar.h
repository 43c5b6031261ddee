#pragma once

#include <QFrame>
#include <QMenu>

#include "livetypes.h"

class QAction;
class QActionGroup;
class QToolButton;

// The empty popup of the grid tool bar's sound button.
class CVoiceControl : public QMenu
{
    Q_OBJECT
public:
    CVoiceControl();
};

// A one-row bar under a pane grid: stop, capture, record and audio for the active pane,
// and the split buttons 1, 4, 6, 8, 9, 16 with 25 and 36 under "More".
class CMonitorToolBar : public QFrame
{
    Q_OBJECT
public:
    explicit CMonitorToolBar(QWidget* parent = nullptr);
    ~CMonitorToolBar() override;

    QToolButton* stopButton() const { return m_stop; }
    QToolButton* captureButton() const { return m_capture; }
    QToolButton* recordButton() const { return m_record; }
    QToolButton* audioButton() const { return m_audio; }
    QToolButton* splitButton(int i) const { return m_split[i]; }
    QToolButton* moreButton() const { return m_more; }
    QAction* moreAction(int i) const { return m_moreActions[i]; }
    QToolButton* checkedSplitButton() const { return m_checked; }

signals:
    void changePageNum(int count);
    void stopPlay();
    void capture();
    void record(bool on);
    void wndBtnClicked(Btn_Type_EX button);

public slots:
    void SetShowWndNo(int n);
    void onFrameButtonClick(QAction* action);
    void OnWndBtnClicked();
    void setWndBtnState(Btn_Type_EX button, int state);

private:
    QToolButton* m_stop = nullptr;
    QToolButton* m_capture = nullptr;
    QToolButton* m_record = nullptr;
    QToolButton* m_audio = nullptr;
    QToolButton* m_sound = nullptr;
    QToolButton* m_split[6] = {};
    QToolButton* m_more = nullptr;
    QAction* m_moreActions[2] = {};
    QActionGroup* m_group = nullptr;
    QAction* m_splitActions[6] = {};
    CVoiceControl* m_voice = nullptr;
    QToolButton* m_checked = nullptr;
};
