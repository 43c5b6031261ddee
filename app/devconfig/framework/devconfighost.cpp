/*
 * Registers a maker that returns a new CDeviceConfigWidget on every call, whatever its argument.
 */
#include "devconfighost.h"

#include "cdeviceconfigwidget.h"
#include "cfuncwidgetmanager.h"
#include "functionids.h"

void RegisterDeviceConfigHost()
{
    CFuncWidgetManager::setPageMaker(FunctionId::DeviceConfig, [](int) { return new CDeviceConfigWidget; });
}
