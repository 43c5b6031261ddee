/*
 * Puts a time axis above a tree whose second column holds one painted row per channel, and turns
 * mouse input on either into panning, zooming and playback requests. The panel filters the events
 * of the axle and of each row: a move updates the hover time and may pan the axle, the wheel
 * changes its zoom, and a short click on a row emits the time under the pointer. The rows read
 * their positions from the shared axle when they paint, so they are repainted after each such
 * change.
 */
#include "ctimepanel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cmath>

#include "ctimeaxle.h"
#include "ctimepanelitem.h"
#include "skincolortable.h"

CTimePanel::CTimePanel(QWidget* parent)
    : QFrame(parent)
    , m_axle(new CTimeAxle(this))
    , m_tree(new QTreeWidget(this))
{
    m_tree->setObjectName(QStringLiteral("TimeLinePanel"));
    m_tree->setFocusPolicy(Qt::NoFocus);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setIndentation(0);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setStretchLastSection(true);
    m_tree->setColumnCount(2);
    m_tree->setColumnWidth(0, 190);
    m_tree->setTextElideMode(Qt::ElideMiddle);
    m_axle->installEventFilter(this);
    for (int i = 0; i < 4; ++i)
        addRow(QString());
    m_tree->setCurrentItem(m_tree->topLevelItem(0));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Connected after the first row is made current, so building the panel emits no
    // currentRowChanged.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CTimePanel::onCurrentChuanged);
}

void CTimePanel::addRow(const QString& name)
{
    // Only a null name is numbered, the first row becoming "(1)"; an empty but non-null name stays
    // empty.
    const QString shown = name.isNull() ? QStringLiteral("(%1)").arg(m_rows.size() + 1) : name;
    auto* item = new QTreeWidgetItem(m_tree);
    item->setText(0, shown);
    item->setTextAlignment(0, Qt::AlignHCenter | Qt::AlignVCenter);
    auto* row = new CTimePanelItem(m_axle, m_rows.size());
    row->setObjectName(shown);
    row->setMouseTracking(true);
    row->installEventFilter(this);
    m_tree->setItemWidget(item, 1, row);
    // The row's index in this list, its number given above and its place in the tree must agree,
    // since rows are looked up by any of the three.
    m_rows.append(row);
    m_names.append(shown);
}

QString CTimePanel::rowLabel(int index) const
{
    const QTreeWidgetItem* item = m_tree->topLevelItem(index);
    return item ? item->text(0) : QString();
}

void CTimePanel::setDate(const QDate& date)
{
    m_axle->setDate(date);
}

void CTimePanel::setRowText(int index, const QString& text)
{
    if (index < 0 || index >= m_rows.size())
        return;
    QTreeWidgetItem* item = m_tree->topLevelItem(index);
    if (!item)
        return;
    // The text is added to the stored name, not to what the cell shows, so repeated calls replace
    // the earlier text; an empty text restores the bare name.
    item->setText(0, text.isEmpty() ? m_names.at(index) : QStringLiteral("%1 %2").arg(m_names.at(index), text));
}

QDateTime CTimePanel::timeAt(int x) const
{
    return m_axle->timeAt(x);
}

void CTimePanel::clear(int index)
{
    // A valid index clears that row's spans and leaves its text alone. Any other index, such as
    // the -1 of the overload without arguments, clears all rows and resets their texts.
    if (index >= 0 && index < m_rows.size()) {
        m_rows.at(index)->clear();
        return;
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        setRowText(i, QString());
        m_rows.at(i)->clear();
    }
}

void CTimePanel::addTime(int nIndex, QDateTime nStart, QDateTime nEnd, QColor color)
{
    if (CTimePanelItem* r = row(nIndex)) {
        r->addTime(nStart, nEnd, color);
        r->update();
    }
}

void CTimePanel::clearHighlight(int index)
{
    if (CTimePanelItem* r = row(index))
        r->clearHighlight();
}

void CTimePanel::addHighlight(int nIndex, QDateTime nStart, QDateTime nEnd)
{
    if (CTimePanelItem* r = row(nIndex))
        r->addHighlight(nStart, nEnd);
}

void CTimePanel::setCurrentTime(int nIndex, QDateTime nTime)
{
    if (CTimePanelItem* r = row(nIndex))
        r->setCurrentTime(nTime);
}

void CTimePanel::setCurrentRow(int index)
{
    if (QTreeWidgetItem* item = index >= 0 && index < m_rows.size() ? m_tree->topLevelItem(index) : nullptr)
        m_tree->setCurrentItem(item);
}

void CTimePanel::onCurrentChuanged(QTreeWidgetItem* item)
{
    emit currentRowChanged(item ? m_tree->indexOfTopLevelItem(item) : -1);
}

void CTimePanel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const int c = m_tree->columnWidth(0);
    // The axle starts where the second column starts, so an x inside a row can be handed to the
    // axle's timeAt without a shift.
    m_axle->setGeometry(QRect(QPoint(c, 0), QPoint(width() - 1, 29)));
    m_tree->setGeometry(QRect(QPoint(0, 30), QPoint(width() - 1, height() - 1)));
}

void CTimePanel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(1, 1), QPoint(width(), 30)), SkinColorTable::color(13));
    painter.setPen(Qt::gray);
    painter.drawLine(0, 30, width(), 30);
    if (!m_hovering)
        return;
    QPen pen(Qt::white);
    pen.setStyle(Qt::DashDotLine);
    painter.setPen(pen);
    const int c = m_tree->columnWidth(0);
    painter.drawText(m_hover.x() + 127, 30, m_hoverText);
    painter.drawLine(c + m_hover.x(), 30, c + m_hover.x(), height());
}

void CTimePanel::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    m_hovering = true;
}

void CTimePanel::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    m_hovering = false;
    update();
}

bool CTimePanel::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_last = static_cast<QMouseEvent*>(event)->position().toPoint();
        // Each press starts a new sum, from which the release tells a click from a drag.
        m_dragSum = 0;
        break;
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPoint pos = e->position().toPoint();
        const int dx = pos.x() - m_last.x();
        m_hover = pos;
        m_dragSum += dx;
        m_last = pos;
        // Pans only while the left button alone is held; other moves just follow the pointer.
        if (e->buttons() == Qt::LeftButton)
            m_axle->moveBy(dx);
        // Read after the pan, so the text gives the time now under the pointer.
        m_hoverText = timeAt(m_hover.x()).toString(QStringLiteral("hh:mm:ss"));
        update();
        for (CTimePanelItem* r : m_rows)
            r->update();
        break;
    }
    case QEvent::MouseButtonRelease:
        // A net movement of 4 pixels still counts as a click, 5 does not. The cast fails for the
        // axle, so a click there emits nothing.
        if (std::fabs(m_dragSum) < 5.0) {
            if (auto* r = qobject_cast<CTimePanelItem*>(watched); r && m_rows.contains(r))
                emit currentTimeChanged(r->row(), timeAt(m_hover.x()));
        }
        break;
    case QEvent::Wheel: {
        // A usual wheel notch of 120 gives 15. Only the sign is used, so one event changes the
        // zoom by one level at most.
        const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y() / 8;
        if (steps > 0)
            m_axle->zoomOut();
        else
            m_axle->zoomIn();
        m_hoverText = timeAt(m_hover.x()).toString(QStringLiteral("hh:mm:ss"));
        update();
        for (CTimePanelItem* r : m_rows)
            r->update();
        // Consumed here, so the wheel does not also scroll the tree.
        return true;
    }
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}
