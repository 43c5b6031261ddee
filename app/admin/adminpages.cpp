/*
 * Ties four function ids to lambdas that build the matching administration page, so the page
 * manager can create a page without knowing its class.
 */
#include "adminpages.h"

#include "calarmconfigwidget.h"
#include "calarminfowidget.h"
#include "cbatchupgradewidget.h"
#include "cdevicemanagerwidget.h"
#include "cfuncwidgetmanager.h"
#include "functionids.h"

void RegisterAdminPages()
{
    // The maker ignores its int argument and returns a page without a parent, so ownership passes
    // to the caller.
    CFuncWidgetManager::setPageMaker(FunctionId::DeviceManager, [](int) { return new CDeviceManagerWidget; });
    CFuncWidgetManager::setPageMaker(FunctionId::AlarmInfo, [](int) { return new CAlarmInfoWidget; });
    CFuncWidgetManager::setPageMaker(FunctionId::AlarmConfig, [](int) { return new CAlarmConfigWidget; });
    CFuncWidgetManager::setPageMaker(FunctionId::BatchUpgrade, [](int) { return new CBatchUpgradeWidget; });
}
