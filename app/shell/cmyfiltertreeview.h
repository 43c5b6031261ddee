#pragma once

#include <QTreeView>

class CMyFilterProxyModel;

// A tree view that always shows its model through its own filter proxy, so that a
// text pattern hides the rows that do not match. Indexes in its signals are the proxy's.
class CMyFilterTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit CMyFilterTreeView(QWidget* parent = nullptr);

    // The model becomes the proxy's source.
    void setModel(QAbstractItemModel* model) override;
    QSize sizeHint() const override;
    CMyFilterProxyModel* proxy() const { return m_proxy; }

signals:
    void leftClicked(const QModelIndex& index);
    void rightClicked(const QModelIndex& index);
    void checkChanged(const QModelIndex& index);

public slots:
    // Expands every top-level row that is not expanded yet.
    void expand();

protected slots:
    void onexpand_collapse();
    // A dot matches only a dot; the rest is a case-insensitive regular expression.
    void patternChanged(const QString& pattern);
    void searchActived(const QString& text);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CMyFilterProxyModel* m_proxy;
};
