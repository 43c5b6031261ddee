#pragma once

// What the record and snapshot plan pages share around their week plan: the outer
// grid, the plan rows and mode radios, the command buttons and the time check's toast.
#include "cweekscheduleeditor.h"
#include "pageform.h"

class QGridLayout;
class QLineEdit;
class QWidget;

namespace planform {

struct Form {
    QGridLayout* outer = nullptr;
    pageform::CommandButtons buttons;
};

// Lays out the page: `top` rows of the page's own fields first (the caller fills rows
// 0 to top-1 of the outer grid), then the mode row, the plan and the buttons.
Form build(QWidget* page, CWeekScheduleEditor& editor, int top);
// A number field at most 80 wide without a context menu, taking from..to.
QLineEdit* numberField(QWidget* page, const char* objectName, int from, int to);
// Whether the plan may be saved; if not, the toast names the day that fails.
bool checkPlan(QWidget* page, const CWeekScheduleEditor& editor);
// The mode a clicked radio stands for: 2 Auto, 1 Manual, 0 Close, -1 another sender.
int modeOf(const CWeekScheduleEditor& editor, const QObject* sender);

}  // namespace planform
