#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

// The device tree's delegate: a 10-point font on the view and rows of 20 pixels.
class CDeviceTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    CDeviceTreeDelegate(QAbstractItemView* view, QObject* parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QAbstractItemView* m_view;
};
