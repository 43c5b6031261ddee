/*
 * Shows the shared alarm list in a table, with a button that carries the unprocessed and total
 * counts. The widget changes no rows itself: clicks and double clicks are passed to CModelManager.
 * The counts come back through its updateUnprocessedAlarmNum signal, and the table follows the
 * model.
 */
#include "calarminfowidget.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolButton>

#include "appsettings.h"
#include "cmodelmanager.h"

CAlarmInfoWidget::CAlarmInfoWidget(QWidget* parent)
    : CDropWidget(parent)
    , m_table(new QTableView(this))
    , m_countButton(new QToolButton(this))
    , m_clearButton(new QToolButton(this))
    , m_maxAlarmInfoNum(AppSettings::getMaxAlarmInfoNum())
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(35, 30, 35, 30);
    grid->addWidget(new QLabel(tr("Untreated") + QLatin1Char('/') + tr("All"), this), 0, 0);
    QStandardItemModel* model = CModelManager::instance()->getModel(CModelManager::AlarmList);
    // Both places take %1, so 5 rows read "5/5" until the first updateUnprocessedAlarmNum.
    m_countButton->setText(QStringLiteral("%1/%1").arg(model->rowCount()));
    m_countButton->setObjectName(QStringLiteral("CommonToolButton"));
    grid->addWidget(m_countButton, 0, 1);
    m_clearButton->setText(tr("Clear List"));
    m_clearButton->setObjectName(QStringLiteral("CommonToolButton"));
    grid->addWidget(m_clearButton, 0, 2);
    auto* filler = new QWidget(this);
    filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addWidget(filler, 0, 3);
    grid->addWidget(m_table, 1, 0, 1, 6);

    // The view does not own the model. It must be set before the widths, since a column that does
    // not exist yet takes no width.
    m_table->setModel(model);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    const int widths[] = {40, 300, 180, 180, 180, 180};
    for (int c = 0; c < 6; ++c)
        m_table->setColumnWidth(c, widths[c]);

    connect(CModelManager::instance(), &CModelManager::updateUnprocessedAlarmNum, this,
            &CAlarmInfoWidget::onUpdateAlarmNum);
    connect(m_countButton, &QToolButton::clicked, this, &CAlarmInfoWidget::onProcessAllInfo);
    connect(m_clearButton, &QToolButton::clicked, CModelManager::instance(), &CModelManager::onClearList);
    connect(m_table, &QTableView::doubleClicked, this, &CAlarmInfoWidget::onItemDoubleClicked);
}

void CAlarmInfoWidget::onUpdateAlarmNum(int total, int unprocessed)
{
    // The signal brings the total first, the text shows it last: total 8 with 3 unprocessed reads
    // "3/8".
    m_countButton->setText(QStringLiteral("%1/%2").arg(unprocessed).arg(total));
}

void CAlarmInfoWidget::onProcessAllInfo()
{
    // -1 matches no row and stands for the whole list.
    CModelManager::instance()->onProcessSatusChanged(-1, true);
}

void CAlarmInfoWidget::onItemDoubleClicked(const QModelIndex& index)
{
    // A double click on column 1 flips the row's mark; other columns do nothing.
    if (!index.isValid() || index.column() != 1)
        return;
    CModelManager::instance()->onProcessSatusChanged(index.row(), !index.data(CModelManager::RoleProcessed).toBool());
}
