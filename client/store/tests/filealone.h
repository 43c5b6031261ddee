#pragma once

// What a database file holds by itself, as a plain copy of it would: read from a copy
// of the file alone in a folder of its own, with no log beside it unless sides names
// the ones to take along ("-wal", "-journal"), as a restore carries them.

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

struct FileAlone
{
    QString check;  // the integrity check's first answer; empty when the copy cannot be opened
    QString mode;   // the journal mode the copy opens in
    QList<QVariantList> rows;  // what select yields, each row's columns in order
};

inline FileAlone ReadFileAlone(const QString& file, const QString& select, const QStringList& sides = {})
{
    FileAlone alone;
    QTemporaryDir elsewhere;
    const QString copy = elsewhere.filePath(QFileInfo(file).fileName());
    if (!QFile::copy(file, copy))
        return alone;
    for (const QString& side : sides) {
        if (QFile::exists(file + side) && !QFile::copy(file + side, copy + side))
            return alone;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "file-alone");
        db.setDatabaseName(copy);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("PRAGMA integrity_check") && q.next())
                alone.check = q.value(0).toString();
            if (q.exec("PRAGMA journal_mode") && q.next())
                alone.mode = q.value(0).toString();
            if (q.exec(select)) {
                while (q.next()) {
                    QVariantList row;
                    for (int i = 0; i < q.record().count(); ++i)
                        row << q.value(i);
                    alone.rows << row;
                }
            }
        }
    }
    QSqlDatabase::removeDatabase("file-alone");
    return alone;
}
