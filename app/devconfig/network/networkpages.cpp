#include "networkpages.h"

#include "cdeviceconfigwidget.h"
#include "functionids.h"

void RegisterNetworkConfigPages()
{
}
