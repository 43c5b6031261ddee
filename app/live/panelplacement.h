#pragma once

class QString;
class QWidget;

// Centres a floating panel on the primary screen's available area, never above or left of it.
void CentreOnPrimaryScreen(QWidget* panel);
// A panel's title bar: no minimise or maximise button, black title, the skin's pictures.
class CDialogTitle;
CDialogTitle* MakePanelTitle(QWidget* panel, const QString& title);
