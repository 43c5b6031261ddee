/*
 * Stores the spans, highlights and playback time of one row and paints them at the x positions the
 * shared axle gives. Nothing is kept in pixels, so after a pan or zoom a repaint is enough to move
 * everything.
 */
#include "ctimepanelitem.h"

#include <QPainter>

#include "ctimeaxle.h"
#include "skincolortable.h"

CTimePanelItem::CTimePanelItem(CTimeAxle* axle, int row, QWidget* parent)
    : QFrame(parent)
    , m_axle(axle)
    , m_row(row)
{
    setFixedHeight(24);
}

QColor CTimePanelItem::typeColor(int type)
{
    switch (type) {
    case 1: return SkinColorTable::color(RecordIOAlarm);
    case 2: return SkinColorTable::color(RecordMotion);
    case 3: return SkinColorTable::color(RecordRegular);
    // Any type other than 1, 2 and 3 takes this colour.
    default: return SkinColorTable::color(RecordMannal);
    }
}

void CTimePanelItem::addTime(const QDateTime& start, const QDateTime& end, const QColor& color)
{
    m_spans.append({start, end, color});
}

void CTimePanelItem::addHighlight(const QDateTime& start, const QDateTime& end)
{
    m_highlights.append({start, end, QColor(255, 235, 156)});
}

void CTimePanelItem::setCurrentTime(const QDateTime& time)
{
    m_current = time;
    update();
}

void CTimePanelItem::clear()
{
    m_spans.clear();
    m_highlights.clear();
    // An invalid time makes paintEvent fall back to its default marker.
    m_current = QDateTime();
}

void CTimePanelItem::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const int h = height();
    painter.setOpacity(0.5);
    // Highlights come second and so lie over the spans; at half opacity the colour beneath still
    // shows through.
    for (const QList<TimeSpan>* list : {&m_spans, &m_highlights}) {
        for (const TimeSpan& s : *list) {
            QDateTime end = s.end;
            // An end at midnight belongs to the day it closes.
            if (end.time() == QTime(0, 0, 0))
                end = QDateTime(end.date(), QTime(23, 59, 59));
            const int x0 = m_axle->positionOf(s.start);
            const int x1 = m_axle->positionOf(end);
            // With the fixed height of 24 the bottom edge is 20, inclusive, which leaves the last
            // three pixel lines free.
            painter.fillRect(QRect(QPoint(x0, 0), QPoint(x1, h - 4)), s.color);
        }
    }
    painter.setOpacity(1.0);
    painter.setPen(m_marker);
    // A row that never played shows its marker at the first second of the axis's day.
    const QDateTime shown = m_current.isValid() ? m_current : QDateTime(m_axle->centreTime().date(), QTime(0, 0, 1));
    const int x = m_axle->positionOf(shown);
    painter.drawText(x, h / 2, shown.time().toString(QStringLiteral("hh:mm:ss")));
    painter.drawLine(x, 0, x, h);
}
