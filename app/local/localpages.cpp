#include "localpages.h"

#include "cfuncwidgetmanager.h"
#include "cloginfowidget.h"
#include "csystemconfigwidget.h"
#include "ctourconfigwidget.h"
#include "cusermanagewidget.h"

void RegisterLocalPages()
{
    CFuncWidgetManager::setPageMaker(9, [](int) -> QWidget* { return new CLogInfoWidget; });
    CFuncWidgetManager::setPageMaker(10, [](int) -> QWidget* { return new CTourConfigWidget; });
    CFuncWidgetManager::setPageMaker(11, [](int) -> QWidget* { return new CSystemConfigWidget; });
    // Made only for the administrator; anyone else gets the page manager's refusal page.
    CFuncWidgetManager::setPageMaker(15, [](int) -> QWidget* {
        return CUserManageWidget::loggedInIsAdministrator() ? new CUserManageWidget : nullptr;
    });
}
