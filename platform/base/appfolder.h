#pragma once

#include <QString>

namespace torvik {

// The folder that holds the settings, resources and data folders: $TORVIK_HOME when
// set, else the folder of the running executable.
QString ApplicationFolder();

// The folder of the running executable, where the programs sit beside each other
// whatever $TORVIK_HOME says.
QString ProgramFolder();

// ApplicationFolder() + "/" + relative, with no doubled separator.
QString InApplicationFolder(const QString& relative);

// ProgramFolder() + "/" + relative: where one program finds the other.
QString InProgramFolder(const QString& relative);

// Whether a language setting can be the base name of a file in a translations folder:
// a letter, then up to 63 ASCII letters, digits, '_' or '-' ("en", "zh_CN", "SimpChinese").
bool IsPlainLanguageName(const QString& language);

}  // namespace torvik
