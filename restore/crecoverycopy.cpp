#include "crecoverycopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>

#include "datafiles.h"

namespace df = torvik::datafiles;

namespace {

constexpr char kSuffix[] = ".restoring";

// What SQLite lays over a store's file when it opens it: the write-ahead log and a
// rollback journal left by a killed program.
constexpr const char* kAppliedSides[] = {"-journal", "-wal"};

void RemoveWithSides(const QByteArray& file)
{
    df::RemoveIfThere(file);
    for (const char* side : df::kDatabaseSides)
        df::RemoveIfThere(file + side);
}

// Opens the file with its log and journal beside it, moves the log into the file
// (a journal is rolled back on the first read) and checks what results; true when
// the file then stands alone.
bool MoveLogsIn(const QByteArray& file)
{
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("tessary_restore_%1").arg(++serial);
    bool moved = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QFile::decodeName(file));
        if (db.open()) {
            QSqlQuery check(db);
            const bool whole = check.exec(QStringLiteral("PRAGMA quick_check")) && check.next() &&
                               check.value(0).toString() == QLatin1String("ok");
            check.finish();
            // busy, frames in the log, frames moved: a busy answer or a frame left is no move.
            QSqlQuery checkpoint(db);
            moved = whole && checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && checkpoint.next() &&
                    checkpoint.value(0).toInt() == 0 && checkpoint.value(1).toInt() == checkpoint.value(2).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // The last connection's close removes the emptied log; what it leaves must go, or
    // the copy would not stand alone.
    for (const char* side : df::kDatabaseSides)
        moved = df::RemoveIfThere(file + side) && moved;
    return moved;
}

bool SameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Links resolved, so a data folder that points elsewhere is not below the root.
bool IsBelow(const QString& folder, const QString& root)
{
    const QString f = QFileInfo(folder).canonicalFilePath();
    const QString r = QFileInfo(root).canonicalFilePath();
    return !f.isEmpty() && !r.isEmpty() && f.startsWith(r + QLatin1Char('/'));
}

}  // namespace

CRecoveryCopy::CRecoveryCopy(const QString& backupFolder, const QString& dataFolder, const QString& dataRoot)
    : m_backup(backupFolder)
    , m_data(dataFolder)
    , m_dataRoot(dataRoot)
{
}

bool CRecoveryCopy::isUsable() const
{
    if (m_backup.trimmed().isEmpty() || m_data.trimmed().isEmpty())
        return false;
    return QDir::cleanPath(m_backup) != QDir::cleanPath(m_data) && !SameFolder(m_backup, m_data) &&
           IsBelow(m_data, m_dataRoot);
}

void CRecoveryCopy::copyDataFiles()
{
    m_failures.clear();
    m_reasons.clear();
    if (!isUsable())
        return;
    for (const QByteArray& name : df::Matching(m_backup, df::DataFileExtensions())) {
        if (name.toLower().endsWith(".db")) {
            copyStore(name);
            continue;
        }
        if (!df::CopyOver(df::Child(m_backup, name), m_data, name, kSuffix))
            m_failures << df::Shown(name);
    }
}

void CRecoveryCopy::copyStore(const QByteArray& name)
{
    const QByteArray temporary = df::Temporary(m_data, name, kSuffix);
    RemoveWithSides(temporary);  // an earlier run's, stopped half-way
    auto fail = [&](const QString& reason) {
        RemoveWithSides(temporary);
        m_failures << df::Shown(name);
        if (!reason.isEmpty())
            m_reasons << reason;
    };
    if (!df::CopyTo(df::Child(m_backup, name), temporary))
        return fail(QString());

    // A backup taken as plain files of a store in use holds committed rows in its log
    // only: they go into the copy, or nothing of the store is restored.
    bool ownLog = false;
    for (const char* side : kAppliedSides) {
        const QByteArray log = df::Child(m_backup, name + side);
        if (!df::IsThere(log))
            continue;
        ownLog = true;
        if (!df::CopyTo(log, temporary + side))
            return fail(tr("%1 was not restored: the backup's %2 could not be moved into it")
                            .arg(df::Shown(name), df::Shown(name + side)));
    }
    if (ownLog && !MoveLogsIn(temporary))
        return fail(tr("%1 was not restored: the backup's log could not be moved into it").arg(df::Shown(name)));

    // The replaced store's log would be laid over the restored file at its next open;
    // while one stays, the store stays as it was, with that log. The log goes last.
    for (const char* side : df::kDatabaseSides) {
        if (!df::RemoveIfThere(df::Child(m_data, name + side)))
            return fail(tr("%1 was not restored: %2 could not be removed").arg(df::Shown(name), df::Shown(name + side)));
    }
    if (!df::Replace(temporary, df::Child(m_data, name)))
        fail(QString());
}

void CRecoveryCopy::replaceMapPictures()
{
    m_failures.clear();
    m_reasons.clear();
    if (!isUsable())
        return;
    const QString source = m_backup + QStringLiteral("/maps");
    const QString target = m_data + QStringLiteral("/maps");
    if (SameFolder(source, target))
        return;
    // A maps that is a link out of the account's folder shows another folder: it is not emptied.
    if (QFileInfo(target).isDir() ? !IsBelow(target, m_data) : !QDir().mkdir(target)) {
        for (const QByteArray& name : df::Matching(source, df::MapPictureExtensions()))
            m_failures << df::Shown(name);
        return;
    }

    // The new pictures sit beside the old ones before any old one goes.
    QList<QByteArray> copied;
    QList<QByteArray> failed;
    for (const QByteArray& name : df::Matching(source, df::MapPictureExtensions())) {
        if (df::CopyTo(df::Child(source, name), df::Temporary(target, name, kSuffix)))
            copied << name;
        else
            failed << name;
    }
    for (const QByteArray& old : df::NonFolders(target)) {
        // A failed replacement keeps the old picture; a copied one replaces it in one step.
        if (!failed.contains(old) && !copied.contains(old))
            df::Remove(df::Child(target, old));
    }
    for (const QByteArray& name : copied) {
        if (!df::Replace(df::Temporary(target, name, kSuffix), df::Child(target, name)))
            failed << name;
    }
    for (const QByteArray& name : failed)
        m_failures << df::Shown(name);
}
