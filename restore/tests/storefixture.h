#pragma once

// Stores for the restore tests, made as a killed program or a plain copy of a store in
// use leaves them.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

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
