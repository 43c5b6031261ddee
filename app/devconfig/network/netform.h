#pragma once

// What the network pages' forms are built from.
class QGridLayout;
class QLineEdit;
class QWidget;

namespace netform {

// The page's grid in the top left corner: 40 pixels in from the left and top.
QGridLayout* grid(QWidget* page, int verticalSpacing = 15);
// A named field at least minWidth wide; without a context menu unless asked.
QLineEdit* field(QWidget* page, const char* objectName, int minWidth = 150, bool contextMenu = false);

}  // namespace netform
