#pragma once

#include "cbuttonpanel.h"
#include "cdropwidget.h"

// The first page of every main window: three panels of function buttons.
class CHomeWidget : public CDropWidget
{
    Q_OBJECT
public:
    explicit CHomeWidget(QWidget* parent = nullptr);

    int addFunction(int panel, const QString& text, const QString& tip, const QIcon& icon, int id,
                    const QString& pictureName);
    CButtonPanel* panel(int index) const { return index >= 0 && index < 3 ? m_panels[index] : nullptr; }

signals:
    void selectedFuction(int functionId);

public slots:
    void onFuctionSelected(int id);

private:
    CButtonPanel* m_panels[3] = {};
};
