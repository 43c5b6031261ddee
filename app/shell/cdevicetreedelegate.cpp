/*
 * Sets the view's font once at construction, then keeps the default width of a row and fixes its
 * height at 20 pixels.
 */
#include "cdevicetreedelegate.h"

#include <QAbstractItemView>

CDeviceTreeDelegate::CDeviceTreeDelegate(QAbstractItemView* view, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_view(view)
{
    QFont f = m_view->font();
    f.setPointSize(10);
    m_view->setFont(f);
}

QSize CDeviceTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    s.setHeight(20);
    return s;
}
