#include "systempages.h"

#include "cchannelmanagerconfig.h"
#include "cdeviceconfigwidget.h"
#include "ctoolmanagerconfig.h"
#include "functionids.h"

void RegisterSystemConfigPages()
{
    CDeviceConfigWidget::registerPage(ConfigFunctionId::ChannelManager, [](QWidget* host) { return new CChannelManagerConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::ToolManager, [](QWidget* host) { return new CToolManagerConfig(host); });
}
