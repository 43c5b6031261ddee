#pragma once

#include <QDialog>
#include <QPoint>

// The title band of a frameless dialog: two grey ones that differ in the gradient's
// end colour, and the taller login band in the skin's colours.
enum class FramelessChrome { GreyA, GreyB, Login };

// A dialog without a window-system frame: a title band with the window title, a
// rounded window shape, and dragging by any point of its own background.
class CFramelessDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CFramelessDialog(QWidget* parent = nullptr, FramelessChrome chrome = FramelessChrome::GreyA);

    FramelessChrome chrome() const { return m_chrome; }

    // The band, its separator line and the corner mask, in the dialog's pixels.
    static QRect bandRect(FramelessChrome chrome, int width);
    static QRect separatorRect(FramelessChrome chrome, int width);
    static QRegion roundedMask(const QSize& size, int radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    FramelessChrome m_chrome;
    bool m_dragging = false;  // moved by hand where the window system refuses to
    QPoint m_pressWindowPos;
    QPoint m_pressPoint;
};
