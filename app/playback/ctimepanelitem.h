#pragma once

#include <QColor>
#include <QDateTime>
#include <QFrame>
#include <QList>

class CTimeAxle;

// One painted span of a timeline row.
struct TimeSpan
{
    QDateTime start;
    QDateTime end;
    QColor color;
};

// A timeline row: the recordings of one channel as coloured spans against the axis,
// and a red marker at the row's playback time.
class CTimePanelItem : public QFrame
{
    Q_OBJECT
public:
    CTimePanelItem(CTimeAxle* axle, int row, QWidget* parent = nullptr);

    void addTime(const QDateTime& start, const QDateTime& end, const QColor& color);
    void addHighlight(const QDateTime& start, const QDateTime& end);
    void clearHighlight() { m_highlights.clear(); }
    void setCurrentTime(const QDateTime& time);
    void clear();

    int row() const { return m_row; }
    QList<TimeSpan> spans() const { return m_spans; }
    QList<TimeSpan> highlights() const { return m_highlights; }
    QDateTime currentTime() const { return m_current; }

    // The colour of a record type's span.
    static QColor typeColor(int type);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<TimeSpan> m_spans;
    QList<TimeSpan> m_highlights;
    QDateTime m_current;
    CTimeAxle* m_axle;
    int m_row;
    QColor m_marker = Qt::red;
};
