/*
 * Draws a dialog's title band itself, cuts the window to a rounded shape and lets the user drag it
 * by its background. Each paint takes the band and separator from the static rectangle functions,
 * and each resize rebuilds the mask. A drag goes to the window system first; only if that declines
 * do the press, move and release handlers move the window through m_dragging and the two stored
 * points.
 */
#include "cframelessdialog.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "skincolortable.h"

CFramelessDialog::CFramelessDialog(QWidget* parent, FramelessChrome chrome)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_chrome(chrome)
{
}

QRect CFramelessDialog::bandRect(FramelessChrome chrome, int width)
{
    if (chrome == FramelessChrome::Login)
        return QRect(QPoint(0, 0), QPoint(width - 1, 54));
    // Both corners are inclusive: at width 400 this covers columns 1 to 398 and rows 1 to 35.
    return QRect(QPoint(1, 1), QPoint(width - 2, 35));
}

QRect CFramelessDialog::separatorRect(FramelessChrome chrome, int width)
{
    if (chrome == FramelessChrome::Login)
        return QRect(QPoint(0, 55), QPoint(width - 1, 57));
    // Row 35 belongs to the band as well, so the separator, painted later at 0.6 opacity, blends
    // over the band's last row.
    return QRect(QPoint(1, 35), QPoint(width - 2, 37));
}

QRegion CFramelessDialog::roundedMask(const QSize& size, int radius)
{
    const int w = size.width();
    const int h = size.height();
    const int d = 2 * radius;
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(radius, 0);
    // arcTo() takes the box of the whole circle, a start angle and a sweep, counted anticlockwise
    // from three o'clock. With radius 15 the box is 30 px wide, and this arc runs from the top to
    // the left side.
    path.arcTo(0, 0, d, d, 90, 90);
    path.lineTo(0, h - radius);
    path.arcTo(0, h - d, d, d, 180, 90);
    path.lineTo(w, h);
    path.arcTo(w - d, h - d, d, d, 270, 90);
    path.lineTo(w, radius);
    path.arcTo(w - d, 0, d, d, 0, 90);
    path.lineTo(radius, 0);
    p.setPen(Qt::color1);
    p.setBrush(Qt::color1);
    p.drawPath(path);
    p.end();
    return QRegion(mask);
}

void CFramelessDialog::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // The gradient spans 65 px, more than either band, so the end colour is not reached: at row 35
    // it is a little over half way.
    QLinearGradient gradient(0, 0, 0, 65);
    QColor line;
    qreal lineOpacity = 0.6;
    switch (m_chrome) {
    case FramelessChrome::GreyA:
        gradient.setColorAt(0, QColor(0xE9, 0xE9, 0xE9));
        gradient.setColorAt(1, QColor(0x9E, 0x9E, 0x9E));
        line = QColor(Qt::gray);
        break;
    case FramelessChrome::GreyB:
        gradient.setColorAt(0, QColor(0xE9, 0xE9, 0xE9));
        gradient.setColorAt(1, QColor(0x97, 0x97, 0x97));
        line = QColor(Qt::gray);
        break;
    case FramelessChrome::Login:
        gradient.setColorAt(0, SkinColorTable::color(LoginTitleBackBegin));
        gradient.setColorAt(1, SkinColorTable::color(LoginTitleBackEnd));
        line = SkinColorTable::color(LoginTitlePartBack);
        lineOpacity = 1.0;
        break;
    }
    const QRect band = bandRect(m_chrome, width());
    p.fillRect(band, gradient);
    p.setOpacity(lineOpacity);
    p.fillRect(separatorRect(m_chrome, width()), line);
    p.setOpacity(1.0);
    QFont f = font();
    f.setPointSize(11);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(band, Qt::AlignCenter, windowTitle());
    p.end();
    QDialog::paintEvent(event);
}

void CFramelessDialog::resizeEvent(QResizeEvent* event)
{
    setMask(roundedMask(size(), 15));
    QDialog::resizeEvent(event);
}

// Only the dialog's own background drags: a press on a child (a label included,
// whose ignored press reaches us) does not.
void CFramelessDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !childAt(event->position().toPoint())) {
        QWindow* window = windowHandle();
        if (window && window->startSystemMove()) {
            event->accept();
            return;
        }
        m_dragging = true;
        m_pressWindowPos = pos();
        m_pressPoint = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void CFramelessDialog::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        // Measured from the press, not from the last move, so no error builds up: a window at
        // (400, 280) pressed at (500, 300) goes to (420, 270) when the pointer reaches (520, 290).
        move(m_pressWindowPos + (event->globalPosition().toPoint() - m_pressPoint));
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CFramelessDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}
