/*
 * Installs a new grid as the page's own layout, so call it once per page.
 */
#include "netform.h"

#include <QGridLayout>

namespace netform {

QGridLayout* grid(QWidget* page, int verticalSpacing)
{
    auto* g = new QGridLayout(page);
    g->setContentsMargins(40, 40, 20, 10);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(verticalSpacing);
    return g;
}

}  // namespace netform
