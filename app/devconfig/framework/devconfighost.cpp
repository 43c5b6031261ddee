#include "devconfighost.h"

#include "cdeviceconfigwidget.h"
#include "cfuncwidgetmanager.h"

void RegisterDeviceConfigHost()
{
    CFuncWidgetManager::setPageMaker(13, [](int) { return new CDeviceConfigWidget; });
}
