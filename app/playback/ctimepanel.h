/*
 * Joins one time axis with a tree of channel rows and offers callers slots that address a row by
 * its index. The axle holds the scale and the pan, the rows hold their own spans and marker, and
 * the panel passes calls on and watches the mouse for both. Two signals report back: one carries a
 * clicked row with its time, the other the row that became current.
 */
#pragma once

#include <QDateTime>
#include <QFrame>
#include <QList>

class CTimeAxle;
class CTimePanelItem;
class QTreeWidget;
class QTreeWidgetItem;

// The timeline: the axis above one row per channel. Dragging pans, the wheel zooms,
// and a click on a row asks for playback from the time under the mouse.
class CTimePanel : public QFrame
{
    Q_OBJECT
public:
    explicit CTimePanel(QWidget* parent = nullptr);

    void addRow(const QString& name);
    int rowCount() const { return m_rows.size(); }
    void setDate(const QDate& date);
    void setRowText(int index, const QString& text);
    QDateTime timeAt(int x) const;

    CTimeAxle* axle() const { return m_axle; }
    QTreeWidget* tree() const { return m_tree; }
    // Null outside the range, which is how the slots for spans, highlights and the marker ignore
    // an unknown row.
    CTimePanelItem* row(int index) const { return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr; }
    QString rowLabel(int index) const;
    QString hoverText() const { return m_hoverText; }

signals:
    void currentTimeChanged(int row, QDateTime time);
    void currentRowChanged(int row);

public slots:
    void clear(int index);
    void clear() { clear(-1); }
    void addTime(int nIndex, QDateTime nStart, QDateTime nEnd, QColor color);
    void clearHighlight(int index);
    void addHighlight(int nIndex, QDateTime nStart, QDateTime nEnd);
    void setCurrentTime(int nIndex, QDateTime nTime);
    void setCurrentRow(int index);

protected slots:
    void onCurrentChuanged(QTreeWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CTimeAxle* m_axle;
    QTreeWidget* m_tree;
    QList<CTimePanelItem*> m_rows;
    // Names as first shown, by the same index as m_rows; setRowText builds on them.
    QStringList m_names;
    QPoint m_last;
    double m_dragSum = 0;
    QPoint m_hover;
    QString m_hoverText;
    bool m_hovering = false;
};
