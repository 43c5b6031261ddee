#pragma once

#include <QGraphicsWidget>
#include <QMap>
#include <QPixmap>
#include <QWidget>

#include <array>

class QToolButton;

// The overview in the map view's lower right corner: the whole picture squeezed to
// 200 pixels wide, a green frame for what the view shows, a red dot per marker.
// Clicking or dragging in it moves the view there. The view drives it completely.
class CThumbnail : public QWidget
{
    Q_OBJECT
public:
    explicit CThumbnail(QWidget* parent);

    void setPixmap(const QPixmap& picture);
    void setItems(const QMap<QString, QGraphicsWidget*>& items);
    void setRatio(double ratio);
    void reset();

    int drawingWidth() const { return m_width; }
    int drawingHeight() const { return m_height; }
    double zoom() const { return m_zoom; }
    QPoint offset() const { return m_offset; }
    QSize frameSize() const { return QSize(m_frame[2].x(), m_frame[2].y()); }
    QList<QPoint> dots() const { return m_dots; }
    QToolButton* toggle() const { return m_toggle; }

signals:
    void translateto(QPoint pos);

public slots:
    void scaled(double zoom);
    void translate(int x, int y);
    void translate(QPoint pos);
    void showHide(bool show);
    void updateItems(QMap<QString, QGraphicsWidget*>& items);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void emitPoint(const QPoint& p);

    int m_width = 200;
    int m_height = 150;
    QPixmap m_picture;
    double m_zoom = 1.0;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    QPoint m_offset;
    std::array<QPoint, 4> m_frame;
    QList<QPoint> m_dots;
    QToolButton* m_toggle = nullptr;
};
