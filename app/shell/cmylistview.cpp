#include "cmylistview.h"

#include <QMouseEvent>

CMyListView::CMyListView(QWidget* parent)
    : QListView(parent)
{
}

// No test of where the press lies: on empty space it reports the earlier current item.
void CMyListView::mousePressEvent(QMouseEvent* event)
{
    QListView::mousePressEvent(event);
    if (event->buttons() == Qt::RightButton && currentIndex().isValid())
        emit rightClicked(currentIndex());
}
