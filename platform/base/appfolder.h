#pragma once

#include <QString>

namespace torvik {

// The folder that holds what the programs write (settings, logs, the data folders):
// $TORVIK_HOME when set, else the programs' folder.
QString ApplicationFolder();

// The programs' folder: the folder of the running executable, where the programs sit
// beside each other and beside what is installed with them (skin, sounds, translations,
// version.txt, the shipped settings), whatever $TORVIK_HOME says.
QString ProgramFolder();

// A test runs from a build folder of its own: it names the installation whose programs
// and installed files it uses. Empty: the executable's folder again.
void SetProgramFolder(const QString& folder);

// ApplicationFolder() + "/" + relative, with no doubled separator.
QString InApplicationFolder(const QString& relative);

// ProgramFolder() + "/" + relative: where one program finds the other and the files
// installed with them.
QString InProgramFolder(const QString& relative);

// Whether a language setting can be the base name of a file in a translations folder:
// a letter, then up to 63 ASCII letters, digits, '_' or '-' ("en", "zh_CN", "SimpChinese").
bool IsPlainLanguageName(const QString& language);

}  // namespace torvik
