/*
 * Supplies the cell editors of the device tables: a group chooser, an address form and a name
 * field. The view calls createEditor, then setEditorData and updateEditorGeometry, and on commit
 * setModelData. The group and name editors write to the model there, while the address editor
 * leaves the model alone and reports through the ipSaved signal. That editor also lives in other
 * coordinates than the cells, so its geometry needs mapping first.
 */
#include "cdevicetabledelegates.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>

#include "admintexts.h"
#include "cmodelmanager.h"
#include "cmodifyipwidget.h"
#include "recordtext.h"

// No mapping is needed: editors of the derived classes are children of the parent the view passes,
// its viewport, and option.rect is in the same coordinates.
void CCellEditorDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                               const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

// The groups are read anew for each editor. Each entry carries its id as item data, since the text
// shown for id 0 is translated and cannot identify the group.
QWidget* CItemCBGroupDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* box = new QComboBox(parent);
    for (const Kalvo_DeviceGroupInfo& g : admin::Groups())
        box->addItem(g.ID == 0 ? tr("Default Group") : recordtext::Text(g.Name), g.ID);
    return box;
}

void CItemCBGroupDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    // Without an exact match findText gives -1, which leaves the box with no choice.
    box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void CItemCBGroupDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* box = static_cast<QComboBox*>(editor);
    model->setData(index, box->currentText(), Qt::EditRole);
    // The id goes beside the text under its own role. With no choice made it is 0, the id shown as
    // the default group.
    model->setData(index, box->currentIndex() < 0 ? 0 : box->currentData().toInt(), CModelManager::RoleGroupId);
}

// A cell at left 100 and 100 wide gives 100 - 70 / 2 = 65. One 201 wide gives 100 + 15 = 115, as
// -31 / 2 is -15. The editor starts at the cell's top and extends down from there.
QRect CItemModifyIPDelegate::editorRect(const QRect& cell)
{
    return QRect(cell.left() - (kEditorWidth - cell.width()) / 2, cell.top(), kEditorWidth, kEditorHeight);
}

QWidget* CItemModifyIPDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // The argument hides QObject::parent(), hence this->. If the delegate's parent is no widget,
    // the editor falls back to the parent given by the view.
    auto* page = qobject_cast<QWidget*>(this->parent());
    auto* editor = new CModifyIPWidget(page ? page : parent);
    connect(editor, &CModifyIPWidget::ipSaved, this, &CItemModifyIPDelegate::ipSaved);
    return editor;
}

void CItemModifyIPDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* w = static_cast<CModifyIPWidget*>(editor);
    const QString address = index.data(CModelManager::RoleAddress).toString();
    // The row is fixed now and comes back unchanged in ipSaved.
    w->setRow(index.row());
    // Cloud id 7 and MAC AA make the key 7_AA, which onSave passes on to name the device.
    w->setKey(QStringLiteral("%1_%2").arg(index.data(CModelManager::RoleCloudId).toString(),
                                          index.data(CModelManager::RoleMac).toString()));
    w->setIP(address);
    w->setOldAddress(address);
    w->setPort(index.data(CModelManager::RolePort).toInt());
    w->setSubMask(index.data(CModelManager::RoleMask).toString());
    w->setGateway(index.data(CModelManager::RoleGateway).toString());
}

void CItemModifyIPDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // The row changes only when the device took the new address (ipSaved).
}

void CItemModifyIPDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const
{
    // The cell is in the viewport's coordinates; the editor lives on the page.
    QRect cell = option.rect;
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    QWidget* page = editor->parentWidget();
    // mapTo needs an ancestor of the viewport, which the last test ensures. With the viewport at
    // (20, 80) in the page, a cell at (10, 30) moves to (30, 110).
    if (view && page && page != view->viewport() && page->isAncestorOf(view->viewport()))
        cell.moveTopLeft(view->viewport()->mapTo(page, cell.topLeft()));
    editor->setGeometry(editorRect(cell));
}

QWidget* CItemDeviceNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                               const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    // Row 3 becomes the text 3. It is taken when the editor opens, as the closing signal carries
    // only the widget.
    edit->setPlaceholderText(QStringLiteral("%1").arg(index.row()));
    return edit;
}

void CItemDeviceNameDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
}

void CItemDeviceNameDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}
