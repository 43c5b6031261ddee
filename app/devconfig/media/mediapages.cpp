/*
 * Fills the configuration host's table of page makers, so that the host can build a page from a
 * function id without knowing its class. Each maker is a lambda without captures that passes the
 * host widget to the page's constructor. Call it before the host is asked for one of these pages.
 */
#include "mediapages.h"

#include "cdeviceconfigwidget.h"
#include "functionids.h"
#include "calarminputconfig.h"
#include "calarmoutputconfig.h"
#include "ccameraparamconfig.h"
#include "cencodeconfig.h"
#include "cexceptionhandling.h"
#include "coutputmodeconfig.h"
#include "cptzconfig.h"
#include "cuartconfig.h"
#include "cvideodetectconfig.h"

void RegisterMediaConfigPages()
{
    // No page is built here: a constructor runs when its maker is called. A new page needs its own
    // id and a line like these.
    CDeviceConfigWidget::registerPage(ConfigFunctionId::AlarmInput, [](QWidget* host) { return new CAlarmInputConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::AlarmOutput, [](QWidget* host) { return new CAlarmOutputConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::VideoDetect, [](QWidget* host) { return new CVideoDetectConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::Abnormality, [](QWidget* host) { return new CExceptionHandling(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::CameraParam, [](QWidget* host) { return new CCameraParamConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::SerialPort, [](QWidget* host) { return new cuartconfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::EncodeConfig, [](QWidget* host) { return new CEncodeConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::Overlay, [](QWidget* host) { return new COutputModeConfig(host); });
    CDeviceConfigWidget::registerPage(ConfigFunctionId::PtzConfig, [](QWidget* host) { return new CPTZConfig(host); });
}
