#pragma once

#include <QSortFilterProxyModel>

// The filter tree's proxy: a row stays while the text of its column 0 matches the
// pattern; each row is tested on its own, so a parent that fails hides its children.
class CMyFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit CMyFilterProxyModel(QObject* parent = nullptr);
};
