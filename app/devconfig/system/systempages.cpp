#include "systempages.h"

#include "cdeviceconfigwidget.h"
#include "functionids.h"
#include "cdiskconfig.h"
#include "crecordconfig.h"
#include "csnapconfig.h"
#include "csystemconfig.h"

void RegisterSystemConfigPages()
{
    CDeviceConfigWidget::registerPage(ConfigFunctionId::SystemConfig, [](QWidget* host) { return new CSystemConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::RecordConfig, [](QWidget* host) { return new CRecordConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::SnapConfig, [](QWidget* host) { return new CSnapConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::DiskManager, [](QWidget* host) { return new CDiskConfig(host); });
}
