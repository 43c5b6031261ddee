#pragma once

// Each test runs in an application folder of its own, whose installation settings
// give the initial administrator password and whose network stays its own.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "../../../tools/devsim/testnetwork.h"

inline bool UseTestHome(const QTemporaryDir& home, const char* adminPassword)
{
    qputenv("TORVIK_HOME", home.path().toLocal8Bit());
    QFile ini(home.filePath(QStringLiteral("config.ini")));
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    return ini.write(QByteArray("[Install]\nInitialAdminPassword=") + adminPassword + "\n" + ClosedServicesIni() +
                     SearchTargetsIni(0)) > 0;
}
