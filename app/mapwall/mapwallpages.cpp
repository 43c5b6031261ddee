/*
 * Registers a maker for two function ids; each call builds a new parentless widget and ignores its
 * int argument.
 */
#include "mapwallpages.h"

#include "cdeccofingpanel.h"
#include "cemapwidget.h"
#include "cfuncwidgetmanager.h"
#include "functionids.h"

void RegisterMapWallPages()
{
    CFuncWidgetManager::setPageMaker(FunctionId::Map, [](int) -> QWidget* { return new CEMapWidget; });
    CFuncWidgetManager::setPageMaker(FunctionId::Decoder, [](int) -> QWidget* { return new CDecCofingPanel; });
}
