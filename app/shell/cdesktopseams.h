#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

#include "cprocesslauncher.h"

// The pages' ways out of the program (choosers, starting a program, showing a file in
// its folder, ending the event loop), each with a hook that a test answers instead.
class CDesktopSeams
{
public:
    using FolderChooser = std::function<QString(const QString& title, const QString& start)>;
    using FileChooser = std::function<QString(const QString& title, const QString& start, const QString& filter)>;
    using Launcher = CProcessLauncher::Launcher;
    using Opener = std::function<void(const QString& path)>;
    using Quitter = std::function<void(int code)>;

    static QString chooseFolder(QWidget* parent, const QString& title, const QString& start);
    static QString chooseFile(QWidget* parent, const QString& title, const QString& start, const QString& filter);
    // Starts the program detached with an argument list, never through a shell (the
    // core's launcher, whose hook this sets too).
    static bool startDetached(const QString& program, const QStringList& arguments);
    // Opens the file's folder in the file manager with the file selected where it can.
    static void showInFolder(const QString& path);
    static void quit(int code);

    static void setFolderChooser(FolderChooser hook);
    static void setFileChooser(FileChooser hook);
    static void setLauncher(Launcher hook);
    static void setOpener(Opener hook);
    static void setQuitter(Quitter hook);
};
