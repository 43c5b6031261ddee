#pragma once

class QString;
class QWidget;

// Centres a floating panel on the primary screen's available area, never above or left of it.
void CentreOnPrimaryScreen(QWidget* panel);
// A panel's title bar: no minimise or maximise button, black title, the skin's pictures.
class CDialogTitle;
CDialogTitle* MakePanelTitle(QWidget* panel, const QString& title);

// A press of a pane's button shows its grid's panel in front and gives it the keyboard.
// Of the dialog type, the panel belongs to the window that holds the grid (the main
// window, or the grid itself while full screen), which the window manager keeps it above.
void ShowPanel(QWidget* panel);
