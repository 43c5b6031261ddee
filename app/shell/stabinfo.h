#pragma once

#include <QIcon>
#include <QMetaType>
#include <QString>

class QWidget;

// One function of a main window, as its tab and the drag-out signals carry it.
struct sTabInfo
{
    int id = 0;
    QString name;           // in a tab: the shown name, possibly with a line break
    QIcon icon;
    bool closable = false;
    QWidget* widget = nullptr;  // the function's page, not owned; null until it exists
};

Q_DECLARE_METATYPE(sTabInfo)
