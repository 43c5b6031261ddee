#pragma once

// The pieces every configuration page's form is built from.
#include <QString>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QWidget;

namespace pageform {

struct CommandButtons {
    QToolButton* apply = nullptr;
    QToolButton* ok = nullptr;
    QToolButton* cancel = nullptr;
};

// "Apply", "OK" and "Cancel" at the lower right, named as the style sheet styles them;
// their object names first are the form's, for tests that look them up.
CommandButtons addCommandButtons(QWidget* page, QHBoxLayout* row);
QLabel* label(QWidget* parent, const char* objectName, const QString& text);
QComboBox* combo(QWidget* parent, const char* objectName, const QStringList& items, int fixedWidth = 0);

}  // namespace pageform
