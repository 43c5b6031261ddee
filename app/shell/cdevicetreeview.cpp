#include "cdevicetreeview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "cmodelmanager.h"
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
    CModelManager* models = CModelManager::instance();
    const QStandardItem* item = models->findDeviceItem(CModelManager::DeviceTree, deviceId);
    // Always the device tree model: an id it does not hold gives an invalid index.
    selectIndex(item ? item->index() : QModelIndex());
}

void CDeviceTreeView::mousePressEvent(QMouseEvent* event)
{
    const QPersistentModelIndex before = currentIndex();
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_pressPos = event->position().toPoint();
    QModelIndex current;
    const ItemClickRules::Click click = ItemClickRules::pressedClick(this, event, &current);
    if (click == ItemClickRules::Click::Right)
        emit rightClicked(current);
    else if (click == ItemClickRules::Click::Left)
        emit leftClicked(current);
    else if (currentIndex() != before)
        // A press that reports nothing (beside the item) must not leave the highlight on
        // an item the page it binds never took.
        setCurrentIndex(before);
}

void CDeviceTreeView::keyPressEvent(QKeyEvent* event)
{
    const QPersistentModelIndex before = currentIndex();
    const QVariant check = before.data(Qt::CheckStateRole);
    QTreeView::keyPressEvent(event);
    // Arrows, Home/End, the page keys and type-ahead move the highlight: the item they
    // reach is taken as a click takes it, so whatever the tree binds follows it.
    const QModelIndex now = currentIndex();
    if (now != before)
        emit leftClicked(now);
    else if (now.isValid() && now.data(Qt::CheckStateRole) != check)
        emit checkChanged(now);  // Space toggled its box, as a click in the box does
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
