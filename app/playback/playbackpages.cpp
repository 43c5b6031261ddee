#include "playbackpages.h"

#include "cbackupwidget.h"
#include "cfuncwidgetmanager.h"
#include "cplaybackwidget.h"
#include "crecordsettings.h"

void RegisterPlaybackPages()
{
    CFuncWidgetManager::setPageMaker(7, [](int) -> QWidget* { return new CPlaybackWidget(nullptr, 256); });
    CFuncWidgetManager::setPageMaker(8, [](int) -> QWidget* { return new CRecordSettings; });
    CFuncWidgetManager::setPageMaker(35, [](int) -> QWidget* { return new CBackupWidget; });
}
