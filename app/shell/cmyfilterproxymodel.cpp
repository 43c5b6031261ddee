/*
 * Passes the parent on; the filtering itself is the base class's.
 */
#include "cmyfilterproxymodel.h"

CMyFilterProxyModel::CMyFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
}
