#pragma once

#include <QDateTime>
#include <QFrame>

// The time ruler above the timeline rows: twelve tick intervals over its width, five
// zoom levels from 24 hours to 90 minutes, panned by a pixel offset from the reference
// tick. Spans and markers of the rows are placed with positionOf.
class CTimeAxle : public QFrame
{
    Q_OBJECT
public:
    explicit CTimeAxle(QWidget* parent = nullptr);

    int positionOf(const QDateTime& time) const;
    QDateTime timeAt(int x) const;
    void moveBy(double dx);
    void zoomOut();
    void zoomIn();
    void setDate(const QDate& date);

    double span() const { return m_span; }
    double tickInterval() const { return m_tickInterval; }
    int tickSpacing() const { return m_tickSpacing; }
    int pixelOffset() const { return m_pixelOffset; }
    double halfLabelWidth() const { return m_halfLabel; }
    QDateTime centreTime() const { return m_centreTime; }
    QDateTime referenceTime() const { return m_referenceTime; }
    // The axis's own x of its centre, as positionOf places the centre time.
    int centreX() const { return int(m_centre + m_halfLabel - 3.0); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double remainder(double d) const;
    void recompute();

    QDateTime m_referenceTime;
    QDateTime m_centreTime;
    double m_halfLabel = 0;
    int m_pixelOffset = 0;
    double m_span = 86400;
    double m_tickInterval = 7200;
    double m_axisWidth = 0;
    double m_centre = 0;
    int m_tickSpacing = 0;
    double m_secondsPerPixel = 0;
};
