/*
 * Puts a filter proxy between the view and whatever model it is given. Search text goes through
 * searchActived to patternChanged, which sets the proxy's expression, and expand then opens the
 * top-level rows that are left. Mouse events become signals by way of ItemClickRules.
 */
#include "cmyfiltertreeview.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QRegularExpression>

#include "cmyfilterproxymodel.h"
#include "itemclickrules.h"

CMyFilterTreeView::CMyFilterTreeView(QWidget* parent)
    : QTreeView(parent)
    , m_proxy(new CMyFilterProxyModel(this))
{
    setObjectName(QStringLiteral("FileterTreeView"));
    header()->hide();
    setAutoScroll(true);
    setRootIsDecorated(false);
    // The base version is called because the override would set the proxy as its own source.
    QTreeView::setModel(m_proxy);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
    connect(this, &QTreeView::collapsed, this, &CMyFilterTreeView::onexpand_collapse);
    connect(this, &QTreeView::expanded, this, &CMyFilterTreeView::onexpand_collapse);
}

void CMyFilterTreeView::setModel(QAbstractItemModel* model)
{
    m_proxy->setSourceModel(model);
}

QSize CMyFilterTreeView::sizeHint() const
{
    QSize s = QTreeView::sizeHint();
    s.setWidth(200);
    return s;
}

void CMyFilterTreeView::expand()
{
    for (int row = 0; row < m_proxy->rowCount(); ++row) {
        const QModelIndex index = m_proxy->index(row, 0);
        if (!isExpanded(index))
            QTreeView::expand(index);
    }
}

void CMyFilterTreeView::onexpand_collapse()
{
    resizeColumnToContents(0);
}

void CMyFilterTreeView::patternChanged(const QString& pattern)
{
    QString escaped = pattern;
    // "a.b" becomes "a\.b", while signs such as "*" or "(" keep their meaning in the expression.
    escaped.replace(QLatin1String("."), QLatin1String("\\."));
    m_proxy->setFilterRegularExpression(QRegularExpression(escaped, QRegularExpression::CaseInsensitiveOption));
}

void CMyFilterTreeView::searchActived(const QString& text)
{
    patternChanged(text);
    expand();
}

void CMyFilterTreeView::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first, so the current item and the selection are up to date when the
    // signals go out.
    QTreeView::mousePressEvent(event);
    QModelIndex current;
    const ItemClickRules::Click click = ItemClickRules::pressedClick(this, event, &current);
    if (click == ItemClickRules::Click::Right)
        emit rightClicked(current);
    else if (click == ItemClickRules::Click::Left)
        emit leftClicked(current);
}

void CMyFilterTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // When toggleCheckAt reports true, the base class does not see the release.
    if (ItemClickRules::toggleCheckAt(this, pos)) {
        emit checkChanged(indexAt(pos));
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}
