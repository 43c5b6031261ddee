#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

class QToolButton;

// A rectangle the operator moves and resizes with the mouse inside a bounding area
// of its parent, with an optional close button at its top-left corner. The derived
// class draws the content.
class CFramelessWidget : public QWidget
{
    Q_OBJECT
public:
    // Border regions: 0 none (move), 1 left, 2 right, 3 top, 4 bottom,
    // 6 bottom-left, 7 bottom-right, 8 top-right.
    enum Region { Move = 0, Left = 1, Right = 2, Top = 3, Bottom = 4, BottomLeft = 6, BottomRight = 7, TopRight = 8 };

    static constexpr int kBorder = 3;
    static constexpr int kMinimumSize = 25;

    CFramelessWidget(const QRect& bounds, QWidget* parent = nullptr, bool withCloseButton = false);
    ~CFramelessWidget() override;

    // The region and cursor a press at the local point would act with.
    int hitTest(const QPoint& pos);
    Qt::CursorShape hitCursor() const { return m_hitCursor; }
    QRect bounds() const { return m_bounds; }
    QToolButton* closeButton() const { return m_closeButton; }

public slots:
    void onClose();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void moveBy(const QPoint& d);
    void resizeBy(const QPoint& d);

    QToolButton* m_closeButton = nullptr;
    bool m_pressed = false;
    Qt::CursorShape m_hitCursor = Qt::ArrowCursor;
    int m_region = Move;
    QPoint m_pressPoint;
    QPoint m_pressPos;
    QRect m_pressGeometry;
    QRect m_bounds;
};
