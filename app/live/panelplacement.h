#pragma once

#include <QFont>
#include <QRect>
#include <QString>

#include "cdialogtitle.h"

class QWidget;

// Centres a floating panel on the primary screen's available area, never above or left of it.
void CentreOnPrimaryScreen(QWidget* panel);

// A floating panel's title bar: no minimise or maximise button, black title, the skin's
// pictures. Once the panel steers a camera, the bar names it instead of the panel's
// title, at the size that fits the bar: a whole name would widen the panel, which would
// then move back to the screen's centre at each change of the active pane. The window's
// title, which the window manager lists, and the bar's tool tip hold both.
class CPanelTitle : public CDialogTitle
{
public:
    explicit CPanelTitle(QWidget* panel);

    // Empty: no camera.
    void setCamera(const QString& camera);

    // What the bar paints, where and how.
    struct Shown
    {
        QString text;
        QFont font;
        QRect rect;
        int flags = 0;
    };
    Shown shown() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_camera;
};

CPanelTitle* MakePanelTitle(QWidget* panel, const QString& title);

// A press of a pane's button shows its grid's panel in front and gives it the keyboard.
// Of the dialog type, the panel belongs to the window that holds the grid (the main
// window, or the grid itself while full screen), which the window manager keeps it above.
void ShowPanel(QWidget* panel);

// The grid moved to another window (into full screen and back). A panel shown stays
// the dialog of the window it was shown over until it is mapped anew: at the next
// press of a pane's button that window came up over the grid with it. The panel is
// shown anew over the grid's window; the keyboard stays where it is.
void KeepPanelWithGrid(QWidget* panel, QWidget* grid);
