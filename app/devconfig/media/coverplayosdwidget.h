#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

#include "cframelesswidget.h"

class QLabel;

// A white box with the channel title (kind 0) or the date and time (kind 1), dragged
// over the channel's picture and never out of it.
class COverplayOSDWidget : public QWidget
{
    Q_OBJECT
public:
    COverplayOSDWidget(QWidget* parent, int kind);

    // The picture's rectangle in the parent and the text; after the final size.
    void setOsdBounds(int x, int y, int w, int h, const QString& text);
    int kind() const { return m_kind; }
    QString text() const { return m_text; }
    QLabel* label() const { return m_label; }
    QRect dragRange() const { return QRect(QPoint(m_minX, m_minY), QPoint(m_maxX, m_maxY)); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPoint m_pressPoint;
    QRect m_startGeometry;
    QLabel* m_label = nullptr;
    QString m_text;
    int m_kind = 0;
    bool m_dragging = false;
    int m_width = 0;
    int m_height = 0;
    int m_minX = 0;
    int m_minY = 0;
    int m_maxX = 0;
    int m_maxY = 0;
};

// A privacy mask over the picture: moved, resized and closed (hidden) by the operator.
class CRegionalCoverageWidget : public CFramelessWidget
{
    Q_OBJECT
public:
    CRegionalCoverageWidget(QRect bounds, QWidget* parent);

    // Corners inclusive; not checked against the bounds.
    void setRect(int left, int top, int right, int bottom);
};
