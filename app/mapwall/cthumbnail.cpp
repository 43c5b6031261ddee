/*
 * Paints a small copy of the map picture with a frame and marker dots, and turns mouse positions
 * in it into picture points sent by translateto. All conversions use m_scaleX and m_scaleY, which
 * setPixmap computes, so the order matters: setRatio, then setPixmap, then setItems. Likewise
 * scaled sets the frame's size before translate centres it.
 */
#include "cthumbnail.h"

#include <QAbstractScrollArea>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

CThumbnail::CThumbnail(QWidget* parent)
    : QWidget(parent)
{
    reset();
}

void CThumbnail::reset()
{
    // Closed, the widget is just as large as its toggle button. The size change also runs
    // resizeEvent, which moves it into the corner.
    setFixedSize(15, 15);
    m_zoom = m_scaleX = m_scaleY = 1.0;
    m_offset = QPoint();
    m_width = 200;
    m_height = 150;
    m_frame = {QPoint(0, 0), QPoint(200, 0), QPoint(200, 150), QPoint(0, 150)};
    m_dots.clear();
    if (!m_toggle) {
        m_toggle = new QToolButton(this);
        m_toggle->setCheckable(true);
        m_toggle->setFixedSize(15, 15);
        m_toggle->move(0, 0);
        m_toggle->setStyleSheet(QStringLiteral("QToolButton{border:0px;background-image:url(:/images/topleft.png)}"
                                               "QToolButton:checked{background-image:url(:/images/bottomright.png)}"));
        m_toggle->setWindowOpacity(0.8);
        connect(m_toggle, &QToolButton::clicked, this, &CThumbnail::showHide);
    }
    // setChecked does not emit clicked, so showHide is not run; the closed size was set above.
    m_toggle->setChecked(false);
}

void CThumbnail::showHide(bool show)
{
    if (show) {
        // The frame's lines run at x = m_width and y = m_height, which needs one pixel more each
        // way.
        setFixedSize(m_width + 1, m_height + 1);
    } else {
        setFixedSize(15, 15);
        hide();
        // The parameter hides the method show(), hence the class name.
        QWidget::show();
    }
}

void CThumbnail::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The corner of the view's picture area, in the view's coordinates.
    QRect port = parentWidget() ? parentWidget()->rect() : QRect();
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parentWidget()))
        port = area->viewport()->geometry();
    // right() is the last column inside: with a port 800 wide from 0, a widget of 201 goes to 799
    // + 1 - 201 = 599.
    if (parentWidget())
        move(port.right() + 1 - width(), port.bottom() + 1 - height());
}

void CThumbnail::setRatio(double ratio)
{
    // The ratio is height by width: 0.75 gives 150. A picture already set is not rescaled.
    m_height = int(m_width * ratio);
}

void CThumbnail::setPixmap(const QPixmap& picture)
{
    if (picture.isNull()) {
        m_picture = QPixmap();
        reset();
        return;
    }
    // The height already follows the ratio, so the aspect need not be kept here. A picture 1000
    // wide gives a scale of 0.2.
    m_picture = picture.scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_scaleX = double(m_width) / picture.width();
    m_scaleY = double(m_height) / picture.height();
}

void CThumbnail::scaled(double zoom)
{
    if (m_picture.isNull())
        return;
    m_zoom = zoom;
    // Below 1.0 the frame takes in the whole picture; at zoom 2 a 200 by 150 drawing gets a frame
    // of 100 by 75.
    if (zoom < 1.0) {
        m_frame = {QPoint(0, 0), QPoint(m_width, 0), QPoint(m_width, m_height), QPoint(0, m_height)};
        return;
    }
    const int fw = int(m_width / zoom);
    const int fh = int(m_height / zoom);
    m_frame = {QPoint(0, 0), QPoint(fw, 0), QPoint(fw, fh), QPoint(0, fh)};
}

void CThumbnail::translate(int x, int y)
{
    if (m_zoom < 1.0 || m_picture.isNull()) {
        m_offset = QPoint();
        return;
    }
    const int fw = m_frame[2].x(), fh = m_frame[2].y();
    // x and y are the picture point to centre on. With scale 0.2 and a 100 by 75 frame, (500,375)
    // gives (50,38), as 75 / 2 is cut to 37.
    m_offset = QPoint(int(x * m_scaleX - fw / 2), int(y * m_scaleY - fh / 2));
}

void CThumbnail::translate(QPoint pos)
{
    translate(pos.x(), pos.y());
}

void CThumbnail::setItems(const QMap<QString, QGraphicsWidget*>& items)
{
    m_dots.clear();
    for (const QGraphicsWidget* w : items) {
        const QPoint p = w->pos().toPoint();
        m_dots << QPoint(int(p.x() * m_scaleX), int(p.y() * m_scaleY));
    }
}

void CThumbnail::updateItems(QMap<QString, QGraphicsWidget*>& items)
{
    setItems(items);
    update();
}

void CThumbnail::emitPoint(const QPoint& p)
{
    // The reverse of the scaling in setItems: 100 at scale 0.2 is 500 in the picture.
    emit translateto(QPoint(int(p.x() / m_scaleX), int(p.y() / m_scaleY)));
}

void CThumbnail::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emitPoint(event->position().toPoint());
}

void CThumbnail::mouseMoveEvent(QMouseEvent* event)
{
    // In a move event button() is empty; the held buttons are in buttons().
    if (event->buttons() & Qt::LeftButton)
        emitPoint(event->position().toPoint());
}

void CThumbnail::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_picture.isNull())
        p.drawPixmap(QRect(0, 0, m_width, m_height), m_picture);
    // The offset applies to the frame alone; it is undone before the dots, which are already in
    // widget coordinates.
    p.translate(m_offset);
    p.setPen(QPen(Qt::green));
    p.drawPolygon(m_frame.data(), 4);
    p.translate(-m_offset);
    p.setPen(QPen(Qt::red, 3));
    for (const QPoint& d : std::as_const(m_dots))
        p.drawEllipse(d, 3, 3);
}
