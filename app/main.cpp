#include <QApplication>
#include <QTimer>

#include "clibrarystatewindow.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    CLibraryStateWindow window;
    window.show();

    // A headless run leaves pictures of its windows behind so someone can look.
    const QString shots = qEnvironmentVariable("TORVIK_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        QTimer::singleShot(1500, &window, [shots] { CLibraryStateWindow::SaveScreenshots(shots); });
    return app.exec();
}
