/*
 * Ties the ids of the panel's buttons to functions that make the matching configuration pages, so
 * that the host can open a page by its id.
 */
#include "systempages.h"

#include "cchannelmanagerconfig.h"
#include "cdeviceconfigwidget.h"
#include "cdiskconfig.h"
#include "crecordconfig.h"
#include "csnapconfig.h"
#include "csystemconfig.h"
#include "csystemversion.h"
#include "ctoolmanagerconfig.h"
#include "functionids.h"

void RegisterSystemConfigPages()
{
    // What is registered is a maker: a page comes into being when its lambda is called, built with
    // the widget passed in. Registration therefore has to come before a page is opened.
    CDeviceConfigWidget::registerPage(ConfigFunctionId::VersionInfo, [](QWidget* host) { return new CSystemVersion(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::ChannelManager, [](QWidget* host) { return new CChannelManagerConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::SystemConfig, [](QWidget* host) { return new CSystemConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::RecordConfig, [](QWidget* host) { return new CRecordConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::SnapConfig, [](QWidget* host) { return new CSnapConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::DiskManager, [](QWidget* host) { return new CDiskConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::ToolManager, [](QWidget* host) { return new CToolManagerConfig(host); });
}
