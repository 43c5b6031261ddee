/*
 * Stacks three titled button panels and passes on the id of the button that was clicked.
 * addFunction fills a panel; a click comes back through onFuctionSelected, which turns a request
 * for a free live view into a concrete one before emitting selectedFuction.
 */
#include "chomewidget.h"

#include <QVBoxLayout>

#include "cfuncwidgetmanager.h"
#include "cglobaldata.h"

CHomeWidget::CHomeWidget(QWidget* parent)
    : CDropWidget(parent)
{
    setObjectName(QStringLiteral("HomeWidget"));
    auto* layout = new QVBoxLayout(this);
    const QString titles[3] = {tr("General Functions"), tr("Config Manager"), tr("Extensions")};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new CButtonPanel(this);
        m_panels[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_panels[i]->setTitle(titles[i]);
        layout->addWidget(m_panels[i]);
        connect(m_panels[i], &CButtonPanel::btnClicked, this, &CHomeWidget::onFuctionSelected);
    }
}

int CHomeWidget::addFunction(int panel, const QString& text, const QString& tip, const QIcon& icon, int id,
                             const QString& pictureName)
{
    // Panels are numbered 0 to 2; any other index adds nothing and returns -1.
    if (panel < 0 || panel > 2)
        return -1;
    return m_panels[panel]->addButton(text, tip, icon, id, 100, 100, pictureName);
}

void CHomeWidget::onFuctionSelected(int id)
{
    // Slot 2 becomes liveView(2); when no slot is free, -1 comes back and LiveView4 is chosen.
    if (id == FunctionId::FreeLiveView) {
        const int slot = CFuncWidgetManager::instance()->getFreeRealPlay(FunctionId::FreeLiveView);
        emit selectedFuction(slot == -1 ? FunctionId::LiveView4 : FunctionId::liveView(slot));
        return;
    }
    emit selectedFuction(id);
}
