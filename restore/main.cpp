/*
 * Hands control to Tessary::run, whose result becomes the exit code.
 */
#include <QApplication>

#include "tessary.h"

int main(int argc, char* argv[])
{
    // Must exist before run creates its window.
    QApplication app(argc, argv);
    return Tessary::run(app);
}
