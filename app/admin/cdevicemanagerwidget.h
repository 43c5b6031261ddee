/*
 * Holds the page's tables, buttons, check boxes, dialog and delegates as plain pointers and hands
 * many of them out through getters. Many slots take the arguments of a Qt signal or of a
 * delegate's own signal, so their parameter lists must stay in step with those. A changed address
 * reaches the page as a row with its new values, a renamed device as the closed editor widget.
 * Each frozen view belongs to one main table, and the frozen helpers take the two together.
 */
#pragma once

#include <QAbstractItemDelegate>
#include <QModelIndex>

#include "cdropwidget.h"

// Forward declarations are enough here because the header only stores and returns pointers. Code
// that calls into one of these objects must include that class's own header.
class CDeviceEditDlg;
class CItemCBGroupDelegate;
class CItemDeviceNameDelegate;
class CItemModifyIPDelegate;
class CLoadingTableView;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QStandardItemModel;
class QTableView;

// The device list page: devices the LAN search found beside the stored ones. Adds,
// edits, renames and removes devices through the facade, readdresses found ones and
// creates local groups. Owns no device data: both tables show shared models.
class CDeviceManagerWidget : public CDropWidget
{
    Q_OBJECT
public:
    // The pointer fields have no initialisers, so a getter returns an indeterminate value until
    // the constructor has set its field.
    explicit CDeviceManagerWidget(QWidget* parent = nullptr);
    // Waits for a running search, which ends by its own time-out.
    ~CDeviceManagerWidget() override;

    // The found-devices table's group column: 5 with a vendor column, else 4.
    static int groupColumn();

    CLoadingTableView* foundTable() const { return m_found; }
    QTableView* addedTable() const { return m_added; }
    QTableView* foundFrozen() const { return m_frozenFound; }
    QTableView* addedFrozen() const { return m_frozenAdded; }
    QPushButton* searchButton() const { return m_searchBtn; }
    QPushButton* addButton() const { return m_addBtn; }
    QPushButton* removeButton() const { return m_removeBtn; }
    QPushButton* manualAddButton() const { return m_manualBtn; }
    QPushButton* addGroupButton() const { return m_groupBtn; }
    QCheckBox* autoModifyBox() const { return m_autoModIP; }
    QCheckBox* selectAllFound() const { return m_selectAllFound; }
    QCheckBox* selectAllAdded() const { return m_selectAllAdded; }
    QButtonGroup* editButtons() const { return m_editButtons; }
    CDeviceEditDlg* editDialog() const { return m_editDlg; }
    CItemModifyIPDelegate* addressDelegate() const { return m_ipDelegate; }
    CItemDeviceNameDelegate* nameDelegate() const { return m_nameDelegate; }

protected slots:
    void onSearchDevice();
    void onIPV6Search();
    void onSearchDeviceEnded();
    void onEnableSearchShowAddedDevices(int state);
    void onAddSearchedDevice();
    void onAddManual();
    void onDeviceInfo(int id);
    void onRemoveDevice();
    void onRemoveDeviceGroupBtn(long id);
    // Shaped like QAbstractItemModel::rowsInserted, where both ends are included: one new row
    // arrives with first equal to last.
    void onDeviceRowAdded(const QModelIndex& parent, int first, int last);
    // The state is a Qt::CheckState as an int, in which a ticked box is 2 and 1 means partially
    // checked.
    void onSelectAllSearchDevices(int state);
    void onSelectAllExistDevices(int state);
    // Matches CItemModifyIPDelegate::ipSaved. The row is the one the editor was opened on, not
    // looked up again when the device answers.
    void onIPSaved(int row, QString ip, int port, QString submask, QString gateway);
    // Matches QAbstractItemDelegate::closeEditor, which passes no index. The row has to come from
    // the editor, whose placeholder holds it.
    void onCloseEditDeviceName(QWidget* editor, QAbstractItemDelegate::EndEditHint hint);
    void onEnableAutoModDeviceIP(int state);
    void onAddGroup();
    void onClickedExistingDevicesTable(const QModelIndex& index);
    void onClickedsearchedDevicesTable(const QModelIndex& index);
    // Both width slots match QHeaderView::sectionResized.
    void updateSectionWidth(int logicalIndex, int oldSize, int newSize);
    void updateSearchDevSectionWidth(int logicalIndex, int oldSize, int newSize);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildOperationWidgets(int first, int last, int editSize);
    void initFrozen(QTableView* table, QTableView* frozen);
    void updateFrozenGeometry(QTableView* table, QTableView* frozen);
    void restoreStoredName(int deviceId, const QString& name);
    static void setAllChecked(QStandardItemModel* model, int state);

    QGroupBox* m_foundBox;
    QGroupBox* m_addedBox;
    CLoadingTableView* m_found;
    QTableView* m_added;
    QTableView* m_frozenFound;
    QTableView* m_frozenAdded;
    QPushButton* m_searchBtn;
    QPushButton* m_refreshBtn;
    QPushButton* m_ipv6Btn;
    QCheckBox* m_showAdded;
    QPushButton* m_addBtn;
    QPushButton* m_removeBtn;
    QCheckBox* m_autoModIP;
    QPushButton* m_manualBtn;
    QPushButton* m_groupBtn;
    QCheckBox* m_selectAllFound;
    QCheckBox* m_selectAllAdded;
    QButtonGroup* m_editButtons;
    CDeviceEditDlg* m_editDlg;
    CItemCBGroupDelegate* m_groupDelegate;
    CItemModifyIPDelegate* m_ipDelegate;
    CItemDeviceNameDelegate* m_nameDelegate;
    bool m_cloudAccount = false;
};
