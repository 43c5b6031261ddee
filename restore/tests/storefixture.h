#pragma once

// Stores for the restore tests, made as a killed program or a plain copy of a store in
// use leaves them.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs statements on a store through one connection.
struct Store
{
    QString name;
    QSqlDatabase db;

    explicit Store(const QString& file)
        : name(QString("store_%1").arg(quintptr(this)))
    {
        db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(file);
        db.open();
    }
    ~Store()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    bool run(const QString& statement)
    {
        QSqlQuery q(db);
        return q.exec(statement);
    }
    QString answer(const QString& statement)
    {
        QSqlQuery q(db);
        return q.exec(statement) && q.next() ? q.value(0).toString() : QString("<none>");
    }
};

// A super-journal record at the end of a rollback journal: the lock-byte page's
// number, the name, its length, the sum of its bytes and the journal's magic.
inline QByteArray SuperJournalRecord(const QByteArray& name)
{
    const auto be32 = [](quint32 v) {
        const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    quint32 sum = 0;
    for (const char c : name)
        sum += quint8(c);
    return be32(0x40000000 / 4096 + 1) + name + be32(quint32(name.size())) + be32(sum) +
           QByteArray("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
}

// Makes file a store of 100 devices ("device <n> ...") with, beside it, the rollback
// journal of a transaction cut off after it wrote changed pages into the file; with
// superJournal, the journal's super-journal record names that file.
inline bool StoreWithJournal(const QString& file, const QByteArray& superJournal = QByteArray())
{
    QTemporaryDir live;
    Store store(live.filePath("devices.db"));
    bool made = store.run("PRAGMA journal_mode=DELETE") &&
                store.run("create table devices (id integer primary key, name text)");
    for (int i = 0; i < 100 && made; ++i)
        made = store.run(QString("insert into devices (name) values ('device %1 %2')").arg(i).arg(QString(500, 'y')));
    // A cache too small for the transaction writes changed pages into the file before it ends.
    made = made && store.run("PRAGMA cache_size=1") && store.run("begin") &&
           store.run("update devices set name = 'changed'");
    for (int i = 0; i < 300 && made; ++i)
        made = store.run(QString("insert into devices (name) values ('%1')").arg(QString(500, 'x')));
    QFile::remove(file);
    QFile::remove(file + "-journal");
    made = made && QFile::copy(live.filePath("devices.db"), file) &&
           QFile::copy(live.filePath("devices.db-journal"), file + "-journal");
    store.run("rollback");
    if (!made || superJournal.isEmpty())
        return made;
    QFile journal(file + "-journal");
    return journal.open(QIODevice::Append) && journal.write(SuperJournalRecord(superJournal)) > 0;
}

// The lock bytes of a store held by another process, as a program still using the store
// holds them: SQLite finds the store busy until this is destroyed.
class LockedElsewhere
{
public:
    explicit LockedElsewhere(const QString& file)
    {
        const QByteArray path = QFile::encodeName(file);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        if (::pipe2(m_release, O_CLOEXEC) == 0)
            m_pid = ::fork();
        if (m_pid == 0) {
            // Calls safe in the child of a threaded process only. Released when the
            // parent's end of the pipe closes.
            ::close(m_release[1]);
            const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            lock.l_start = 0x40000000;  // the pending byte, the reserved one and the shared range
            lock.l_len = 512;
            const char held = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0;
            char released;
            if (::write(ready[1], &held, 1) == 1)
                while (::read(m_release[0], &released, 1) < 0) {
                }
            ::_exit(0);
        }
        char held = 0;
        m_held = m_pid > 0 && ::read(ready[0], &held, 1) == 1 && held;
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~LockedElsewhere()
    {
        ::close(m_release[1]);
        ::close(m_release[0]);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }
    bool held() const { return m_held; }

private:
    int m_release[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_held = false;
};
