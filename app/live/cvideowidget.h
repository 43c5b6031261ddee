/*
 * Declares the pane that a grid handles without knowing its exact kind. The grid finds a pane by
 * its handle, stores a binding and an audio flag in it, and passes playing status and picture
 * settings through it to the surface. Derived panes put their buttons in the shared bar layout and
 * override the virtual methods for what differs.
 */
#pragma once

#include <QFrame>
#include <QPoint>
#include <QString>

#include "livetypes.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;
class QSubWidget;

// The base of every video pane of a grid: one render surface with its information bar,
// the active border, and the surface's mouse turned into signals carrying the pane's
// window handle, the key by which the rest of the program addresses the pane.
class CVideoWidget : public QFrame
{
    Q_OBJECT
public:
    // A parent, if given, must declare the slots and signals that the constructor connects by
    // name. An option above 5 gives the bar a dark ground; the kind is handed on to the surface.
    CVideoWidget(QWidget* parent, int paneNumber, int option, int kind);

    void* windowHandle() const { return m_handle; }
    int paneNumber() const { return m_paneNumber; }
    QSubWidget* surface() const { return m_surface; }
    QWidget* infoBar() const { return m_bar; }
    QLabel* infoLabel() const { return m_label; }
    bool isActive() const { return m_active; }

    // What the pane shows, packed in one number: the device id in the low 24 bits, the channel in
    // the next 8. Device 5, channel 2 is 2 * 16777216 + 5 = 33554437. Starts as 0.
    long binding() const { return m_binding; }
    void setBinding(long binding) { m_binding = binding; }
    bool isAudio() const { return m_audio; }
    // Just remembers the state; switching the sound itself is left to the code that reads the
    // flag.
    void setAudio(bool on) { m_audio = on; }
    void setPlaying(int status);
    bool isPlaying() const;
    bool isRegionMode() const;
    void setMouseMode(int mode);
    void setKeepAspect(bool on);
    void setProportion(double proportion);
    void setNativeProportion(double proportion);
    void setKeepNativeProportion(bool on);
    void updateSurface();
    void sendWndMessage(WndMessage_type type, int value, const QString& text);
    void setBtnCheck(Btn_Type_EX button, bool checked);

    // An override must call this version, which keeps the active flag and the border colour right.
    virtual void OnActive(bool active, bool show);
    virtual void setSubAcceptDrops(bool on);
    virtual void installSubEventFilter(QObject* object);
    virtual void setFishEyeModes(bool show, int mountType);
    virtual void setInfoText(const QString& text);

signals:
    void sig_colorBtnClicked();
    void sig_ptzBtnClicked();
    void sig_activWnd(void* hWnd);
    void sig_OnMouseRightBtnClick(void* hWnd);
    void sig_OnBtnClick(void* hWnd, Btn_Type_EX button);
    void sig_dbWndclick(void* hWnd);
    // This signal and the next two run inward: they are emitted on the pane and received by its
    // own virtual slots below. The others report to the grid.
    void sig_setBtnCheck(Btn_Type_EX button, bool checked);
    void sig_resetWnd();
    void sig_wndMesInfo(WndMessage_type type, int value, const QString& text);
    void sig_sendPtzCommand(void* hWnd, int command, int type);
    void sig_RectanglePoint(void* hWnd, QPoint a, QPoint b);
    void sig_ChangeProtortion(void* hWnd, int mode);
    void floatingChanged(void* hWnd, bool floating);
    void sig_ChangeFishMode(void* hWnd, int mode);

public slots:
    // Called through the signals above, so an override takes effect without a connection of its
    // own.
    virtual void slot_setBtnCheck(Btn_Type_EX button, bool checked);
    virtual void slot_resetWnd();
    virtual void slot_wndMesInfo(WndMessage_type type, int value, const QString& text);

    void slot_onMousePress(QSubWidget*);
    void slot_OnMouseRightClick();
    void slot_dbVideoWidget();
    void slot_sendPtzCommand(int command, int type);
    void slot_RectanglePoint(QPoint a, QPoint b);
    void slot_OnFloatingChanged(bool floating);
    void slot_OnChangeProtortion(int mode);
    void slot_OnChangeFishMode(int mode);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

    QVBoxLayout* m_outer = nullptr;
    QHBoxLayout* m_barLayout = nullptr;
    QVBoxLayout* m_inner = nullptr;
    // Obtained from the surface, not created here; the layout and the title are placed on it.
    QWidget* m_bar = nullptr;
    QLabel* m_label = nullptr;
    QSubWidget* m_surface = nullptr;
    int m_paneNumber = 0;
    bool m_active = false;
    bool m_audio = false;
    // Copied from the surface in the constructor; this class never changes it afterwards.
    void* m_handle = nullptr;
    long m_binding = 0;
};
