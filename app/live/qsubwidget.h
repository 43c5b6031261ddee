/*
 * Declares the widget that carries one pane's render frame and turns mouse input over it into
 * signals. The surface size, the aspect switch and the proportion together decide the frame's
 * rectangle, so a change to one of them calls for a new fit. A region drag keeps its state in
 * members between press, move and release. The result leaves as a signal with the window handle,
 * which lets a receiver tell the panes apart.
 */
#pragma once

#include <QFrame>
#include <QPoint>
#include <QRect>
#include <QString>

class CVideoFrame;

// The inner surface of a video pane: the render frame below a 20-pixel information
// bar, fitted to the picture's proportion, and the drag that selects a zoom region.
class QSubWidget : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kBarHeight = 20;

    QSubWidget(QWidget* parent, int paneNumber, int kind = 0);

    void* windowHandle() const { return m_handle; }
    CVideoFrame* frame() const { return m_frame; }
    QWidget* bar() const { return m_bar; }

    void setMouseMode(int mode);
    void resetMouseModes();
    bool isRegionMode() const { return m_regionMode; }

    void setOverlayText(const QString& text);
    QString overlayText() const { return m_overlay; }

    void setZoomRect(int left, int top, int right, int bottom);
    QRect zoomRect() const { return m_zoom; }

    void setKeepAspect(bool on);
    void setProportion(double proportion);
    void setKeepNativeProportion(bool on);
    void setNativeProportion(double proportion);
    double proportion() const { return m_proportion; }

    bool isPlaying() const { return m_playing; }
    bool isActive() const { return m_active; }

signals:
    void action(QSubWidget* surface);
    void floatingChanged(bool floating);
    void sig_rightBtnClick();
    void DoubleClickVideoWidget(int paneNumber);
    void sig_sendPtzCommand(int command, int type);
    void sig_RectanglePoint(void* hWnd, QPoint a, QPoint b);
    // The width and height give the scale of the two points: a 400-pixel wide surface reports a
    // width of 400.
    void sig_selectRegion(void* hWnd, QPoint a, QPoint b, int width, int height);
    void sig_mouseMovePoint();
    void sig_setText(QString text);

public slots:
    void setFloating(bool) {}
    void setActive(bool active, bool show);
    // Lets a signal that carries a single flag be connected; show is then false.
    void setActive(bool active) { setActive(active, false); }
    void SetWndStatus(int status);
    void onTimeOut() {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;

private:
    void fitFrame();
    void pressed(QMouseEvent* e, QPoint at);
    void moved(QPoint at);
    void released(QMouseEvent* e);
    QPoint toFrame(QPoint surface) const;

    QString m_overlay;
    CVideoFrame* m_frame = nullptr;
    bool m_keepAspect = false;
    int m_timer = 0;
    int m_paneNumber = 0;
    void* m_handle = nullptr;
    bool m_regionMode = false;
    bool m_otherMode = false;
    // QRect takes left, top, width and height, while setZoomRect() is given right and bottom
    // edges.
    QRect m_zoom{0, 0, 0, 0};
    bool m_pressed = false;
    int m_halfWidth = 0;
    int m_halfHeight = 0;
    bool m_active = false;
    bool m_playing = false;
    // At 0 the frame fills the whole area below the bar, even with m_keepAspect on.
    double m_proportion = 0;
    double m_nativeProportion = 4.0 / 3.0;
    bool m_keepNative = false;
    QPoint m_current;
    QPoint m_start;
    QWidget* m_bar = nullptr;
    int m_kind = 0;
};
