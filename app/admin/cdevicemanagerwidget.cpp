/*
 * Shows devices found by a network search on the left and stored devices on the right, and moves
 * ticked rows from one side to the other. Both tables display models owned by CModelManager, while
 * CGlobalLogic and the admin helpers do the storing, so the slots here mostly read item roles,
 * make a call and report its result. Rows inserted into the device list come back through
 * rowsInserted, which gives them their edit button. Each table also carries a second, frozen table
 * over its first column; initFrozen copies the layout into it and updateFrozenGeometry places it,
 * and both must run again when rows or sizes change.
 */
#include "cdevicemanagerwidget.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "admintexts.h"
#include "appsettings.h"
#include "caddgroupdlg.h"
#include "cdeviceeditdlg.h"
#include "cdevicetabledelegates.h"
#include "cfuncwidgetmanager.h"
#include "cgloballogic.h"
#include "cglobaldata.h"
#include "cinisettings.h"
#include "citemoperationwidget.h"
#include "cloadingtableview.h"
#include "cmessagebox.h"
#include "cmodelmanager.h"
#include "csearchdevicethread.h"
#include "fancymessagebox.h"
#include "recordtext.h"

namespace {

QStandardItemModel* Model(int kind)
{
    return CModelManager::instance()->getModel(kind);
}

// Builds a "Select All" box inside a CItemOperationWidget that is a direct child of the table.
// That parent and class matter: initFrozen searches the table's children for this type to lift the
// box above the frozen column.
QCheckBox* CornerBox(QTableView* table, const QMargins& margins, bool place, QWidget*& holder)
{
    auto* widget = new CItemOperationWidget(table);
    if (place)
        widget->move(2, 2);
    widget->setFixedSize(23, 30);
    widget->setContentsMargins(margins);
    auto* box = new QCheckBox(widget);
    box->setFixedSize(20, 20);
    box->setToolTip(QObject::tr("Select All"));
    widget->addOperationWidget(box, 0);
    widget->show();
    holder = widget;
    return box;
}

}  // namespace

int CDeviceManagerWidget::groupColumn()
{
    const int mask = CGlobalLogic::instance()->getVendorCap();
    // The lowest bit of the mask is ignored; any other bit puts one more column in front of the
    // group column. A mask of 1 leaves 0 and gives column 4, a mask of 3 leaves 2 and gives column
    // 5. The column widths, the group delegate and onAddSearchedDevice all rely on this one
    // answer.
    return (mask & ~1) ? 5 : 4;
}

CDeviceManagerWidget::CDeviceManagerWidget(QWidget* parent)
    : CDropWidget(parent)
{
    setAcceptDrops(true);
    setWindowTitle(tr("Device Manage"));
    resize(1115, 578);
    setStyleSheet(QStringLiteral("QGroupBox{border:none;}"
                                 "QHeaderView::section{background-color:rgb(240,240,240);padding-left:4px;"
                                 "padding-top:4px;padding-bottom:4px;border:none;border-right:1px solid gray;"
                                 "border-bottom:1px solid gray;}"));

    auto* grid = new QGridLayout(this);
    m_foundBox = new QGroupBox(tr("The following devices have been found:"), this);
    m_foundBox->setObjectName(QStringLiteral("groupBox"));
    auto* foundColumn = new QVBoxLayout(m_foundBox);
    auto* foundButtons = new QHBoxLayout;
    m_searchBtn = new QPushButton(tr("IPV4 Search"), m_foundBox);
    m_refreshBtn = new QPushButton(tr("Refresh Signal"), m_foundBox);
    m_ipv6Btn = new QPushButton(tr("IPV6 Search"), m_foundBox);
    m_showAdded = new QCheckBox(tr("Show the devices had been added"), m_foundBox);
    m_searchBtn->setObjectName(QStringLiteral("ReSearchBtn"));
    m_ipv6Btn->setObjectName(QStringLiteral("pushButtonipv6Search"));
    m_showAdded->setObjectName(QStringLiteral("checkBoxShowAddedDevices"));
    foundButtons->addWidget(m_searchBtn);
    foundButtons->addWidget(m_refreshBtn);
    foundButtons->addWidget(m_ipv6Btn);
    foundButtons->addWidget(m_showAdded);
    foundButtons->addStretch();
    m_found = new CLoadingTableView(m_foundBox);
    foundColumn->addLayout(foundButtons);
    foundColumn->addWidget(m_found);

    auto* middle = new QVBoxLayout;
    m_addBtn = new QPushButton(tr("Add"), this);
    m_addBtn->setObjectName(QStringLiteral("AddBtn"));
    m_addBtn->setMinimumSize(70, 40);
    m_addBtn->setMaximumSize(100, 40);
    m_removeBtn = new QPushButton(tr("Remove"), this);
    m_removeBtn->setObjectName(QStringLiteral("RemoveBtn"));
    m_removeBtn->setMinimumSize(70, 40);
    m_removeBtn->setMaximumWidth(100);
    middle->addStretch();
    middle->addWidget(m_addBtn);
    middle->addSpacing(30);
    middle->addWidget(m_removeBtn);
    middle->addStretch();

    m_addedBox = new QGroupBox(tr("The following devices have been added:"), this);
    m_addedBox->setObjectName(QStringLiteral("groupBox_2"));
    auto* addedColumn = new QVBoxLayout(m_addedBox);
    m_added = new QTableView(m_addedBox);
    auto* addedButtons = new QHBoxLayout;
    m_autoModIP = new QCheckBox(tr("In order to login device,modify ip automatically"), m_addedBox);
    m_autoModIP->setObjectName(QStringLiteral("checkBoxAutoModIP"));
    m_manualBtn = new QPushButton(tr("Manual Add"), m_addedBox);
    m_manualBtn->setObjectName(QStringLiteral("AddManualBtn"));
    m_groupBtn = new QPushButton(tr("Add Group"), m_addedBox);
    m_groupBtn->setObjectName(QStringLiteral("AddGroupBtn"));
    addedButtons->addWidget(m_autoModIP);
    addedButtons->addStretch();
    addedButtons->addWidget(m_manualBtn);
    addedButtons->addWidget(m_groupBtn);
    addedColumn->addWidget(m_added);
    addedColumn->addLayout(addedButtons);

    grid->addWidget(m_foundBox, 0, 0);
    grid->addLayout(middle, 0, 1);
    grid->addWidget(m_addedBox, 0, 2);
    // Columns 0 and 2 share the spare width equally, so the two tables grow together while the
    // button column between them keeps its own size.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    m_editButtons = new QButtonGroup(this);
    m_editButtons->setExclusive(false);
    m_editDlg = new CDeviceEditDlg(this);
    if (const QScreen* screen = this->screen()) {
        const QRect desk = screen->geometry();
        m_editDlg->move((desk.width() - m_editDlg->width()) / 2, (desk.height() - m_editDlg->height()) / 2);
    }
    m_refreshBtn->hide();
    connect(CGlobalLogic::instance(), &CGlobalLogic::searchDeviceEnded, this,
            &CDeviceManagerWidget::onSearchDeviceEnded);

    const bool vendorColumn = groupColumn() == 5;
    for (QTableView* table : {static_cast<QTableView*>(m_found), m_added}) {
        table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
        table->horizontalHeader()->setSortIndicatorShown(true);
        // Set before the signal is connected below, so this call only draws the arrow and does not
        // sort the shared model.
        table->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
        table->horizontalHeader()->setSectionsClickable(true);
        // Sorted on a click only: both models are shared and keep their order until then.
        connect(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, table,
                [table](int column, Qt::SortOrder order) { table->sortByColumn(column, order); });
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        table->verticalHeader()->hide();
    }
    // The model has to be set before the widths and the per-column resize mode, because those act
    // on header sections and the header has none until a model supplies columns.
    m_found->setModel(Model(CModelManager::LanSearchList));
    const int foundWidths[] = {23, 95, 124, 124, 80};
    // The fifth width, 80, belongs to the additional column at index 4. Without that column, index
    // 4 is the group column, so the loop stops after index 3 and leaves it alone.
    for (int c = 0; c < (vendorColumn ? 5 : 4); ++c)
        m_found->setColumnWidth(c, foundWidths[c]);
    m_found->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_found->setObjectName(QStringLiteral("SearchedDeviceTable"));
    m_found->horizontalHeader()->setStretchLastSection(true);
    // A child of the table it covers, so its geometry is in that table's coordinates and it is
    // destroyed together with it.
    m_frozenFound = new QTableView(m_found);
    QWidget* holder = nullptr;
    m_selectAllFound = CornerBox(m_found, QMargins(3, 5, 5, 5), true, holder);

    m_added->setModel(Model(CModelManager::DeviceList));
    m_added->setMouseTracking(true);
    m_added->setEditTriggers(QAbstractItemView::DoubleClicked);
    m_frozenAdded = new QTableView(m_added);
    for (auto [table, frozen] : {std::pair<QTableView*, QTableView*>{m_found, m_frozenFound},
                                 std::pair<QTableView*, QTableView*>{m_added, m_frozenAdded}}) {
        // The two scroll bars drive each other. This does not loop, because setValue() emits
        // valueChanged only when the value really changes, so the echo from the second bar ends
        // there.
        connect(table->verticalScrollBar(), &QScrollBar::valueChanged, frozen->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(frozen->verticalScrollBar(), &QScrollBar::valueChanged, table->verticalScrollBar(),
                &QScrollBar::setValue);
        frozen->horizontalHeader()->setFixedHeight(table->horizontalHeader()->sizeHint().height());
        frozen->setObjectName(QStringLiteral("TableFrozen"));
        // Keyboard focus stays with the main table, so the frozen copy never becomes a separate
        // stop for the Tab key.
        frozen->setFocusPolicy(Qt::NoFocus);
        frozen->setSortingEnabled(false);
        frozen->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    }
    m_selectAllAdded = CornerBox(m_added, QMargins(4, 5, 5, 5), false, holder);

    // Must be known before buildOperationWidgets runs, since that method reads it to decide
    // whether a row also gets a cloud button.
    m_cloudAccount = admin::CloudAccount();
    if (m_cloudAccount)
        m_groupBtn->hide();
    // Covers the rows already in the shared model; later rows arrive through the rowsInserted
    // connection made further down, so no row is handled twice. Three devices give the range 0 to
    // 2; an empty model gives 0 to -1 and the loop does nothing.
    buildOperationWidgets(0, Model(CModelManager::DeviceList)->rowCount() - 1, 20);

    m_showAdded->hide();
    m_added->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    const int addedWidths[] = {23, 95, 122, 124, 65, 75, 45};
    for (int c = 0; c < 7; ++c)
        m_added->setColumnWidth(c, addedWidths[c]);
    // The operation buttons need only their width, but the column's title must show whole.
    m_added->setColumnWidth(6, qMax(addedWidths[6], m_added->horizontalHeader()->sectionSizeHint(6)));
    m_added->setObjectName(QStringLiteral("AddedDeviceTable"));
    // Comes after the column widths are set, because initFrozen copies the width of column 0 and
    // the row heights as they are at this moment.
    initFrozen(m_found, m_frozenFound);
    initFrozen(m_added, m_frozenAdded);

    for (QPushButton* b : {m_searchBtn, m_refreshBtn, m_addBtn, m_removeBtn, m_manualBtn, m_groupBtn, m_ipv6Btn})
        b->setObjectName(QStringLiteral("CommonToolButton"));

    connect(m_searchBtn, &QPushButton::clicked, this, &CDeviceManagerWidget::onSearchDevice);
    connect(m_ipv6Btn, &QPushButton::clicked, this, &CDeviceManagerWidget::onIPV6Search);
    connect(m_addBtn, &QPushButton::clicked, this, &CDeviceManagerWidget::onAddSearchedDevice);
    connect(m_removeBtn, &QPushButton::clicked, this, &CDeviceManagerWidget::onRemoveDevice);
    connect(m_manualBtn, &QPushButton::clicked, this, &CDeviceManagerWidget::onAddManual);
    connect(m_groupBtn, &QPushButton::clicked, this, &CDeviceManagerWidget::onAddGroup);
    connect(Model(CModelManager::DeviceList), &QStandardItemModel::rowsInserted, this,
            &CDeviceManagerWidget::onDeviceRowAdded);
    connect(m_editButtons, &QButtonGroup::idClicked, this, &CDeviceManagerWidget::onDeviceInfo);
    connect(m_selectAllFound, &QCheckBox::stateChanged, this, &CDeviceManagerWidget::onSelectAllSearchDevices);
    connect(m_selectAllAdded, &QCheckBox::stateChanged, this, &CDeviceManagerWidget::onSelectAllExistDevices);

    m_groupDelegate = new CItemCBGroupDelegate(this);
    m_ipDelegate = new CItemModifyIPDelegate(this);
    // One name delegate serves both tables, so its closeEditor signal arrives for edits in either
    // of them; onCloseEditDeviceName tells them apart by the editor's parent. The views do not
    // take ownership of delegates, which is why all three have this widget as parent.
    m_nameDelegate = new CItemDeviceNameDelegate(this);
    m_found->setItemDelegateForColumn(groupColumn(), m_groupDelegate);
    m_found->setItemDelegateForColumn(3, m_ipDelegate);
    m_added->setItemDelegateForColumn(1, m_nameDelegate);
    m_found->setItemDelegateForColumn(1, m_nameDelegate);

    {
        // The stored choice is loaded before stateChanged is connected, so restoring the tick does
        // not run onEnableAutoModDeviceIP and write the same value back. With no user file the box
        // stays unticked, and a missing key also reads as false.
        const QString file = admin::LoggedInUserFile();
        m_autoModIP->setChecked(!file.isEmpty()
                                && CIniSettings(file).Value(QStringLiteral("System/automodifyip"), false).toBool());
    }

    connect(m_ipDelegate, &CItemModifyIPDelegate::ipSaved, this, &CDeviceManagerWidget::onIPSaved);
    connect(m_nameDelegate, &CItemDeviceNameDelegate::closeEditor, this, &CDeviceManagerWidget::onCloseEditDeviceName);
    connect(m_showAdded, &QCheckBox::stateChanged, this, &CDeviceManagerWidget::onEnableSearchShowAddedDevices);
    connect(m_autoModIP, &QCheckBox::stateChanged, this, &CDeviceManagerWidget::onEnableAutoModDeviceIP);
    CSearchDeviceThread* search = CFuncWidgetManager::instance()->searchDeviceThread();
    connect(search, &CSearchDeviceThread::searchStateChanged, m_searchBtn, &QWidget::setDisabled);
    connect(search, &CSearchDeviceThread::searchStateChanged, m_found, &QWidget::setDisabled);
    connect(m_added, &QTableView::clicked, this, &CDeviceManagerWidget::onClickedExistingDevicesTable);
    connect(m_found, &QTableView::clicked, this, &CDeviceManagerWidget::onClickedsearchedDevicesTable);
    connect(m_found->horizontalHeader(), &QHeaderView::sectionResized, this,
            &CDeviceManagerWidget::updateSearchDevSectionWidth);
    connect(m_added->horizontalHeader(), &QHeaderView::sectionResized, this,
            &CDeviceManagerWidget::updateSectionWidth);
    connect(CModelManager::instance(), &CModelManager::removeDevice, this,
            &CDeviceManagerWidget::onRemoveDeviceGroupBtn);
    // initFrozen ends by showing the frozen table, so hiding it has to come afterwards. It stays
    // hidden until onSearchDeviceEnded shows it again.
    m_frozenFound->hide();
    m_ipv6Btn->hide();
    // The search thread belongs to CFuncWidgetManager and may already be running when this widget
    // is created. Its searchStateChanged signal was then sent before the connections above
    // existed, so the disabled state is applied by hand.
    if (search->isRunning()) {
        m_searchBtn->setDisabled(true);
        m_found->setDisabled(true);
    }
}

CDeviceManagerWidget::~CDeviceManagerWidget()
{
    // A cut search would leave the library mid-call; its time-out bounds the wait.
    if (CFuncWidgetManager* manager = CFuncWidgetManager::current())
        manager->searchDeviceThread()->wait();
}

void CDeviceManagerWidget::onSearchDevice()
{
    // The second argument is what separates the two searches: 0 here, 1 in onIPV6Search. Results
    // are not returned but appear in the shared search model, and searchDeviceEnded reports the
    // end.
    CFuncWidgetManager::instance()->startSearchDevice(6000, 0);
}

void CDeviceManagerWidget::onIPV6Search()
{
    CFuncWidgetManager::instance()->startSearchDevice(6000, 1);
}

void CDeviceManagerWidget::onSearchDeviceEnded()
{
    // The search changes the rows of the model, so the row heights and scroll position copied in
    // the constructor no longer fit and are taken again.
    initFrozen(m_found, m_frozenFound);
    m_frozenFound->show();
    updateFrozenGeometry(m_found, m_frozenFound);
}

void CDeviceManagerWidget::onEnableSearchShowAddedDevices(int state)
{
    CFuncWidgetManager::instance()->searchDeviceThread()->setShowAdded(state != 0);
}

void CDeviceManagerWidget::onAddSearchedDevice()
{
    QStandardItemModel* found = Model(CModelManager::LanSearchList);
    QStandardItemModel* devices = Model(CModelManager::DeviceList);
    // Compared with the count after the loop, so the frozen column is rebuilt once for the whole
    // batch and not at all if every add failed.
    const int before = devices->rowCount();
    const int groupCol = groupColumn();
    int chosen = 0;
    for (int row = 0; row < found->rowCount(); ++row) {
        QStandardItem* first = found->item(row, 0);
        if (!first || first->checkState() != Qt::Checked)
            continue;
        ++chosen;
        const QString name = found->item(row, 1) ? found->item(row, 1)->text() : QString();
        const QString address = first->data(CModelManager::RoleAddress).toString();
        const int port = first->data(CModelManager::RolePort).toInt();
        const int vendor = first->data(CModelManager::RoleVendor).toInt();
        const QString user = first->data(CModelManager::RoleUser).toString();
        const QString password = first->data(CModelManager::RolePassword).toString();
        const QString key = first->data(CModelManager::RoleKey).toString();
        const QStandardItem* groupItem = found->item(row, groupCol);
        const int group = groupItem ? groupItem->data(CModelManager::RoleGroupId).toInt() : 0;
        const int loginType = address.indexOf(QLatin1Char(':')) > 0 ? 5 : -1;
        const int32_t result =
            CGlobalLogic::instance()->addDevice(group, loginType, address, port, key, user, password, name, vendor);
        // A positive result is success and takes the device out of the found list. On failure the
        // row stays, still ticked, and the loop goes on with the next one, so each failing device
        // brings its own message.
        if (result > 0) {
            found->removeRow(row);
            // Removing a row moves the following ones up. If rows 2 and 3 are ticked, removing row
            // 2 puts the old row 3 at index 2; stepping back to 1 lets the loop's increment land
            // on 2 again, where otherwise that row would be skipped.
            --row;
        } else if (result == admin::kDeviceListFull) {
            FancyMessageBox::showMessage(tr("The device list is full: at most 1000 devices!"));
        } else {
            FancyMessageBox::showMessage(CGlobalLogic::errorString(result));
        }
    }
    // Counts ticked rows, not successful adds, so this hint does not follow a failed add.
    if (chosen == 0)
        FancyMessageBox::showMessage(tr("Please select one item in the left!"));
    if (devices->rowCount() != before)
        initFrozen(m_added, m_frozenAdded);
}

void CDeviceManagerWidget::onAddManual()
{
    const int before = Model(CModelManager::DeviceList)->rowCount();
    m_editDlg->setDeviceId(-1);
    m_editDlg->exec();
    // exec() returns only after the dialog closes, so one comparison covers however many devices
    // were added while it was open.
    if (Model(CModelManager::DeviceList)->rowCount() != before)
        initFrozen(m_added, m_frozenAdded);
}

void CDeviceManagerWidget::onDeviceInfo(int id)
{
    if (CModelManager::instance()->findDeviceItem(CModelManager::DeviceList, id))
        m_added->clearFocus();
    m_editDlg->setDeviceId(id);
    m_editDlg->exec();
}

void CDeviceManagerWidget::onRemoveDevice()
{
    QStandardItemModel* devices = Model(CModelManager::DeviceList);
    // The device ids are collected before anything is removed, because row numbers shift with each
    // removal while ids stay valid. It also means the question is asked once for the whole
    // selection.
    QList<int> ticked;
    for (int row = 0; row < devices->rowCount(); ++row)
        if (const QStandardItem* item = devices->item(row, 0); item && item->checkState() == Qt::Checked)
            ticked << item->data(CModelManager::RoleId).toInt();
    if (ticked.isEmpty()) {
        FancyMessageBox::showMessage(tr("Please select one item in the right!"));
        return;
    }
    // A removal cannot be taken back: only an explicit Yes removes.
    if (CMessageBox::question(this, tr("Prompt"), tr("Remove the selected devices?"), tr("Yes"), tr("No")) != 0)
        return;
    for (const int id : ticked) {
        // A negative result is reported and the remaining devices are still tried; the failed one
        // keeps its edit button registered.
        if (CGlobalLogic::instance()->removeDevice(id) < 0) {
            FancyMessageBox::showMessage(tr("remove device failed, please try again"));
            continue;
        }
        onRemoveDeviceGroupBtn(id);
    }
    m_added->resizeColumnsToContents();
}

void CDeviceManagerWidget::onRemoveDeviceGroupBtn(long id)
{
    // May run twice for one device, from onRemoveDevice and from the model manager's removeDevice
    // signal; the second call finds no button for the id and does nothing. removeButton() only
    // ends the group's link to the button, which still belongs to the row's operation widget.
    if (QAbstractButton* button = m_editButtons->button(int(id)))
        m_editButtons->removeButton(button);
}

void CDeviceManagerWidget::onDeviceRowAdded(const QModelIndex& parent, int first, int last)
{
    // A valid parent means the new rows are children of some item and not top-level device rows,
    // so they get no buttons.
    if (parent.isValid())
        return;
    buildOperationWidgets(first, last, 22);
}

void CDeviceManagerWidget::buildOperationWidgets(int first, int last, int editSize)
{
    QStandardItemModel* devices = Model(CModelManager::DeviceList);
    const QString skin = getSkinPath();
    for (int row = first; row <= last; ++row) {
        // Column 0 carries the device id. A row without that item has nothing to register a button
        // under and is passed over.
        const QStandardItem* item = devices->item(row, 0);
        if (!item)
            continue;
        auto* ops = new CItemOperationWidget(this);
        auto* edit = new QToolButton(ops);
        edit->setObjectName(QStringLiteral("EditDeviceButton"));
        edit->setFixedSize(editSize, editSize);
        edit->setIconSize(QSize(editSize, editSize));
        edit->setIcon(QIcon(skin + QStringLiteral("/icons/edit.png")));
        edit->setToolTip(tr("Edit"));
        ops->addOperationWidget(edit, row);
        if (m_cloudAccount) {
            auto* cloud = new QToolButton(ops);
            cloud->setObjectName(QStringLiteral("CloudButton"));
            cloud->setCheckable(true);
            cloud->setChecked(true);
            cloud->setFixedSize(22, 22);
            cloud->setIconSize(QSize(22, 22));
            cloud->setToolTip(tr("Device Has been Added to My Cloud"));
            QIcon icon;
            // Both states use the same picture, so a click that toggles this checkable button does
            // not change its icon.
            icon.addFile(skin + QStringLiteral("/icons/cloud.png"), QSize(), QIcon::Normal, QIcon::On);
            icon.addFile(skin + QStringLiteral("/icons/cloud.png"), QSize(), QIcon::Normal, QIcon::Off);
            cloud->setIcon(icon);
            ops->addOperationWidget(cloud, row);
        }
        // The button's group id is the device id, so idClicked hands onDeviceInfo the device
        // directly and the link survives sorting. The id is read now, which means RoleId must
        // already be set on the item when its row is inserted.
        m_editButtons->addButton(edit, item->data(CModelManager::RoleId).toInt());
        // The view takes ownership of the widget and keeps it with its row when the rows move. The
        // index must come from the model m_added shows, which is why that model is set before the
        // first call.
        m_added->setIndexWidget(devices->index(row, 6), ops);
    }
}

void CDeviceManagerWidget::setAllChecked(QStandardItemModel* model, int state)
{
    // Any state other than Checked unticks the rows, a partial one included.
    for (int row = 0; row < model->rowCount(); ++row)
        if (QStandardItem* item = model->item(row, 0))
            item->setCheckState(state == Qt::Checked ? Qt::Checked : Qt::Unchecked);
}

void CDeviceManagerWidget::onSelectAllSearchDevices(int state)
{
    setAllChecked(Model(CModelManager::LanSearchList), state);
}

void CDeviceManagerWidget::onSelectAllExistDevices(int state)
{
    setAllChecked(Model(CModelManager::DeviceList), state);
}

void CDeviceManagerWidget::onIPSaved(int row, QString ip, int port, QString submask, QString gateway)
{
    QStandardItemModel* found = Model(CModelManager::LanSearchList);
    // A negative row is refused here, and a row past the end yields a null item, so a stale row
    // number from the delegate changes nothing.
    QStandardItem* first = row < 0 || !found ? nullptr : found->item(row, 0);
    if (!first)
        return;
    const QString old = first->data(CModelManager::RoleAddress).toString();
    if (old != ip)
        if (QStandardItem* name = found->item(row, 1); name && name->text() == old)
            name->setText(ip);
    if (QStandardItem* cell = found->item(row, 3)) {
        cell->setData(ip, CModelManager::RoleAddress);
        cell->setData(port, CModelManager::RolePort);
        cell->setData(submask, CModelManager::RoleMask);
        cell->setData(gateway, CModelManager::RoleGateway);
        cell->setText(QStringLiteral("%1:%2").arg(ip).arg(port));
    }
    // Address and port are kept in column 0 as well as in the address cell. onAddSearchedDevice
    // reads them from column 0, so without these two lines the device would be added under its old
    // address.
    first->setData(ip, CModelManager::RoleAddress);
    first->setData(port, CModelManager::RolePort);
}

void CDeviceManagerWidget::restoreStoredName(int deviceId, const QString& name)
{
    // Searches by device id because a row number may be out of date after a sort. The name is held
    // twice, as a role on column 0 and as the text of column 1, and both are put back to keep them
    // in step.
    QStandardItemModel* devices = Model(CModelManager::DeviceList);
    for (int row = 0; row < devices->rowCount(); ++row) {
        QStandardItem* first = devices->item(row, 0);
        if (!first || first->data(CModelManager::RoleId).toInt() != deviceId)
            continue;
        first->setData(name, CModelManager::RoleDeviceName);
        if (QStandardItem* cell = devices->item(row, 1)) {
            cell->setText(name);
            cell->setTextAlignment(Qt::AlignCenter);
        }
    }
}

void CDeviceManagerWidget::onCloseEditDeviceName(QWidget* widget, QAbstractItemDelegate::EndEditHint hint)
{
    auto* editor = qobject_cast<QLineEdit*>(widget);
    // Names edited in the found-devices table are the names those devices will be added under.
    if (!editor || editor->parentWidget() != m_added->viewport())
        return;
    bool ok = false;
    // The editor carries its row number as placeholder text: "3" means row 3. Text that is not a
    // number clears ok, and the method ends without touching any device.
    const int row = editor->placeholderText().toInt(&ok);
    QStandardItemModel* devices = Model(CModelManager::DeviceList);
    const QStandardItem* first = ok && devices ? devices->item(row, 0) : nullptr;
    if (!first)
        return;
    const int id = first->data(CModelManager::RoleId).toInt();
    // The full stored record is fetched first and only its name replaced, so saving writes the
    // other fields back unchanged.
    Kalvo_DeviceInfo record;
    if (CGlobalLogic::instance()->getDeviceInfo(id, &record) <= 0)
        return;
    const QString stored = recordtext::Text(record.Name);
    const QString text = editor->text();
    // RevertModelCache is the hint a delegate gives when editing is cancelled, for example with
    // Escape. Cancelled and unchanged names both skip the save, and the stored name is put back in
    // case the model already holds the typed text.
    if (hint == QAbstractItemDelegate::RevertModelCache || text == stored) {
        restoreStoredName(id, stored);
        return;
    }
    QString refusal;
    // The length is counted in encoded bytes, not characters, so a short name in a non-Latin
    // script can still be too long. A name of exactly kNameFieldBytes bytes is refused; one byte
    // less passes.
    if (!admin::ForbiddenNameChar(text).isNull())
        refusal = admin::ForbiddenNameText(tr("Device name can't contains ?\\/*"));
    else if (recordtext::ByteCount(text) >= admin::kNameFieldBytes)
        refusal = admin::LimitText(tr("Device name"), tr("Maximum character limit is"));
    // The store is tried only when the local checks pass. A refusal from either source ends in the
    // same place: one message, then the stored name is restored in the table.
    if (refusal.isEmpty()) {
        recordtext::Set(record.Name, text);
        const int32_t result = admin::EditDevice(id, record);
        if (result >= 1)
            return;
        refusal = CGlobalLogic::errorString(result);
    }
    FancyMessageBox::showMessage(refusal);
    restoreStoredName(id, stored);
}

void CDeviceManagerWidget::onEnableAutoModDeviceIP(int state)
{
    // The setting takes effect at once, even with no user file; in that case it is just not
    // remembered.
    CGlobalLogic::instance()->enableAutoModDeviceIP(state != 0 ? 1 : 0);
    const QString file = admin::LoggedInUserFile();
    if (file.isEmpty())
        return;
    // The user's folder may not exist yet, so it is created before the settings file is opened.
    // The key has to match the one the constructor reads.
    QDir().mkpath(QFileInfo(file).absolutePath());
    CIniSettings settings(file);
    settings.SetValue(QStringLiteral("System/automodifyip"), state != 0);
    settings.Sync();
}

void CDeviceManagerWidget::onAddGroup()
{
    CAddGroupDlg dialog;
    dialog.exec();
}

void CDeviceManagerWidget::onClickedExistingDevicesTable(const QModelIndex& index)
{
    if (index.isValid())
        m_added->setCurrentIndex(index);
}

void CDeviceManagerWidget::onClickedsearchedDevicesTable(const QModelIndex& index)
{
    if (index.isValid())
        m_found->setCurrentIndex(index);
}

void CDeviceManagerWidget::updateFrozenGeometry(QTableView* table, QTableView* frozen)
{
    // The viewport's height leaves out the header, so the header's height is added to cover the
    // column from top to bottom. With a frame of 1, a hidden vertical header of width 0, a 23 wide
    // column, a 400 high viewport and a 30 high header, the result is x 1, y 1, width 23, height
    // 430.
    const int frame = table->frameWidth();
    frozen->setGeometry(frame + table->verticalHeader()->width(), frame, table->columnWidth(0),
                        table->viewport()->height() + table->horizontalHeader()->height());
}

void CDeviceManagerWidget::initFrozen(QTableView* table, QTableView* frozen)
{
    frozen->setModel(table->model());
    frozen->verticalHeader()->hide();
    frozen->setStyleSheet(QStringLiteral("QTableView { border: none;}"));
    frozen->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    frozen->horizontalHeader()->setFixedHeight(table->horizontalHeader()->height());
    const int columns = table->model() ? table->model()->columnCount() : 0;
    // The frozen table shows the same model, so every column but the first is hidden.
    for (int c = 1; c < columns; ++c)
        frozen->setColumnHidden(c, true);
    // Heights are copied row by row, since the two tables lay out their rows separately; any
    // difference would let the frozen cells drift away from the rows they belong to.
    for (int row = 0; row < (table->model() ? table->model()->rowCount() : 0); ++row)
        frozen->setRowHeight(row, table->rowHeight(row));
    frozen->setColumnWidth(0, table->columnWidth(0));
    frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The linked scroll bars pass on changes only, so a table that is already scrolled needs its
    // position copied once.
    frozen->verticalScrollBar()->setValue(table->verticalScrollBar()->value());
    frozen->show();
    updateFrozenGeometry(table, frozen);
    // The corner box stays above the frozen column's header.
    for (QObject* child : table->children())
        if (auto* w = qobject_cast<CItemOperationWidget*>(child))
            w->raise();
}

void CDeviceManagerWidget::updateSectionWidth(int logicalIndex, int, int newSize)
{
    update();
    // Only column 0 is mirrored, so resizing any other column leaves the frozen table as it is.
    if (logicalIndex != 0)
        return;
    m_frozenAdded->setColumnWidth(0, newSize);
    updateFrozenGeometry(m_added, m_frozenAdded);
}

void CDeviceManagerWidget::updateSearchDevSectionWidth(int logicalIndex, int, int newSize)
{
    update();
    // Same rule as updateSectionWidth, applied to the found-devices pair.
    if (logicalIndex != 0)
        return;
    m_frozenFound->setColumnWidth(0, newSize);
    updateFrozenGeometry(m_found, m_frozenFound);
}

void CDeviceManagerWidget::resizeEvent(QResizeEvent* event)
{
    // The frozen tables are in no layout and have to be placed by hand on every resize. The
    // resize() in the constructor does not reach this point early: Qt holds back the event of a
    // hidden widget until it is shown, when both frozen tables exist.
    CDropWidget::resizeEvent(event);
    updateFrozenGeometry(m_found, m_frozenFound);
    updateFrozenGeometry(m_added, m_frozenAdded);
}

void CDeviceManagerWidget::showEvent(QShowEvent* event)
{
    // Header and viewport sizes may still change up to the moment the widget is shown, so the
    // positions worked out in the constructor are computed again.
    CDropWidget::showEvent(event);
    updateFrozenGeometry(m_found, m_frozenFound);
    updateFrozenGeometry(m_added, m_frozenAdded);
}
