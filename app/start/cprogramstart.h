#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QApplication;

// The main program's run after its application object exists: crash handler,
// name, translations, single instance, skin, models and facade, login, main window,
// the per-user start options, the event loop, and the teardown in a fixed order,
// with a restart when the loop ends with 799.
class CProgramStart
{
public:
    static constexpr int kRestartCode = 799;

    CProgramStart() = delete;

    // Returns 0 in every case.
    static int run(QApplication& app);

    // The application name: the file name of the executable, up to a last ".exe".
    static QString applicationNameFromPath(const QString& filePath);

    // After the loop: starts the program again when the loop's code asks for it.
    static bool restartIfAsked(int exitCode, const QString& applicationFile);

    // Where the desktop alarm tip goes on a desktop of that width.
    static int tipX(int desktopWidth, int tipWidth) { return desktopWidth - tipWidth - 40; }
    static constexpr int kTipY = 70;

    // The live-view pages of ids 2 to 5, with their blocks of 64 windows.
    static void registerLivePages();
};
