/*
 * Makes the widgets the log tabs share and fills their result rows. AddResults() puts a table and
 * two paging buttons into the caller's grid and returns pointers to them, which the caller needs
 * for filling the model and switching the buttons. AppendRow() then adds one record at a time and
 * leaves the columns from the third on to the caller, who writes them with SetCell() at the
 * returned index.
 */
#include "logtabparts.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace logtab {

QToolButton* PageButton(const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setFixedSize(100, 35);
    b->setObjectName(QStringLiteral("EnableToolButton"));
    b->setEnabled(false);
    return b;
}

QToolButton* SearchButton(const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setFixedSize(100, 40);
    b->setObjectName(QStringLiteral("CommonToolButton"));
    return b;
}

QWidget* Spacer(QWidget* parent)
{
    auto* w = new QWidget(parent);
    w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return w;
}

QDateTimeEdit* RangeEdit(const QTime& time, QWidget* parent)
{
    auto* e = new QDateTimeEdit(QDateTime(QDate::currentDate(), time), parent);
    e->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    e->setContextMenuPolicy(Qt::NoContextMenu);
    // At least 150 pixels, and more where the skin's font and spin buttons would cut the seconds off.
    e->setFixedWidth(std::max(150, e->sizeHint().width()));
    return e;
}

Results AddResults(QGridLayout* grid, const QStringList& headers, const QList<int>& widths,
                   const QString& previousText, const QString& nextText, QWidget* parent)
{
    Results r;
    // Parented explicitly, because setModel() does not make the table its owner.
    r.model = new QStandardItemModel(0, int(headers.size()), parent);
    r.model->setHorizontalHeaderLabels(headers);
    r.table = new QTableView(parent);
    r.table->setModel(r.model);
    r.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    r.table->verticalHeader()->hide();
    r.table->horizontalHeader()->setStretchLastSection(true);
    // Runs after setModel(), since the header has no sections to size before that.
    for (int c = 0; c < widths.size(); ++c)
        r.table->setColumnWidth(c, widths[c]);
    // Rows 2 and 3 over seven columns are taken here, which leaves rows 0 and 1 to the caller.
    grid->addWidget(r.table, 2, 0, 1, 7);

    auto* pages = new QHBoxLayout;
    r.previous = PageButton(previousText, parent);
    r.next = PageButton(nextText, parent);
    pages->addWidget(Spacer(parent));
    pages->addWidget(r.previous);
    pages->addWidget(r.next);
    pages->addWidget(Spacer(parent));
    grid->addLayout(pages, 3, 0, 1, 7);
    return r;
}

void SetCell(QStandardItemModel* model, int row, int column, const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    // The model takes ownership of the item and deletes one already in that cell.
    model->setItem(row, column, item);
}

int AppendRow(QStandardItemModel* model, const Kalvo_LogInfo& record)
{
    const int r = model->rowCount();
    model->insertRow(r);
    // Numbers count from 1: the row at index 0 shows "1", and an emptied model starts over. A date
    // that does not exist, such as 30 February, leaves the time cell empty.
    SetCell(model, r, 0, QString::number(r + 1));
    SetCell(model, r, 1,
            QDateTime(QDate(record.Year, record.Month, record.Day), QTime(record.Hour, record.Minute, record.Second))
                .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return r;
}

}  // namespace logtab
