/*
 * Turns clicks and menu choices in a device tree into signals that ask others to play, stop,
 * configure or record a device or channel. Each click is first stored by remember() as plain
 * numbers; double clicks and menu commands then meet in onDeviceOperation, which maps a code to a
 * signal. CDeviceTreeWidget wraps the tree, relays most of its signals, collects the ticked
 * channels and adds a list of views that can be opened or removed. The mode given at construction
 * picks the model and decides which gestures act.
 */
#include "cdevicetreewidget.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QSignalMapper>
#include <QStandardItemModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "cdevicetreedelegate.h"
#include "cdevicetreeview.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cmessagebox.h"
#include "cmodelmanager.h"
#include "cmylistview.h"
#include "fancymessagebox.h"
#include "filterwidget.h"

namespace {

constexpr int kRoleId = CModelManager::RoleId;
// The kind decides how the other roles of a row are read: 0 is a group, 1 a device, 2 a channel.
constexpr int kRoleKind = CModelManager::RoleItemKind;
// A device row with 1 here stands for its own channel 0, so it can be played without a channel
// row.
constexpr int kRoleSingle = CModelManager::RoleSingle;
// This role has two uses. On a device row a value of 1 or more means online; on a channel row it
// holds the id of the device the channel belongs to.
constexpr int kRoleOnline = CModelManager::RoleOnline;
constexpr int kRolePlaying = CModelManager::RolePlaying;
constexpr int kRoleStream = CModelManager::RoleStream;
constexpr int kRoleViewId = CModelManager::RoleViewId;

// An invalid index or a missing value reads as 0, which is also the group kind, so callers test
// isValid() before they trust a kind.
int Role(const QModelIndex& index, int role)
{
    return index.data(role).toInt();
}

// The constructor and targetStillThere() must agree on the model, so both ask here. The remaining
// modes show the tree with check boxes for channels.
bool UsesDeviceTreeModel(int mode)
{
    return mode == 0 || mode == 6 || mode == 7 || mode == 8;
}

QStandardItemModel* Model(int kind)
{
    return CModelManager::instance()->getModel(kind);
}

}  // namespace

// ---- CDeviceTree ----

CDeviceTree::CDeviceTree(QWidget* parent, int mode)
    : QFrame(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("DeviceTreeFrame"));
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 5, 3, 3);
    layout->setSpacing(5);
    auto* filterRow = new QHBoxLayout;
    filterRow->setContentsMargins(0, 0, 0, 0);
    filterRow->setSpacing(0);
    m_filter = new FilterWidget(this, 1);
    m_filter->setFixedHeight(20);
    filterRow->addWidget(m_filter);
    m_filter->hide();
    layout->addLayout(filterRow);

    m_view = new CDeviceTreeView(this);
    m_view->setIndentation(15);
    // setItemDelegate() does not take ownership, so the view is also passed as the delegate's
    // parent.
    m_view->setItemDelegate(new CDeviceTreeDelegate(m_view, m_view));
    QStandardItemModel* model = Model(UsesDeviceTreeModel(mode) ? CModelManager::DeviceTree
                                                                : CModelManager::ChannelCheckTree);
    m_view->setModel(model);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setAutoExpandDelay(800);
    m_view->setAnimated(true);
    m_view->setHeaderHidden(true);
    // This opens the rows present now; onRowsInsert() does the same for parents that gain rows
    // later.
    m_view->expandAll();
    m_view->setDragDropMode(QAbstractItemView::NoDragDrop);
    layout->addWidget(m_view);

    connect(m_view, &QTreeView::doubleClicked, this, &CDeviceTree::onDoubleClicked);
    connect(m_view, &CDeviceTreeView::leftClicked, this, &CDeviceTree::onLeftClicked);
    connect(m_view, &CDeviceTreeView::rightClicked, this, &CDeviceTree::onRightClicked);
    connect(m_view, &CDeviceTreeView::checkChanged, this, &CDeviceTree::onCheckChanged);
    if (model)
        connect(model, &QAbstractItemModel::rowsInserted, this, &CDeviceTree::onRowsInsert);
    // The tree connects this signal to the global logic itself, which is why the wrapping widget
    // does not relay it.
    connect(this, &CDeviceTree::config, CGlobalLogic::instance(), &CGlobalLogic::config);
}

// Copies what identifies the row into m_target, so that a command chosen later does not depend on
// the row still existing.
void CDeviceTree::remember(const QModelIndex& index)
{
    m_lastIndex = index;
    // Starting from a fresh Target keeps the channel of an earlier click from surviving into a
    // click on a group or device.
    m_target = Target();
    if (!index.isValid())
        return;
    m_target.valid = true;
    m_target.kind = Role(index, kRoleKind);
    switch (m_target.kind) {
    case 0:
        m_target.id = Role(index, kRoleId);
        break;
    case 1:
        m_target.id = Role(index, kRoleId);
        break;
    case 2:
        // The device id of a channel row is in the online role. Channel 3 of device 12 holds 12
        // there and 3 in the id role, giving id 12 and channel 3.
        m_target.id = Role(index, kRoleOnline);
        m_target.channel = Role(index, kRoleId);
        break;
    default:
        break;
    }
}

bool CDeviceTree::targetStillThere(const Target& target) const
{
    CModelManager* models = CModelManager::instance();
    const int kind = UsesDeviceTreeModel(m_mode) ? CModelManager::DeviceTree : CModelManager::ChannelCheckTree;
    if (target.kind == 0)
        return models->findGroupItem(kind, target.id) != nullptr;
    // A channel row goes when its device drops; the device and channel numbers stay good.
    return models->findDeviceItem(kind, target.id) != nullptr;
}

void CDeviceTree::selectItem(QStandardItem* item)
{
    // An item of another model is ignored, as its index would mean nothing to this view. Unlike
    // selectDevice(), this moves the highlight without reporting a click.
    if (item && item->model() == m_view->model())
        m_view->setCurrentIndex(item->index());
}

void CDeviceTree::selectDevice(long deviceId)
{
    // The view reports this as a left click, so onLeftClicked() runs and its signals go out. An
    // unknown id arrives there as an invalid index.
    m_view->selectDevice(deviceId);
}

void CDeviceTree::onLeftClicked(const QModelIndex& index)
{
    remember(index);
    // Kept apart from the remembered target because a right click overwrites that one, while the
    // highlight may have to return to the last left-clicked row.
    m_clicked = index;
    // In modes 1, 2, 3 and 8 the two roles are sent as read, without a look at the kind. A channel
    // row gives device id and channel number; for other rows the receiver gets whatever those
    // roles hold.
    if (m_mode == 1) {
        emit GetRecordDevice(Role(index, kRoleOnline), Role(index, kRoleId));
        return;
    }
    if (m_mode == 2 || m_mode == 3 || m_mode == 8) {
        emit GetRecordLocal(Role(index, kRoleOnline), Role(index, kRoleId));
        return;
    }
    // Device 0 means none and channel -1 means no particular channel. Online device 7 sends (7,0)
    // if it is single and (7,-1) if not; a group or empty space sends (0,-1).
    long device = 0;
    int channel = -1;
    if (index.isValid()) {
        const int kind = Role(index, kRoleKind);
        if (kind == 2) {
            device = Role(index, kRoleOnline);
            channel = Role(index, kRoleId);
        } else if (kind == 1) {
            device = Role(index, kRoleOnline) >= 1 ? Role(index, kRoleId) : 0;
            channel = Role(index, kRoleSingle) == 1 ? 0 : -1;
        }
    }
    emit channelClicked(device, channel);
}

void CDeviceTree::onDoubleClicked(const QModelIndex& index)
{
    remember(index);
    if (m_mode != 0 && m_mode != 6 && m_mode != 8)
        return;
    if (!index.isValid())
        return;
    const int kind = Role(index, kRoleKind);
    long device = 0;
    int channel = 0;
    bool playing = false;
    if (kind == 2) {
        device = Role(index, kRoleOnline);
        channel = Role(index, kRoleId);
        playing = Role(index, kRolePlaying) != 0;
    } else if (kind == 1) {
        // A device with several channels does not say which one to play, so the double click goes
        // no further here.
        if (Role(index, kRoleSingle) != 1)
            return;
        // Mode 6 lets an offline device through; modes 0 and 8 need it online.
        if ((m_mode == 0 || m_mode == 8) && Role(index, kRoleOnline) < 1)
            return;
        device = Role(index, kRoleId);
        playing = Role(index, kRolePlaying) != 0;
    } else if (kind == 0) {
        if (m_mode == 0)
            return;
    } else {
        return;
    }
    // Code 0 plays the main stream, 2 stops and 14 adds to the record plan. In mode 0 a double
    // click therefore toggles: channel 3 of device 12 is stopped if it is playing and started if
    // not. In mode 6 the playing state is not considered.
    int operation = 0;
    if (m_mode == 8)
        operation = 14;
    else if (m_mode == 0 && playing)
        operation = 2;
    onDeviceOperation(operation, device, channel, TRIGGER_DOUBLE_CLICK);
}

void CDeviceTree::onRightClicked(const QModelIndex& index)
{
    remember(index);
    if (m_mode != 0 && m_mode != 6) {
        // No menu, nothing taken: the highlight stays on the item the page was bound by.
        m_view->setCurrentIndex(m_clicked);
        return;
    }
    QMenu menu(this);
    // The code stored in the action's data is what onCommand() later hands to onDeviceOperation(),
    // so the numbers here must match the cases there.
    auto add = [&menu](const QString& text, int code, bool checkable = false, bool checked = false) {
        QAction* a = menu.addAction(text);
        a->setData(code);
        a->setCheckable(checkable);
        a->setChecked(checked);
    };
    // A stream of 2 is treated as nothing open: no entry is ticked and Close is left out. In mode
    // 0 a stream of 1 ticks Extra Stream and offers Close; in mode 6 neither entry is ticked and
    // there is no Close.
    auto channelEntries = [&](int stream) {
        const bool live = m_mode == 0;
        add(tr("Main Stream"), 0, true, live && stream == 0);
        add(tr("Extra Stream"), 1, true, live && stream == 1);
        if (live && stream != 2)
            add(tr("Close"), 2);
    };
    if (index.isValid()) {
        const int kind = Role(index, kRoleKind);
        const long id = Role(index, kRoleId);
        if (kind == 0) {
            // Group 0 gets no Remove entry, but its devices can still have their time
            // synchronised.
            if (id != 0)
                add(tr("Remove"), 10);
            add(tr("Sync all device System Time"), 13);
        } else if (kind == 1) {
            const bool online = Role(index, kRoleOnline) >= 1;
            // May be null when no state is held for the id, so each use below tests it first.
            const DeviceStateRecord* state = CGlobalData::instance()->findDeviceState(id);
            // A device with several channels has entries only in mode 0 and while online;
            // otherwise the menu stays empty and is not shown.
            if (Role(index, kRoleSingle) != 1) {
                if (m_mode == 0 && online) {
                    add(tr("OpenAll By Main Stream"), 3);
                    add(tr("OpenAll By Sub Stream"), 4);
                    add(tr("CloseAll Channels"), 5);
                    add(tr("Reboot Device"), 8);
                    add(tr("Sync The System Time"), 9);
                    if (state && state->Vendor == 0)
                        add(tr("Talk"), 11, true, state->Talking);
                    add(tr("Config"), 12);
                }
            } else if (online) {
                // A single device stands for its own channel, so it gets the stream entries
                // directly, in mode 6 as well.
                channelEntries(Role(index, kRoleStream));
                if (m_mode == 0 && state && (state->Vendor == 0 || state->Vendor == 3)) {
                    add(tr("Reboot Device"), 8);
                    add(tr("Sync The System Time"), 9);
                    add(tr("Talk"), 11, true, state->Talking);
                    add(tr("Config"), 12);
                }
            }
        } else if (kind == 2) {
            channelEntries(Role(index, kRoleStream));
        }
    }
    // A device with no entries shows no menu at all.
    if (menu.actions().isEmpty())
        return;
    connect(&menu, &QMenu::triggered, this, &CDeviceTree::onCommand);
    // exec() runs its own event loop, so the model can change while the menu is open. Do not use
    // index after this line. The menu and its actions live until this function returns, which
    // covers the call to onCommand().
    menu.exec(QCursor::pos());
}

void CDeviceTree::onCommand(QAction* action)
{
    if (!action)
        return;
    // The ids were read when the item was clicked; the row itself may be gone by now.
    const Target target = m_target;
    if (!target.valid)
        return;
    // remember() fills in no id for a kind outside 0 to 2, so there is nothing to act on.
    if (target.kind < 0 || target.kind > 2)
        return;
    // If the group or device was removed while the menu was open, the command is dropped without a
    // message.
    if (!targetStillThere(target))
        return;
    const int code = action->data().toInt();
    // Groups and devices pass channel 0. For a single device that is its own channel; the commands
    // for a whole device or group do not use it.
    onDeviceOperation(code, target.id, target.kind == 2 ? target.channel : 0, TRIGGER_MENU);
}

// The one place where a code becomes a signal. Codes 10 and 13 take the id as a group id, the
// others as a device id. The source of the request is passed on by realPlay alone, and codes
// without a case, such as 6 and 7, do nothing.
void CDeviceTree::onDeviceOperation(int nType, long id, int channel, Triggered_Source emSource)
{
    switch (nType) {
    case 0: emit realPlay(id, channel, 0, emSource); break;
    case 1: emit realPlay(id, channel, 1, emSource); break;
    case 2: emit stopRealPlay(id, channel); break;
    case 3: emit playDevice(id, 0); break;
    case 4: emit playDevice(id, 1); break;
    case 5: emit stopDevice(id); break;
    case 8: emit rebootDevice(id); break;
    case 9: emit synDeviceTime(id); break;
    case 10: emit removeGroup(id); break;
    case 11: emit talk(id); break;
    case 12: emit config(id); break;
    case 13: emit syncDeviceTimeByGroup(id); break;
    case 14: {
        QString name;
        if (m_mode == 8) {
            QStandardItem* device = CModelManager::instance()->findDeviceItem(CModelManager::DeviceTree, id);
            // Without the device there is nothing to add, so no signal is sent at all.
            if (!device)
                return;
            // The channel number is used as the row number below the device. A device without that
            // row, such as one with no channel rows, is sent with an empty name.
            if (QStandardItem* child = device->child(channel))
                name = child->text();
        }
        emit addDeviceToRecordPlan(id, channel, name);
        break;
    }
    default:
        break;
    }
}

void CDeviceTree::onCheckChanged(const QModelIndex& index)
{
    remember(index);
    if (m_mode == 3) {
        // The order matters: the widget answers changedCheck by sending the whole set of ticked
        // channels again, so the receiver has to empty its table first. Outside mode 3 a changed
        // box is only remembered.
        emit clearSourcetable();
        emit changedCheck(index);
    }
}

void CDeviceTree::onRowsInsert(const QModelIndex& parent, int, int)
{
    // New rows below a collapsed parent would stay out of sight until the user opened it.
    m_view->expand(parent);
}

// ---- CDeviceTreeWidget ----

CDeviceTreeWidget::CDeviceTreeWidget(QWidget* parent, int mode)
    : QFrame(parent)
    , m_mode(mode)
{
    setObjectName(QStringLiteral("DeviceTreeWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto makeButton = [this](const QString& text) {
        auto* b = new QToolButton(this);
        b->setObjectName(QStringLiteral("DeviceTreeTitleButton"));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFixedHeight(25);
        b->setText(text);
        return b;
    };
    m_devicesButton = makeButton(tr("Devices"));
    m_tree = new CDeviceTree(this, mode);
    m_viewButton = makeButton(tr("View"));
    m_viewList = new CMyListView(this);
    m_viewList->setObjectName(QStringLiteral("ViewProjectTable"));
    m_viewList->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_viewList->setModel(Model(CModelManager::ViewProjectList));
    m_viewList->hide();
    layout->addWidget(m_devicesButton);
    layout->addWidget(m_tree);
    layout->addWidget(m_viewButton);
    layout->addWidget(m_viewList);

    m_removeAction = new QAction(tr("Remove"), this);
    m_mapper = new QSignalMapper(this);
    // The 0 mapped here is the command that onViewCommand() accepts; the two must stay equal.
    m_mapper->setMapping(m_removeAction, 0);
    connect(m_removeAction, &QAction::triggered, m_mapper, qOverload<>(&QSignalMapper::map));
    connect(m_mapper, &QSignalMapper::mappedInt, this, &CDeviceTreeWidget::onViewCommand);

    // The two title buttons work like tabs: each shows its own panel and hides the other. The tree
    // is the one shown at first, as the list is hidden above.
    connect(m_devicesButton, &QToolButton::clicked, this, [this] {
        m_tree->show();
        m_viewList->hide();
    });
    connect(m_viewButton, &QToolButton::clicked, this, [this] {
        m_tree->hide();
        m_viewList->show();
    });

    // Relaying lets a page connect to this widget without knowing the tree inside. changedCheck is
    // handled here rather than relayed, and GetRecordDevice and GetRecordLocal are not relayed, so
    // a listener for those needs the tree itself.
    connect(m_tree, &CDeviceTree::realPlay, this, &CDeviceTreeWidget::realPlay);
    connect(m_tree, &CDeviceTree::stopRealPlay, this, &CDeviceTreeWidget::stopRealPlay);
    connect(m_tree, &CDeviceTree::playDevice, this, &CDeviceTreeWidget::playDevice);
    connect(m_tree, &CDeviceTree::stopDevice, this, &CDeviceTreeWidget::stopDevice);
    connect(m_tree, &CDeviceTree::rebootDevice, this, &CDeviceTreeWidget::rebootDevice);
    connect(m_tree, &CDeviceTree::synDeviceTime, this, &CDeviceTreeWidget::synDeviceTime);
    connect(m_tree, &CDeviceTree::syncDeviceTimeByGroup, this, &CDeviceTreeWidget::syncDeviceTimeByGroup);
    connect(m_tree, &CDeviceTree::talk, this, &CDeviceTreeWidget::talk);
    connect(m_tree, &CDeviceTree::removeGroup, this, &CDeviceTreeWidget::removeGroup);
    connect(m_tree, &CDeviceTree::channelClicked, this, &CDeviceTreeWidget::channelClicked);
    connect(m_tree, &CDeviceTree::doubleClickedChannel, this, &CDeviceTreeWidget::doubleClickedChannel);
    connect(m_tree, &CDeviceTree::clearSourcetable, this, &CDeviceTreeWidget::clearSourcetable);
    connect(m_tree, &CDeviceTree::addDeviceToRecordPlan, this, &CDeviceTreeWidget::addDeviceToRecordPlan);
    connect(m_tree, &CDeviceTree::changedCheck, this, &CDeviceTreeWidget::onChangedCheck);
    connect(m_viewList, &QAbstractItemView::doubleClicked, this, &CDeviceTreeWidget::onViewRowDoubleClicked);
    connect(m_viewList, &QAbstractItemView::clicked, this, &CDeviceTreeWidget::onViewRowClicked);
    connect(m_viewList, &CMyListView::rightClicked, this, &CDeviceTreeWidget::onViewRightClicked);

    // These modes show the tree alone; with both buttons hidden the user has no way to switch to
    // the view list.
    if (mode == 1 || mode == 2 || mode == 7 || mode == 8) {
        m_devicesButton->hide();
        m_viewButton->hide();
        m_viewList->hide();
    }
}

void CDeviceTreeWidget::selectDevice(long deviceId)
{
    m_tree->selectDevice(deviceId);
}

// Lists the ticked channels as pairs of device id and channel. It reads the shared check tree
// whatever model this widget shows. With the argument true, a ticked group counts as if each of
// its devices were ticked. The result is empty when nothing is ticked or there is no model.
QList<QPair<long, int>> CDeviceTreeWidget::walkChecked(bool groupCheckCoversDevices)
{
    QList<QPair<long, int>> out;
    QStandardItemModel* model = Model(CModelManager::ChannelCheckTree);
    if (!model)
        return out;
    for (int g = 0; g < model->rowCount(); ++g) {
        QStandardItem* group = model->item(g);
        if (!group || group->data(kRoleKind).toInt() != 0)
            continue;
        const bool groupChecked = groupCheckCoversDevices && group->checkState() == Qt::Checked;
        for (int d = 0; d < group->rowCount(); ++d) {
            QStandardItem* device = group->child(d);
            if (!device)
                continue;
            const long id = device->data(kRoleId).toInt();
            // A ticked device stands for all its channels: device 5 with four rows gives (5,0) to
            // (5,3), whatever the boxes of those rows say. The row number serves as the channel
            // number.
            if (groupChecked || device->checkState() == Qt::Checked) {
                // A single device gives the one pair with channel 0, without a look at child rows.
                if (device->data(kRoleSingle).toInt() == 1)
                    out.append({id, 0});
                else
                    for (int c = 0; c < device->rowCount(); ++c)
                        out.append({id, c});
            } else {
                // A device that is unticked or partly ticked gives just the ticked rows, so a tick
                // on row 2 alone gives (5,2).
                for (int c = 0; c < device->rowCount(); ++c)
                    if (device->child(c) && device->child(c)->checkState() == Qt::Checked)
                        out.append({id, c});
            }
        }
    }
    return out;
}

QList<QPair<long, int>> CDeviceTreeWidget::checkedChannels()
{
    return walkChecked(false);
}

void CDeviceTreeWidget::onGetSelectedChannels()
{
    // The pairs are collected before the first signal, so a slot that changes a box cannot disturb
    // the loop. A tick on a group alone does not count here, unlike in onChangedCheck().
    const QList<QPair<long, int>> pairs = walkChecked(false);
    for (const auto& [id, channel] : pairs)
        emit channelSelected(id, channel);
    if (pairs.isEmpty())
        FancyMessageBox::showMessage(tr("Select Some Channels Please!"));
    else
        emit noticeHasSelectedChannels(true);
}

void CDeviceTreeWidget::onChangedCheck(const QModelIndex&)
{
    // The index that changed is not used: the full set is sent each time, to fill the table that
    // clearSourcetable has just asked to empty.
    const QList<QPair<long, int>> pairs = walkChecked(true);
    for (const auto& [id, channel] : pairs)
        emit changedChannelCheck(id, channel);
    if (pairs.isEmpty())
        FancyMessageBox::showMessage(tr("Select Some Channels Please!"));
    else
        emit noticeHasSelectedChannels(true);
}

void CDeviceTreeWidget::onChangeDeviceTreeStatue(int) {}

void CDeviceTreeWidget::onViewRowDoubleClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    emit doubleClickedView(index.data(kRoleViewId).toInt());
    m_viewIndex = index;
}

void CDeviceTreeWidget::onViewRowClicked(const QModelIndex& index)
{
    if (index.isValid())
        m_viewIndex = index;
}

void CDeviceTreeWidget::onViewRightClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    // The menu entry carries no row, so the row has to be stored before the menu opens for
    // onViewCommand() to find it.
    m_viewIndex = index;
    QMenu menu(this);
    // The action belongs to this widget and is only lent to the menu, so it outlives the local
    // menu and can be added again next time.
    menu.addAction(m_removeAction);
    menu.exec(QCursor::pos());
}

void CDeviceTreeWidget::onViewCommand(int command)
{
    if (!m_viewIndex.isValid() || command != 0)
        return;
    // Read before the question, because the row may have gone by the time the user answers.
    const int id = m_viewIndex.data(kRoleViewId).toInt();
    const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                             tr("Are you sure to remove view:") + m_viewIndex.data().toString()
                                                 + QStringLiteral(" ?"),
                                             tr("Yes"), tr("No"), QString(), 0, -1);
    // Escape or closing the box is no answer; the list may have changed meanwhile.
    if (answer != 0 || !m_viewIndex.isValid())
        return;
    // The row leaves the list only after the removal reports a value above 0, so a failed removal
    // keeps it visible. The index is tested again because that call may itself have changed the
    // list.
    if (CGlobalLogic::instance()->removeViewProject(id) > 0 && m_viewIndex.isValid())
        m_viewList->model()->removeRow(m_viewIndex.row());
}

// Moves the highlight to a channel chosen elsewhere. It goes through selectItem(), so no
// channelClicked signal comes back to the caller. Nothing happens if the channel is not found, or
// if this tree shows the check tree, since the item belongs to the device tree model.
void CDeviceTreeWidget::onSelectDeviceChannel(long lDeviceID, int nChannel)
{
    QStandardItem* item =
        CModelManager::instance()->findChannelItem(CModelManager::DeviceTree, lDeviceID, nChannel, 2);
    if (item)
        m_tree->selectItem(item);
}
