#include "systempages.h"

#include "cdeviceconfigwidget.h"
#include "functionids.h"

void RegisterSystemConfigPages()
{
}
