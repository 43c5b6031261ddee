#pragma once

// What the two log tabs are built of alike: the range editors, the search and paging
// buttons, the spacers that centre them, and the results table with its rows.
#include <QList>
#include <QString>
#include <QStringList>

#include "kalvometatypes.h"

class QDateTimeEdit;
class QGridLayout;
class QStandardItemModel;
class QTableView;
class QTime;
class QToolButton;
class QWidget;

namespace logtab {

QToolButton* PageButton(const QString& text, QWidget* parent);
QToolButton* SearchButton(const QString& text, QWidget* parent);
QWidget* Spacer(QWidget* parent);

// Today at `time`, in a fixed numeric form: the locale's long form would not fit.
QDateTimeEdit* RangeEdit(const QTime& time, QWidget* parent);

// The lower half of a tab: the read-only table under `headers`, its columns `widths`
// wide and the last stretched, and the paging buttons centred below it (both off).
struct Results
{
    QStandardItemModel* model = nullptr;
    QTableView* table = nullptr;
    QToolButton* previous = nullptr;
    QToolButton* next = nullptr;
};
Results AddResults(QGridLayout* grid, const QStringList& headers, const QList<int>& widths,
                   const QString& previousText, const QString& nextText, QWidget* parent);

// A new last row holding its number and the record's time; the row's index.
int AppendRow(QStandardItemModel* model, const Kalvo_LogInfo& record);
// A centred cell.
void SetCell(QStandardItemModel* model, int row, int column, const QString& text);

}  // namespace logtab
