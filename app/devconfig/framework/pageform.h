#pragma once

// What every configuration page's form is built from.
#include <QString>
#include <QValidator>

class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QAbstractButton;
class QStandardItem;
class QTabWidget;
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
// One command button at least 80 by 35, its text translated in the page's context;
// the style sheet knows it by its object name, the form's name is kept in "formName".
QToolButton* commandButton(QWidget* page, const char* formName, const char* text);
// A container's buttons that save its current tab's page stay usable only while that
// page is: a page waiting for its record, or that could not read it, sends nothing.
void followCurrentPage(QTabWidget* tabs, const QList<QAbstractButton*>& senders);
QLabel* label(QWidget* parent, const char* objectName, const QString& text);
QComboBox* combo(QWidget* parent, const char* objectName, const QStringList& items, int fixedWidth = 0);
// A named field at least minWidth wide; without a context menu unless asked.
QLineEdit* lineEdit(QWidget* parent, const char* objectName, int minWidth = 150, bool contextMenu = false);
// A table cell the operator reads but does not edit, centred.
QStandardItem* cell(const QString& text);

// Whole numbers from..to, where a number beyond `to` cannot even be typed.
class BoundedIntValidator : public QValidator
{
public:
    BoundedIntValidator(int from, int to, QObject* parent) : QValidator(parent), m_from(from), m_to(to) {}
    State validate(QString& input, int& pos) const override;

private:
    int m_from;
    int m_to;
};

}  // namespace pageform
