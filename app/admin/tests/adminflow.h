#pragma once

// The administration pages' flows: the shell's simulated site with the pages
// registered with the page manager, and the toast's last text.
#include <QTest>

#include "adminpages.h"
#include "cfuncwidgetmanager.h"
#include "fancymessagebox.h"
#include "shellflow.h"

inline QString Toast()
{
    return FancyMessageBox::instance()->text();
}

// Clears the toast so that the next check sees only what comes after.
inline void ClearToast()
{
    FancyMessageBox::instance()->setText(QString());
}
