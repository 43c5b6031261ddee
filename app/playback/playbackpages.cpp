#include "playbackpages.h"

#include "cbackupwidget.h"
#include "cfuncwidgetmanager.h"
#include "crecordsettings.h"

void RegisterPlaybackPages()
{
    CFuncWidgetManager::setPageMaker(8, [](int) -> QWidget* { return new CRecordSettings; });
    CFuncWidgetManager::setPageMaker(35, [](int) -> QWidget* { return new CBackupWidget; });
}
