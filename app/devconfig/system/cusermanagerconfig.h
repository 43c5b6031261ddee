/*
 * Declares the page that holds a device's account record and owns the dialogs that change it.
 * Records and results come in through the public slots, and results leave again as signals, so the
 * dialogs need not know the page. The record and the device and channel it belongs to are the
 * state that table, dialogs and requests share.
 */
#pragma once

#include <memory>

#include "cconfigpagebase.h"
#include "usermanagerecord.h"

class QStandardItemModel;
class QTableView;
class CUserManagerAddGroup;
class CUserManagerAddUser;
class CUserManagerDeleteGroup;
class CUserManagerModifyPassword;
class CUserManagerModifyUser;

// The device's own accounts: users with their groups in a table, and the changes to
// them, each a small request of its own; the dialogs make most of them.
class CUserManagerConfig : public CConfigPageBase
{
    Q_OBJECT
public:
    static constexpr int32_t kType = ConfigType::kUserManager;

    explicit CUserManagerConfig(QWidget* parent = nullptr);

    // A reference to the page's own member, valid as long as the page lives.
    const usermanage::RightNameLists& rightNames() const { return m_rightNames; }
    QTableView* table() const { return m_table; }
    // The page stays the owner of the dialogs returned here, so callers must not delete them.
    CUserManagerAddGroup* groupDialog() const { return m_addGroup; }
    CUserManagerAddUser* addUserDialog() const { return m_addUser; }
    CUserManagerDeleteGroup* deleteGroupDialog() const { return m_deleteGroup; }
    CUserManagerModifyPassword* passwordDialog() const { return m_password; }
    CUserManagerModifyUser* modifyUserDialog() const { return m_modifyUser; }

signals:
    // These signals carry the result code unchanged, and the receiving dialog decides whether it
    // means success.
    void updateAddUserResult(int result);
    void updateAddGroupResult(int result);
    void updateModifyGroupResult(int result);
    void updateModifyUserResult(int result);
    void updateModifyPasswordResult(int result);
    void updateDeleteGroupResult(int result);

public slots:
    void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig) override;
    void onSaveConfig() override;
    void onNotifyUpdateResult(int type, int result) override;
    void onUpdateUserManagerInfo(long device, int channel, int type, char* buffer, int count);
    void onUpdateUserManagerResult(long device, int channel, int type, int result);
    void onAddUser();
    void onAddGroup();
    void onModifyUser();
    void onModifyGroup();
    void onModifyPassword();
    void onDeleteUser();
    void onDeleteGroup();
    void onRefrush();

private:
    void rebuildTable();

    // Set through initConfig, which gets the pointer's address; it is read as a block of
    // kRecordSize bytes.
    char* m_record = nullptr;
    // -1 until onUpdateConfig first binds the page.
    long m_deviceId = -1;
    int m_channel = -1;
    bool m_hideDefault = false;
    usermanage::RightNameLists m_rightNames;
    QTableView* m_table = nullptr;
    // A row here is not a record index once a user is hidden.
    QStandardItemModel* m_model = nullptr;
    CUserManagerAddGroup* m_addGroup = nullptr;
    CUserManagerAddUser* m_addUser = nullptr;
    CUserManagerDeleteGroup* m_deleteGroup = nullptr;
    CUserManagerModifyPassword* m_password = nullptr;
    CUserManagerModifyUser* m_modifyUser = nullptr;
};
