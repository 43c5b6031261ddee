/*
 * Converts between times and x positions on a horizontal ruler and paints its ticks. recompute
 * derives the tick spacing and the seconds per pixel from width and span, so it has to run after a
 * resize or a zoom before anything is placed. Panning shifts a pixel offset against a reference
 * time, and the centre time is derived from both. positionOf measures from the centre time, while
 * timeAt and the painted ticks measure from the reference.
 */
#include "ctimeaxle.h"

#include <QPainter>

#include <cmath>

namespace {

// Truncates toward zero, taking a value a hair short of a whole second as that second:
// whole tick intervals must come out exact although they pass through floating point.
qint64 Truncate(double seconds)
{
    return seconds >= 0 ? qint64(std::floor(seconds + 1e-6)) : qint64(std::ceil(seconds - 1e-6));
}

}  // namespace

CTimeAxle::CTimeAxle(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("TimeAxle"));
    m_halfLabel = fontMetrics().horizontalAdvance(QStringLiteral("00:00")) / 2;
    m_centreTime = QDateTime(QDate::currentDate(), QTime(12, 0, 0));
    m_referenceTime = m_centreTime;
    setMouseTracking(true);
}

void CTimeAxle::recompute()
{
    m_axisWidth = width() - 2 * m_halfLabel;
    m_centre = std::floor(m_axisWidth * 0.5 + 0.5);
    m_tickSpacing = int(m_axisWidth / 12 + 0.5);
    // A collapsed axis keeps a usable scale rather than dividing by zero.
    m_secondsPerPixel = m_axisWidth > 0 ? m_span / m_axisWidth : m_span;
}

void CTimeAxle::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    recompute();
}

double CTimeAxle::remainder(double d) const
{
    if (d == 0 || m_tickSpacing == 0)
        return 0;
    const double k = std::floor(d / m_tickSpacing);
    // The spacing is rounded to whole pixels, so k ticks cover slightly more or less time than k
    // intervals; this is the difference in seconds. With an axis of 1000 pixels over 86400 seconds
    // the spacing is 83, worth 7171.2 seconds, so each tick adds 28.8 to reach 7200.
    return k * m_tickInterval - k * m_secondsPerPixel * m_tickSpacing;
}

int CTimeAxle::positionOf(const QDateTime& time) const
{
    QDateTime t = time;
    if (!t.date().isValid())
        t = QDateTime(m_centreTime.date(), time.time());
    if (m_secondsPerPixel == 0)
        return int(m_centre + m_halfLabel - 3.0);
    return int(double(m_centreTime.secsTo(t)) / m_secondsPerPixel + m_centre + m_halfLabel - 3.0);
}

QDateTime CTimeAxle::timeAt(int x) const
{
    const double d = x - m_centre - m_pixelOffset - m_halfLabel + 1.0;
    return m_referenceTime.addSecs(Truncate(m_secondsPerPixel * d + remainder(d)));
}

void CTimeAxle::moveBy(double dx)
{
    m_pixelOffset = int(m_pixelOffset + dx);
    const double r = remainder(m_pixelOffset);
    // Both terms are negative because dragging right brings earlier times to the centre: 83 pixels
    // in the example at remainder give -7171.2 - 28.8, exactly two hours back.
    m_centreTime = m_referenceTime.addSecs(Truncate(-m_pixelOffset * m_secondsPerPixel - r));
    update();
}

void CTimeAxle::zoomOut()
{
    // Spans only double or halve between 86400 and 5400, values a double holds exactly, so
    // equality is enough to stop.
    if (m_span == 86400)
        return;
    m_span *= 2;
    m_tickInterval *= 2;
    recompute();
    m_pixelOffset /= 2;
    update();
}

void CTimeAxle::zoomIn()
{
    if (m_span == 5400)
        return;
    m_span /= 2;
    m_tickInterval /= 2;
    recompute();
    m_pixelOffset *= 2;
    update();
}

void CTimeAxle::setDate(const QDate& date)
{
    m_referenceTime.setDate(date);
    m_centreTime.setDate(date);
    update();
}

void CTimeAxle::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setPen(Qt::gray);
    painter.drawText(int(m_centre - 30), 10, m_referenceTime.date().toString(QStringLiteral("yyyy-MM-dd")));
    // Without a positive spacing the loops below would not advance and would never end.
    if (m_tickSpacing <= 0)
        return;
    const int start = int(m_pixelOffset + m_centre);
    const QTime reference = m_referenceTime.time();
    const auto tick = [&](const QTime& t, int p) {
        painter.drawText(p, 20, t.toString(QStringLiteral("hh:mm")));
        const int x = int(m_halfLabel + p - 1.0);
        painter.drawLine(x, 21, x, 30);
        return x;
    };
    QTime t = reference;
    for (int p = start;; p += m_tickSpacing) {
        if (tick(t, p) >= width())
            break;
        t = t.addSecs(int(m_tickInterval));
    }
    // The reference tick is drawn once: twice over, its label would smear.
    t = reference.addSecs(-int(m_tickInterval));
    for (int p = start - m_tickSpacing;; p -= m_tickSpacing) {
        if (tick(t, p) < 0)
            break;
        t = t.addSecs(-int(m_tickInterval));
    }
}
