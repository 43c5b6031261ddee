#include "cdevicetreeview.h"

#include <QApplication>
#include <QMouseEvent>

#include "itemclickrules.h"


CDeviceTreeView::CDeviceTreeView(QWidget* parent)
    : QTreeView(parent)
{
}

void CDeviceTreeView::selectIndex(const QModelIndex& index)
{
    setCurrentIndex(index);
    emit leftClicked(index);
}

void CDeviceTreeView::selectDevice(long deviceId)
{
    // The shared device tree model (kind 0) does not exist yet: no id is found there,
    // and an unknown id selects nothing and reports that.
    Q_UNUSED(deviceId);
    selectIndex(QModelIndex());
}

void CDeviceTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    QModelIndex current;
    const ItemClickRules::Click click = ItemClickRules::pressedClick(this, event, &current);
    if (click == ItemClickRules::Click::Right)
        emit rightClicked(current);
    else if (click == ItemClickRules::Click::Left)
        emit leftClicked(current);
}

void CDeviceTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (ItemClickRules::toggleCheckAt(this, pos)) {
        emit checkChanged(indexAt(pos));
        return;
    }
    if (!indexAt(pos).isValid() && event->button() == Qt::RightButton)
        emit triggerBackContext();
    QTreeView::mouseReleaseEvent(event);
}

void CDeviceTreeView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
        emit dragStart();
    QTreeView::mouseMoveEvent(event);
}
