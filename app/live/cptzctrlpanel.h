#pragma once

#include <QDialog>
#include <QFrame>
#include <QSize>

class CCommandButton;
class CPanelTitle;
class CPointTourDialog;
class QComboBox;
class QLabel;
class QSlider;
class QToolButton;

// The round direction pad: eight ring segments and a disabled centre, each a button
// masked to its own polygon, so only the segment under the mouse takes the press.
class CPTZButtons : public QFrame
{
    Q_OBJECT
public:
    explicit CPTZButtons(QWidget* parent = nullptr);
    ~CPTZButtons() override;

    // Up, up-right, up-left, right, down, down-left, down-right, left, centre.
    CCommandButton* button(int i) const { return m_buttons[i]; }

signals:
    void clicked(int code, int pressed);

private:
    CCommandButton* m_buttons[9] = {};
    QSize m_size{94, 91};
    int m_outer = 46;
    int m_inner = 20;
};

// The floating PTZ panel of a grid: every control ends in ptzContral or cruiseControl,
// which the grid relays to the page; the panel keeps no PTZ state.
class CPtzCtrlPanel : public QDialog
{
    Q_OBJECT
public:
    explicit CPtzCtrlPanel(QWidget* parent = nullptr);

    CPTZButtons* pad() const { return m_pad; }
    // ZoomAdd, ZoomReduce, IrisReduce, IrisAdd, FocusReduce, FocusAdd.
    CCommandButton* lensButton(int i) const { return m_lens[i]; }
    QSlider* speedSlider() const { return m_speed; }
    QLabel* speedLabel() const { return m_speedValue; }
    QComboBox* presetBox() const { return m_preset; }
    QComboBox* cruiseBox() const { return m_cruise; }
    // Go to, set, delete preset; start, stop, edit cruise.
    QToolButton* actionButton(int i) const { return m_actions[i]; }
    CPointTourDialog* cruiseDialog() const { return m_cruiseDialog; }
    CPanelTitle* title() const { return m_title; }
    // The camera the panel steers now, as its title names it; empty: none.
    void setCamera(const QString& camera);

signals:
    void ptzContral(int code, int value);
    void cruiseControl(int code, int cruise, int preset, int stay);

protected slots:
    void onSpeedValueChange(int v);
    void onGotoBtnClicked();
    void onAddBtnClicked();
    void onDelBtnClicked();
    void onStartBtnClicked();
    void onStopBtnClicked();
    void onEditBtnClicked();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    CPanelTitle* m_title = nullptr;
    CPTZButtons* m_pad = nullptr;
    CCommandButton* m_lens[6] = {};
    QToolButton* m_extension = nullptr;
    QComboBox* m_cruise = nullptr;
    QComboBox* m_preset = nullptr;
    QSlider* m_speed = nullptr;
    QLabel* m_speedValue = nullptr;
    QToolButton* m_actions[6] = {};
    CPointTourDialog* m_cruiseDialog = nullptr;
};
