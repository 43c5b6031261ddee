#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>

#include "crecordtable.h"
#include "csqlitestore.h"
#include "kalvo_client.h"

// The client's local accounts: users.db in data/users of the application folder
// (whatever account is logged in) and one record per row in memory. Passwords are
// clear in the records and enciphered in the file. Records handed out by pointer
// stay owned by the store; the Copy forms copy them under the table's lock.
class CUserInfoManager : public QObject
{
    Q_OBJECT

public:
    // The one store; the first call opens users.db (adding the administrator to a
    // new file). It lives until the process ends.
    static CUserInfoManager* GetInstance();

    // Opens users.db again in the current application folder and empties the table;
    // the caller loads it. False when the file cannot be opened (the user callback
    // has been told).
    bool Reopen();

    // Reads every row into a new table; false, and the table kept, when the select
    // fails.
    bool LoadAllUsers();

    // The record whose name equals name byte for byte, or null.
    Kalvo_UserInfo* FindUserByName(const char* name);
    Kalvo_UserInfo* GetFirstUser();
    Kalvo_UserInfo* GetNextUser();
    bool FindUserByName(const char* name, Kalvo_UserInfo* out);
    // Whether name is an administrator that no password opens: one without a password
    // of its own for which the installation's initial one could not stand in, or
    // "admin" when that one was refused for a new file. Set a usable initial password
    // and start again (the error log names the setting).
    bool AdministratorLockedOut(const char* name);
    bool GetFirstUser(Kalvo_UserInfo* out);
    bool GetNextUser(Kalvo_UserInfo* out);

    // Name, password, Type and Right of user are used. The new id (> 0);
    // KALVO_ERR_PARAM for a null record, a name that cannot be a folder name (empty,
    // ".", "..", a separator or a control character, 64 bytes or more, not UTF-8) or
    // a password of 64 bytes or more; KALVO_ERR_USER_EXISTS when the name is taken;
    // 0 when the row could not be inserted.
    int32_t AddUser(const Kalvo_UserInfo* user);

    // Name, password and Right of user replace those of the user of that id; Type
    // stays. 1 updated; -2 the name belongs to another user; -1 a refused name or
    // password (as AddUser), no row of that id, or another database failure; 0 the
    // row was updated but its record was not held (it is put back with Type 1).
    int32_t EditUser(int32_t id, const Kalvo_UserInfo* user);

    // Deletes the user of that name: true when the delete ran.
    bool RemoveUser(const char* name);

    // Whether name can be a user name (and so the name of the user's data folder).
    static bool IsAcceptableName(const char* name);

    QString FilePath() const { return m_db.FilePath(); }

private:
    CUserInfoManager();
    ~CUserInfoManager() override = default;

    void CreateUsersTable();
    // The id of the row of that name: 0 when there is none, -1 when the select fails.
    int64_t RowIdByName(const QString& name);

    CRecordTable<Kalvo_UserInfo> m_users;
    // Serialises the writes and loads, each a statement and its table change, so
    // that a load never installs rows older than a write that finished before it.
    QMutex m_writeLock;
    CSqliteStore m_db{QStringLiteral("users")};
    // The file has no administrator: the initial password was not usable.
    std::atomic<bool> m_adminNotAdded{false};
};
