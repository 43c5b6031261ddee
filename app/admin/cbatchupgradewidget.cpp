/*
 * Sends one firmware file to the ticked devices and shows how their upgrades go. The device rows,
 * their ticks and the progress cells live in the shared UpgradeList model, not in the widget.
 * onBtnUpgradeFileBroswe fills the path, onBtnUpgrade collects the ticked ids and starts the
 * batch, and the facade's progress signal then updates the rows. The upgrade button is disabled
 * from an accepted start until the report with device -1 enables it again.
 */
#include "cbatchupgradewidget.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

#include "admintexts.h"
#include "cdesktopseams.h"
#include "cfuncwidgetmanager.h"
#include "cgloballogic.h"
#include "citemprocessbardelegate.h"
#include "cmodelmanager.h"
#include "fancymessagebox.h"
#include "functionids.h"
#include "recordtext.h"
#include "tracelog.h"

namespace {

QStandardItemModel* UpgradeModel()
{
    return CModelManager::instance()->getModel(CModelManager::UpgradeList);
}

}  // namespace

CBatchUpgradeWidget::CBatchUpgradeWidget(QWidget* parent)
    : QWidget(parent)
    , m_buffer(kMaxIds, 0)
{
    resize(893, 577);
    auto* grid = new QGridLayout(this);
    auto* note = new QLabel(
        tr("Note:During the upgrade, do not modify the device, remove the device, or restart the device!"), this);
    note->setMinimumHeight(25);
    m_selectAll = new QCheckBox(tr("Select All"), this);
    m_selectAll->setObjectName(QStringLiteral("checkBoxSelectAll"));
    auto* fileLabel = new QLabel(tr("Upgrade File"), this);
    fileLabel->setObjectName(QStringLiteral("labelUpgradeFile"));
    fileLabel->setMinimumSize(120, 30);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("lineEditUpgradeFilePath"));
    m_path->setMinimumSize(400, 30);
    // The operator cannot type here, so a path comes in through the browse slot and its length
    // check.
    m_path->setEnabled(false);
    m_browse = new QToolButton(this);
    m_browse->setObjectName(QStringLiteral("CommonToolButton"));
    m_browse->setText(tr("Broswe"));
    m_browse->setMinimumSize(100, 30);
    m_upgrade = new QToolButton(this);
    m_upgrade->setObjectName(QStringLiteral("CommonToolButton"));
    m_upgrade->setText(tr("Upgrade"));
    m_upgrade->setMinimumSize(100, 30);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("tableViewDeviceUpgrade"));
    grid->addWidget(note, 0, 0, 1, 6);
    grid->addWidget(m_selectAll, 1, 0);
    grid->addWidget(fileLabel, 1, 1);
    grid->addWidget(m_path, 1, 2);
    grid->addWidget(m_browse, 1, 3);
    grid->addWidget(m_upgrade, 1, 4);
    grid->setColumnStretch(5, 1);
    grid->addWidget(m_table, 2, 0, 1, 6);

    m_table->setModel(UpgradeModel());
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Set after the model, because widths given to columns that do not exist yet are dropped.
    const int widths[] = {30, 200, 150, 100, 100, 250, 150};
    for (int c = 0; c < 7; ++c)
        m_table->setColumnWidth(c, widths[c]);
    // Column 5 holds the state text and, under Qt::UserRole, the progress number;
    // onUpdateDeviceBatchUpgradeProgress writes both.
    m_table->setItemDelegateForColumn(5, new CItemProcessbarDelegate(m_table));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);

    connect(m_browse, &QToolButton::clicked, this, &CBatchUpgradeWidget::onBtnUpgradeFileBroswe);
    connect(m_upgrade, &QToolButton::clicked, this, &CBatchUpgradeWidget::onBtnUpgrade);
    connect(m_selectAll, &QCheckBox::stateChanged, this, &CBatchUpgradeWidget::onSelectAllChanged);
    connect(CGlobalLogic::instance(), &CGlobalLogic::updateDeviceBatchUpgradeProgress, this,
            &CBatchUpgradeWidget::onUpdateDeviceBatchUpgradeProgress);
}

// The page may outlive a change of user: each action asks for the device manager's right.
bool CBatchUpgradeWidget::mayUpgrade()
{
    if (CFuncWidgetManager::checkPower(FunctionId::DeviceManager))
        return true;
    FancyMessageBox::showMessage(tr("No Power!"));
    return false;
}

void CBatchUpgradeWidget::onBtnUpgradeFileBroswe()
{
    if (!mayUpgrade())
        return;
    const QString caption = tr("Upgrade File");
    const QString filter = tr("Bin (*.bin)");
    const QString path = CDesktopSeams::chooseFile(this, caption, QStringLiteral("/"), filter);
    // An empty path keeps the earlier choice.
    if (path.isEmpty())
        return;
    // 256 characters pass, 257 are refused, and the earlier path stays.
    if (path.size() > kMaxPathChars) {
        FancyMessageBox::showMessage(tr("The upgrade file path is too long!"));
        return;
    }
    m_path->setText(path);
}

void CBatchUpgradeWidget::onSelectAllChanged(int state)
{
    // Sets the ticks of the rows present now, so rows added later keep their own. A partly checked
    // box counts as unchecked.
    QStandardItemModel* model = UpgradeModel();
    for (int row = 0; row < model->rowCount(); ++row)
        if (QStandardItem* item = model->item(row, 0))
            item->setCheckState(state == Qt::Checked ? Qt::Checked : Qt::Unchecked);
}

void CBatchUpgradeWidget::onBtnUpgrade()
{
    if (!mayUpgrade())
        return;
    if (m_path->text().isEmpty()) {
        FancyMessageBox::showMessage(tr("Please select one upgrade file"));
        return;
    }
    m_ids.clear();
    QStandardItemModel* model = UpgradeModel();
    for (int row = 0; row < model->rowCount(); ++row)
        if (const QStandardItem* item = model->item(row, 0); item && item->checkState() == Qt::Checked)
            m_ids << item->data(CModelManager::RoleId).toInt();
    if (m_ids.isEmpty()) {
        FancyMessageBox::showMessage(tr("Please select one device"));
        return;
    }
    // Zeroed first so that ids of an earlier, longer batch do not remain behind the new ones:
    // after 5 devices, a batch of 2 leaves entries 2 to 4 at 0.
    std::fill(m_buffer.begin(), m_buffer.end(), 0);
    // The cap keeps the copy within m_buffer, which has kMaxIds entries.
    const int count = int(std::min<qsizetype>(m_ids.size(), kMaxIds));
    std::copy_n(m_ids.begin(), count, m_buffer.begin());
    // Held in a named variable so that constData() stays valid throughout the call.
    const QByteArray path = m_path->text().toLocal8Bit();
    const int32_t result =
        CGlobalLogic::instance()->startDeviceBatchUpgrade(path.constData(), int32_t(path.size()), m_buffer.data(), count);
    // A refused start brings no end report: the button stays for another try.
    if (result < 1) {
        FancyMessageBox::showMessage(CGlobalLogic::errorString(result));
        return;
    }
    m_upgrade->setEnabled(false);
}

void CBatchUpgradeWidget::onUpdateDeviceBatchUpgradeProgress(long device, long handle, int mode, int progress,
                                                             int state, int result)
{
    // -1 marks the end of the whole batch, not a device, so no row is touched.
    if (device == -1) {
        qCDebug(lcTorvikTrace) << "batch upgrade ended" << device << handle << mode << progress << state << result;
        m_upgrade->setEnabled(true);
        return;
    }
    // A reported 7 is stored as 70.
    progress *= 10;
    QStandardItem* first = CModelManager::instance()->findDeviceItem(CModelManager::UpgradeList, device);
    // A device that is not in the list is ignored, and its final message is not shown either.
    if (!first)
        return;
    QStandardItemModel* model = UpgradeModel();
    const int row = first->row();
    Kalvo_DeviceInfo record;
    const QString name = CGlobalLogic::instance()->getDeviceInfo(int32_t(device), &record) > 0
        ? recordtext::Text(record.Name)
        : QString();
    QString text;
    switch (state) {
    case 0: text = tr("Upgrade Failed"); break;
    case 1: text = tr("Upgrade Success"); break;
    case 2: text = tr("Start Upgrade"); break;
    case 3: text = tr("Downloading"); break;
    case 4: text = tr("SendData"); break;
    case 5: text = tr("Upgrading"); break;
    // An unknown state leaves the row as it was.
    default: return;
    }
    // Returns the cell of this row and creates it when the model has none yet, so the calls below
    // need no null check.
    auto cell = [&](int column) {
        QStandardItem* item = model->item(row, column);
        if (!item) {
            item = new QStandardItem;
            model->setItem(row, column, item);
        }
        return item;
    };
    cell(5)->setText(text);
    // A failure replaces the progress by the delegate's Failed value.
    cell(5)->setData(state == 0 ? CItemProcessbarDelegate::Failed : progress, Qt::UserRole);
    // Column 6 holds the reason of a failure; a success empties it so that an earlier failure's
    // text does not stay.
    if (state == 0)
        cell(6)->setText(CGlobalLogic::upgradeErrorString(result));
    else if (state == 1)
        cell(6)->setText(QString());
    // Just the two final states, 0 and 1, raise a message; the steps in between stay in the table.
    if (state == 0 || state == 1)
        FancyMessageBox::showMessage(tr("Device:") + name + QLatin1Char(' ') + text);
    m_table->viewport()->update();
}
