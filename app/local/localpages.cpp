/*
 * Registers with CFuncWidgetManager one maker per function id, each a lambda that builds a new
 * widget only when run, so the login is checked when the user accounts page is asked for and not
 * at registration.
 */
#include "localpages.h"

#include "cfuncwidgetmanager.h"
#include "cloginfowidget.h"
#include "csystemconfigwidget.h"
#include "ctourconfigwidget.h"
#include "cusermanagewidget.h"
#include "functionids.h"

void RegisterLocalPages()
{
    CFuncWidgetManager::setPageMaker(FunctionId::Log, [](int) -> QWidget* { return new CLogInfoWidget; });
    CFuncWidgetManager::setPageMaker(FunctionId::TourConfig, [](int) -> QWidget* { return new CTourConfigWidget; });
    CFuncWidgetManager::setPageMaker(FunctionId::SystemConfig, [](int) -> QWidget* { return new CSystemConfigWidget; });
    // Made only for the administrator; anyone else gets the page manager's refusal page.
    CFuncWidgetManager::setPageMaker(FunctionId::UserManager, [](int) -> QWidget* {
        return CUserManageWidget::loggedInIsAdministrator() ? new CUserManageWidget : nullptr;
    });
}
