#include "adminpages.h"

#include "calarmconfigwidget.h"
#include "calarminfowidget.h"
#include "cbatchupgradewidget.h"
#include "cdevicemanagerwidget.h"
#include "cfuncwidgetmanager.h"

void RegisterAdminPages()
{
    CFuncWidgetManager::setPageMaker(6, [](int) { return new CDeviceManagerWidget; });
    CFuncWidgetManager::setPageMaker(12, [](int) { return new CAlarmInfoWidget; });
    CFuncWidgetManager::setPageMaker(14, [](int) { return new CAlarmConfigWidget; });
    CFuncWidgetManager::setPageMaker(37, [](int) { return new CBatchUpgradeWidget; });
}
