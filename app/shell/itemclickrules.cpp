/*
 * Turns mouse positions in an item view into a reported click or a changed check box; both
 * functions compare viewport coordinates with visualRect.
 */
#include "itemclickrules.h"

#include <QAbstractItemView>
#include <QMouseEvent>

namespace ItemClickRules {

Click pressedClick(const QAbstractItemView* view, const QMouseEvent* event, QModelIndex* index)
{
    *index = view->currentIndex();
    if (!index->isValid() || !view->visualRect(*index).contains(event->position().toPoint()))
        return Click::None;
    // Comparing the whole button set rejects a press made while another button is held.
    if (event->buttons() == Qt::RightButton)
        return Click::Right;
    if (event->buttons() == Qt::LeftButton)
        return Click::Left;
    return Click::None;
}

bool toggleCheckAt(QAbstractItemView* view, const QPoint& pos)
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return false;
    // Items without a check state give an invalid variant and are left alone.
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid())
        return false;
    const QRect item = view->visualRect(index);
    // An item starting at x 20 has its zone from 20 to 45.
    const QRect zone(item.left(), item.top(), kCheckZoneWidth, item.height());
    if (!zone.contains(pos))
        return false;
    const Qt::CheckState next = state.toInt() != Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    view->model()->setData(index, next, Qt::CheckStateRole);
    return true;
}

}  // namespace ItemClickRules
