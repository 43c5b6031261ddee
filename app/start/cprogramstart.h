#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QApplication;
class CSingleInstance;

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

    // How long a start waits for a copy whose run is ending (its end takes about 2 s
    // whatever the devices do).
    static constexpr int kClosingWaitMs = 8000;
    // One copy at a time: true when this copy holds the single-instance lock. A copy
    // that is ending is waited for up to waitMs; otherwise a box tells the operator that
    // the program runs, or that it is still closing, and the start goes no further.
    static bool claimInstance(CSingleInstance& instance, const QString& applicationName, int waitMs);
};
