#include "mediapages.h"

#include "cdeviceconfigwidget.h"
#include "configfunctionid.h"
#include "calarminputconfig.h"
#include "calarmoutputconfig.h"
#include "ccameraparamconfig.h"
#include "cexceptionhandling.h"
#include "cuartconfig.h"
#include "cvideodetectconfig.h"

void RegisterMediaConfigPages()
{
    CDeviceConfigWidget::registerPage(AlarmInputConfig, [](QWidget* host) { return new CAlarmInputConfig(host); });
    CDeviceConfigWidget::registerPage(AlarmOutputConfig, [](QWidget* host) { return new CAlarmOutputConfig(host); });
    CDeviceConfigWidget::registerPage(VideoDetectConfig, [](QWidget* host) { return new CVideoDetectConfig(host); });
    CDeviceConfigWidget::registerPage(ExceptionHandlingConfig, [](QWidget* host) { return new CExceptionHandling(host); });
    CDeviceConfigWidget::registerPage(CameraParamConfig, [](QWidget* host) { return new CCameraParamConfig(host); });
    CDeviceConfigWidget::registerPage(UartConfig, [](QWidget* host) { return new cuartconfig(host); });
}
