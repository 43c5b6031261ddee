#include "systempages.h"

#include "cdeviceconfigwidget.h"
#include "functionids.h"
#include "csystemversion.h"

void RegisterSystemConfigPages()
{
    CDeviceConfigWidget::registerPage(ConfigFunctionId::VersionInfo, [](QWidget* host) { return new CSystemVersion(host); });
}
