#pragma once

// The administration pages' flows: the shell's simulated site with the pages
// registered with the page manager.
#include <QTest>

#include "adminpages.h"
#include "cfuncwidgetmanager.h"
#include "fancymessagebox.h"
#include "shellflow.h"
