#include "systempages.h"

#include "cdeviceconfigwidget.h"
#include "ctoolmanagerconfig.h"
#include "functionids.h"

void RegisterSystemConfigPages()
{
    CDeviceConfigWidget::registerPage(ConfigFunctionId::ToolManager, [](QWidget* host) { return new CToolManagerConfig(host); });
}
