/*
 * Builds the layout the plan pages share around a week plan, checks the plan's times and turns a
 * mode radio into its number; build comes first, as it has the editor create its controls.
 */
#include "planform.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

#include "fancymessagebox.h"

namespace planform {

Form build(QWidget* page, CWeekScheduleEditor& editor, int top)
{
    Form f;
    f.outer = new QGridLayout(page);
    f.outer->setContentsMargins(40, 40, 20, 20);
    f.outer->setSpacing(10);
    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(15);
    auto* plan = new QGridLayout;
    editor.build(page, plan, modeRow);
    f.outer->addLayout(modeRow, top, 0, 1, 4);
    f.outer->addLayout(plan, top + 1, 0, 1, 4);
    // With top at 2 the mode row is 2, the plan row 3, the empty row 4 takes the spare height and
    // the buttons sit in row 5.
    f.outer->setRowStretch(top + 2, 1);
    f.outer->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    f.outer->addLayout(buttons, top + 3, 0, 1, 4);
    f.buttons = pageform::addCommandButtons(page, buttons);
    editor.setup();
    return f;
}

QLineEdit* numberField(QWidget* page, const char* objectName, int from, int to)
{
    auto* e = pageform::lineEdit(page, objectName, 0);
    e->setMaximumWidth(80);
    e->setValidator(new pageform::BoundedIntValidator(from, to, e));
    return e;
}

bool checkPlan(QWidget* page, const CWeekScheduleEditor& editor)
{
    // A negative result means that no day fails; 0 is a day like the others and counts as a
    // failure.
    const int day = editor.checkTimes();
    if (day < 0)
        return true;
    FancyMessageBox::showMessage(
        QCoreApplication::translate(page->metaObject()->className(), "begin time bigger than or equal to the end time")
        + QStringLiteral(": ") + editor.dayName(day));
    return false;
}

int modeOf(const CWeekScheduleEditor& editor, const QObject* sender)
{
    if (sender == editor.autoRadio())
        return 2;
    if (sender == editor.manualRadio())
        return 1;
    if (sender == editor.closedRadio())
        return 0;
    return -1;
}

}  // namespace planform
