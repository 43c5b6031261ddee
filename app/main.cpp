/*
 * Hands the Qt application to CProgramStart::run and returns its result.
 */
#include <QApplication>

#include "cprogramstart.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    return CProgramStart::run(app);
}
