#include "mapwallpages.h"

#include "cdeccofingpanel.h"
#include "cfuncwidgetmanager.h"
#include "functionids.h"

void RegisterMapWallPages()
{
    CFuncWidgetManager::setPageMaker(FunctionId::Decoder, [](int) -> QWidget* { return new CDecCofingPanel; });
}
