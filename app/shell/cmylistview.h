#pragma once

#include <QListView>

// The list of saved views: a right press reports the current item.
class CMyListView : public QListView
{
    Q_OBJECT
public:
    explicit CMyListView(QWidget* parent = nullptr);

signals:
    void rightClicked(const QModelIndex& index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
