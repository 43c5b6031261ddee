#pragma once

// Shared by the device store tests: a temporary application folder per case with a
// logged-in account, device records, the raw rows of devices.db and the error log.

#include <optional>
#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QMutex>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstring>

#include "appfolder.h"
#include "cdeviceinfomanager.h"
#include "ceventsink.h"
#include "cwritelogthread.h"
#include "userdatafolder.h"

namespace devicestoretest {

// A copy of the stored record, none when there is no such device.
inline std::optional<Kalvo_DeviceInfo> Stored(int32_t id);

inline CDeviceInfoManager* Store()
{
    return CDeviceInfoManager::GetInstance();
}

inline std::optional<Kalvo_DeviceInfo> Stored(int32_t id)
{
    Kalvo_DeviceInfo copy;
    if (!Store()->CopyDevice(id, &copy))
        return std::nullopt;
    return copy;
}

inline void SetText(char* field, std::size_t size, const QByteArray& text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.constData(), std::min<std::size_t>(size, std::size_t(text.size())));
}

inline QByteArray Text(const char* field, std::size_t size)
{
    return QByteArray(field, qsizetype(strnlen(field, size)));
}

inline Kalvo_DeviceInfo Device(const QByteArray& name, const QByteArray& password = "pw",
                               const QByteArray& address = "127.0.0.1")
{
    Kalvo_DeviceInfo d;
    SetText(d.Name, sizeof d.Name, name);
    SetText(d.Password, sizeof d.Password, password);
    SetText(d.Address, sizeof d.Address, address);
    return d;
}

inline Kalvo_DeviceGroupInfo Group(const QByteArray& name)
{
    Kalvo_DeviceGroupInfo g{};
    SetText(g.Name, sizeof g.Name, name);
    return g;
}

// The account the store was last reopened for, as a login gives it to the store.
struct Account
{
    QString folder;
    bool cloud = false;
};
inline Account& Current()
{
    static Account account;
    return account;
}

// Reopens the store on the account's data folder, as a login does.
inline void Reopen()
{
    const Account& a = Current();
    Store()->Reopen(a.folder.isEmpty() ? torvik::ApplicationFolder() : a.folder, a.cloud);
}

inline void Login(const QByteArray& user, int accountType)
{
    Current().folder = torvik::UserDataFolder(QString::fromLocal8Bit(user), accountType);
    Current().cloud = accountType == 1;
    Reopen();
}

// One application folder with one logged-in account, the store reopened and
// loaded on it as after a login.
class CCaseHome
{
public:
    explicit CCaseHome(const QByteArray& user = "alice", int accountType = 0) : m_user(user), m_type(accountType)
    {
        qputenv("TORVIK_HOME", m_dir.path().toLocal8Bit());
    }
    // Separate from the constructor so that a test can lay files first.
    void LogIn()
    {
        Login(m_user, m_type);
        Store()->LoadAllGroups();
        Store()->LoadAllDevices();
    }
    QString Path() const { return m_dir.path(); }
    QString DataFolder() const { return Current().folder; }
    QString DatabaseFile() const
    {
        return m_dir.path() + (m_type == 1 ? "/data/cloudusers/" : "/data/users/") + QString::fromLocal8Bit(m_user)
            + "/devices.db";
    }
    QByteArray User() const { return m_user; }

private:
    QTemporaryDir m_dir;
    QByteArray m_user;
    int m_type;
};

// Raw column values of Devices, by row, ascending ID.
inline QList<QVariantList> Rows()
{
    QList<QVariantList> rows;
    Store()->Database().Run("SELECT * FROM Devices ORDER BY ID", {}, [&](const QSqlQuery& q) {
        QVariantList row;
        for (int i = 0; i < 16; ++i)
            row << q.value(i);
        rows << row;
    });
    return rows;
}

inline QByteArray LogText()
{
    QFile f(CWriteLogThread::GetInstance()->FileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under folder that holds needle.
inline QStringList FilesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        QFile f(file);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(needle))
            found << file;
    }
    return found;
}

// The texts of the callbacks (7, 0) seen so far.
struct OpenFailures
{
    static QMutex& Lock()
    {
        static QMutex m;
        return m;
    }
    static QList<QByteArray>& Seen()
    {
        static QList<QByteArray> s;
        return s;
    }
    static int Callback(int32_t type, int32_t code, intptr_t, intptr_t, intptr_t, intptr_t v4, intptr_t, intptr_t,
                        void*)
    {
        if (type == 7 && code == 0) {
            QMutexLocker l(&Lock());
            Seen() << QByteArray(reinterpret_cast<const char*>(v4));
        }
        return 0;
    }
    static void Install() { CEventSink::SetCallback(&Callback, nullptr); }
    static QList<QByteArray> Take()
    {
        QMutexLocker l(&Lock());
        QList<QByteArray> s = Seen();
        Seen().clear();
        return s;
    }
};

}  // namespace devicestoretest
