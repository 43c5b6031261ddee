/*
 * Registers a factory that makes a new CNetworkConfig as a child of the given host.
 */
#include "networkpages.h"

#include "cdeviceconfigwidget.h"
#include "cnetworkconfig.h"
#include "functionids.h"

void RegisterNetworkConfigPages()
{
    CDeviceConfigWidget::registerPage(ConfigFunctionId::Network, [](QWidget* host) { return new CNetworkConfig(host); });
}
