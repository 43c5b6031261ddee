#pragma once

#include "cdropwidget.h"

class CDeviceTreeWidget;
class QLabel;

// The page of a function this version does not carry: its name and a plain notice.
// Live-view slots show the device tree on the right, where the live view keeps it.
class CUnavailablePage : public CDropWidget
{
    Q_OBJECT
public:
    CUnavailablePage(int functionId, const QString& name, bool withDeviceTree, QWidget* parent = nullptr);

    int functionId() const { return m_functionId; }
    CDeviceTreeWidget* deviceTree() const { return m_tree; }

private:
    int m_functionId;
    CDeviceTreeWidget* m_tree = nullptr;
};
