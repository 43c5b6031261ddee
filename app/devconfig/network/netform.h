#pragma once

// The grid the network pages' forms stand in.
class QGridLayout;
class QWidget;

namespace netform {

// The page's grid in the top left corner: 40 pixels in from the left and top.
QGridLayout* grid(QWidget* page, int verticalSpacing = 15);

}  // namespace netform
