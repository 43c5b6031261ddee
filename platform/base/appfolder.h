#pragma once

#include <QString>

namespace torvik {

// The folder that holds the programs, their resources and the data folders:
// $TORVIK_HOME when set, else the folder of the running executable.
QString ApplicationFolder();

// ApplicationFolder() + "/" + relative, with no doubled separator.
QString InApplicationFolder(const QString& relative);

}  // namespace torvik
