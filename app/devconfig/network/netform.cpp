#include "netform.h"

#include <QGridLayout>
#include <QLineEdit>

namespace netform {

QGridLayout* grid(QWidget* page, int verticalSpacing)
{
    auto* g = new QGridLayout(page);
    g->setContentsMargins(40, 40, 20, 10);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(verticalSpacing);
    return g;
}

QLineEdit* field(QWidget* page, const char* objectName, int minWidth, bool contextMenu)
{
    auto* e = new QLineEdit(page);
    e->setObjectName(QLatin1String(objectName));
    e->setMinimumWidth(minWidth);
    if (!contextMenu)
        e->setContextMenuPolicy(Qt::NoContextMenu);
    return e;
}

}  // namespace netform
