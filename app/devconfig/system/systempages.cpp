#include "systempages.h"

#include "cchannelmanagerconfig.h"
#include "cdeviceconfigwidget.h"
#include "functionids.h"
#include "csystemversion.h"

void RegisterSystemConfigPages()
{
    CDeviceConfigWidget::registerPage(ConfigFunctionId::VersionInfo, [](QWidget* host) { return new CSystemVersion(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::ChannelManager, [](QWidget* host) { return new CChannelManagerConfig(host); });
}
