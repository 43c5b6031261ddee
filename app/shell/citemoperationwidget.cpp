/*
 * Lines up a row's widgets in a gapless horizontal layout; a null widget is ignored, and the row
 * passed last is the one kept.
 */
#include "citemoperationwidget.h"

#include <QHBoxLayout>

CItemOperationWidget::CItemOperationWidget(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QHBoxLayout(this))
{
    m_layout->setSpacing(0);
    m_layout->setContentsMargins(0, 0, 0, 0);
    setObjectName(QStringLiteral("ItemOperationWidget"));
}

void CItemOperationWidget::addOperationWidget(QWidget* widget, int row)
{
    if (!widget)
        return;
    m_layout->addWidget(widget);
    widget->setParent(this);
    m_row = row;
}
