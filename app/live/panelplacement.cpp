#include "panelplacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton>
#include <QWidget>

#include "cdialogtitle.h"
#include "cglobaldata.h"

void CentreOnPrimaryScreen(QWidget* panel)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    panel->move(qMax((area.width() - panel->width()) / 2, area.left()),
                qMax((area.height() - panel->height()) / 2, area.top()));
}

CDialogTitle* MakePanelTitle(QWidget* panel, const QString& title)
{
    auto* bar = new CDialogTitle(panel);
    for (const char* name : {"SysMin", "SysMax"})
        if (auto* b = bar->findChild<QToolButton*>(QLatin1String(name)))
            b->hide();
    bar->setTitleColor(Qt::black);
    bar->changeSkin(getSkinPath());
    bar->setFixedHeight(20);
    bar->setTitle(title);
    return bar;
}

void ShowPanel(QWidget* panel)
{
    panel->show();
    panel->raise();
    panel->activateWindow();
}
