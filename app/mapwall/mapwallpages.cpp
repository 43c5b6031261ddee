#include "mapwallpages.h"

#include "cfuncwidgetmanager.h"
#include "functionids.h"

void RegisterMapWallPages()
{
}
