#include "playbackpages.h"

#include "cbackupwidget.h"
#include "cfuncwidgetmanager.h"
#include "cplaybackwidget.h"
#include "crecordsettings.h"
#include "functionids.h"

// Stores one maker per function id; a page is built only when its maker is called, and the makers
// ignore their argument.
void RegisterPlaybackPages()
{
    CFuncWidgetManager::setPageMaker(FunctionId::Playback, [](int) -> QWidget* { return new CPlaybackWidget(nullptr, 256); });
    CFuncWidgetManager::setPageMaker(FunctionId::RecordSettings, [](int) -> QWidget* { return new CRecordSettings; });
    CFuncWidgetManager::setPageMaker(FunctionId::Backup, [](int) -> QWidget* { return new CBackupWidget; });
}
