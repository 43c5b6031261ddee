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
    f.outer->setRowStretch(top + 2, 1);
    f.outer->setColumnStretch(3, 1);
    auto* buttons = new QHBoxLayout;
    f.outer->addLayout(buttons, top + 3, 0, 1, 4);
    f.buttons = pageform::addCommandButtons(page, buttons);
    editor.setup();
    return f;
}

QValidator::State BoundedIntValidator::validate(QString& input, int&) const
{
    if (input.isEmpty())
        return Intermediate;
    for (QChar c : input)
        if (!c.isDigit())
            return Invalid;
    bool ok = false;
    const qlonglong value = input.toLongLong(&ok);
    if (!ok || value > m_to)
        return Invalid;
    return value < m_from ? Intermediate : Acceptable;
}

QLineEdit* numberField(QWidget* page, const char* objectName, int from, int to)
{
    auto* e = new QLineEdit(page);
    e->setObjectName(QLatin1String(objectName));
    e->setMaximumWidth(80);
    e->setContextMenuPolicy(Qt::NoContextMenu);
    e->setValidator(new BoundedIntValidator(from, to, e));
    return e;
}

bool checkPlan(QWidget* page, const CWeekScheduleEditor& editor)
{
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
