#pragma once

#include <QString>

// The desktop's list of programs started at the user's log-in: one XDG autostart
// entry per program, "<folder>/<name>.desktop", whose command line is the quoted
// path of the program.
class CAutoStart
{
public:
    CAutoStart() = delete;

    // "~/.config/autostart", or the folder a test has set.
    static QString folder();
    static void setFolder(const QString& folder);

    // The command of the entry named `name`, as written ("\"/path/prog\""), or an
    // empty text when there is none.
    static QString entry(const QString& name);
    // The command this running program's entry has: its path in double quotes.
    static QString expectedEntry();
    // true when the entry now holds the command and the file was written in full.
    static bool write(const QString& name, const QString& command);
    // true when no entry of that name is left.
    static bool remove(const QString& name);
};
