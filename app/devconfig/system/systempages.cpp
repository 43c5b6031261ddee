#include "systempages.h"

#include "cchannelmanagerconfig.h"
#include "cdeviceconfigwidget.h"
#include "functionids.h"

void RegisterSystemConfigPages()
{
    CDeviceConfigWidget::registerPage(ConfigFunctionId::ChannelManager, [](QWidget* host) { return new CChannelManagerConfig(host); });
}
