#include "crecoverycopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "datafiles.h"

namespace df = torvik::datafiles;

namespace {

constexpr char kSuffix[] = ".restoring";

// What SQLite lays over a store's file when it opens it: the write-ahead log and a
// rollback journal left by a killed program.
constexpr const char* kAppliedSides[] = {"-journal", "-wal"};

enum class Merge { Moved, Damaged, Failed };

// Opens the file with its log and journal beside it, moves the log into the file (a
// journal is rolled back on the first read; SQLite syncs the file) and checks what
// results. Damaged: the file is no whole database, so its log keeps nothing whole.
Merge MoveLogIn(const QByteArray& file)
{
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("tessary_restore_%1").arg(++serial);
    Merge merge = Merge::Failed;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QFile::decodeName(file));
        if (db.open()) {
            QSqlQuery check(db);
            const bool read = check.exec(QStringLiteral("PRAGMA quick_check")) && check.next();
            const bool whole = read && check.value(0).toString() == QLatin1String("ok");
            constexpr int kCorrupt = 11;
            constexpr int kNotADatabase = 26;
            const int code = check.lastError().nativeErrorCode().toInt();
            check.finish();
            // busy, frames in the log, frames moved: a busy answer or a frame left is no move.
            QSqlQuery checkpoint(db);
            if (whole && checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")) && checkpoint.next() &&
                checkpoint.value(0).toInt() == 0 && checkpoint.value(1).toInt() == checkpoint.value(2).toInt())
                merge = Merge::Moved;
            else if ((read && !whole) || code == kCorrupt || code == kNotADatabase)
                merge = Merge::Damaged;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return merge;
}

bool RemoveSides(const QByteArray& file)
{
    bool removed = true;
    for (const char* side : df::kDatabaseSides)
        removed = df::RemoveIfThere(file + side) && removed;
    return removed;
}

void RemoveWithSides(const QByteArray& file)
{
    df::RemoveIfThere(file);
    RemoveSides(file);
}

// Whether SQLite would lay a log or journal over the store at its open. Not where
// something other than a file stands in a side's place (SQLite could not open the
// store then, and the side's removal says what is in the way), nor for a name SQLite
// cannot be given (it takes names as UTF-8, so no program opens that store).
bool HasLog(const QByteArray& file)
{
    if (QFile::encodeName(df::Shown(file)) != file || !df::IsThere(file))
        return false;
    bool log = false;
    for (const char* side : df::kDatabaseSides) {
        struct stat st {};
        if (::lstat((file + side).constData(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode))
            return false;
        log = log || (qstrcmp(side, "-shm") != 0 && st.st_size > 0);
    }
    return log;
}

// The file a rollback journal's super-journal record names; empty when it has none or
// is no plain file. SQLite reads the record from the journal's end (the lock-byte
// page's number, the name, its length, the sum of its bytes, the journal's magic) and,
// rolling the journal back, deletes the file named.
QByteArray SuperJournal(const QByteArray& journal)
{
    // A pipe in the journal's place would hold the tool.
    struct stat st {};
    const int fd = df::OpenPlainFile(journal, &st);
    if (fd < 0)
        return QByteArray();
    const auto readAt = [fd](qint64 at, qint64 length) {
        QByteArray bytes(length, '\0');
        const ssize_t n = ::pread(fd, bytes.data(), size_t(length), off_t(at));
        return n == length ? bytes : QByteArray();
    };
    QByteArray name;
    static const QByteArray magic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
    const QByteArray tail = st.st_size >= 16 ? readAt(st.st_size - 16, 16) : QByteArray();
    if (tail.size() == 16 && tail.right(8) == magic) {
        const quint32 length = quint32(quint8(tail[0])) << 24 | quint32(quint8(tail[1])) << 16 |
                               quint32(quint8(tail[2])) << 8 | quint32(quint8(tail[3]));
        if (length > 0 && length <= quint64(st.st_size - 16)) {
            name = readAt(st.st_size - 16 - length, length);
            // A record whose name cannot be read is refused all the same.
            if (name.isEmpty())
                name = "?";
        }
    }
    ::close(fd);
    return name;
}

// A folder in a side's place, which no unlink removes, or in the store's own place, which
// no rename replaces.
bool IsFolder(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The n-th free name (from 1) a store's journal is set aside under: one no program reads.
QByteArray SetAsideName(const QString& folder, const QByteArray& store, int n)
{
    return df::Fitting(folder, store, "-journal.set-aside" + (n > 1 ? '-' + QByteArray::number(n) : QByteArray()));
}
constexpr int kSetAsideNames = 100;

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
    // Told at every run: a power cut right after the set-aside left the operator untold.
    for (const QByteArray& store : df::Matching(m_data, {QStringLiteral("db")})) {
        for (int n = 1; n <= kSetAsideNames; ++n) {
            const QByteArray aside = SetAsideName(m_data, store, n);
            if (df::IsThere(df::Child(m_data, aside)))
                m_reasons << tr("A journal of %1 that names another file to delete with it was set aside unread "
                                "by an earlier restore, as %2")
                                 .arg(df::Shown(store), df::Shown(aside));
        }
    }
    for (const QByteArray& name : df::Matching(m_backup, df::DataFileExtensions())) {
        if (m_stopped)
            return;
        if (name.toLower().endsWith(".db")) {
            copyStore(name);
            continue;
        }
        if (!df::CopyOver(df::Child(m_backup, name), m_data, name, kSuffix))
            m_failures << df::Shown(name);
    }
}

// At every instant the disk holds the old store whole, with its own log, or the new one
// whole: a log beside the new file would be laid over it at its next open, and the old
// file without its log loses what only the log holds. So:
// 1. the backup's store, its own log or journal moved in and checked, becomes a synced
//    file under a hidden temporary name;
// 2. SQLite moves the old store's log into the old file and syncs it (a journal that
//    names another file, which rolling it back would delete, is set aside unread);
// 3. the emptied log, journal and log index go, and the folder is synced, so none of
//    them comes back beside the new file;
// 4. the temporary is synced, renamed over the old file in one step, the folder synced.
// A failure before 4 leaves the old store, its log in it; what would stop 3 or 4 for
// certain is found before 2. Only a failure past a journal's set-aside leaves the old
// store without that journal, and says so.
void CRecoveryCopy::copyStore(const QByteArray& name)
{
    const QByteArray temporary = df::Temporary(m_data, name, kSuffix);
    const QByteArray target = df::Child(m_data, name);
    RemoveWithSides(temporary);  // an earlier run's, stopped half-way
    QString setAside;  // what the operator is told of the old store's journal, once set aside
    auto fail = [&](const QString& reason) {
        RemoveWithSides(temporary);
        m_failures << df::Shown(name);
        if (!setAside.isEmpty())
            m_reasons << tr("%1. It was left without its journal: %2")
                             .arg(reason.isEmpty() ? tr("%1 was not restored").arg(df::Shown(name)) : reason, setAside);
        else if (!reason.isEmpty())
            m_reasons << reason;
    };
    if (!df::CopyTo(df::Child(m_backup, name), temporary))
        return fail(QString());
    if (cut())
        return;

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
        // Looked for in the private copy, which the backup's medium cannot change meanwhile.
        const QByteArray named = qstrcmp(side, "-journal") == 0 ? SuperJournal(temporary + side) : QByteArray();
        if (!named.isEmpty())
            return fail(tr("%1 was not restored: the backup's %2 names another file to delete with it (%3)")
                            .arg(df::Shown(name), df::Shown(name + side), df::Shown(named)));
        if (cut())
            return;
    }
    // The last connection's close removes the emptied log; what it leaves must go, or
    // the copy would not stand alone.
    if (ownLog && !(MoveLogIn(temporary) == Merge::Moved && RemoveSides(temporary)))
        return fail(tr("%1 was not restored: the backup's log could not be moved into it").arg(df::Shown(name)));
    if (cut())
        return;

    // Before anything of the old store changes: a store kept after its journal was set
    // aside, or after its own journal went, would be half-written.
    if (IsFolder(target))
        return fail(QString());
    for (const char* side : df::kDatabaseSides) {
        if (IsFolder(target + side))
            return fail(tr("%1 was not restored: %2 could not be removed").arg(df::Shown(name), df::Shown(name + side)));
    }
    // Opening the old store rolls its journal back: one that names another file would
    // delete that file. It is kept unread; the store is replaced all the same.
    const QByteArray named = SuperJournal(target + "-journal");
    if (!named.isEmpty()) {
        const QByteArray aside = setAsideJournal(name);
        if (aside.isEmpty())
            return fail(tr("%1 was not restored: its %2 names another file to delete with it (%3) and could "
                           "not be set aside")
                            .arg(df::Shown(name), df::Shown(name + "-journal"), df::Shown(named)));
        setAside = tr("%1 names another file to delete with it (%2); it was set aside unread as %3")
                       .arg(df::Shown(name + "-journal"), df::Shown(named), df::Shown(aside));
        if (cut())
            return;
    }
    // A store that is no whole database has nothing whole to keep in its log.
    if (HasLog(target) && MoveLogIn(target) == Merge::Failed)
        return fail(tr("%1 was not restored: its log could not be moved into it").arg(df::Shown(name)));
    if (cut())
        return;
    for (const char* side : df::kDatabaseSides) {
        if (!df::RemoveIfThere(target + side))
            return fail(tr("%1 was not restored: %2 could not be removed").arg(df::Shown(name), df::Shown(name + side)));
        if (cut())
            return;
    }
    if (!df::Sync(QFile::encodeName(m_data)))
        return fail(QString());
    if (cut())
        return;
    if (!df::Replace(temporary, target))
        return fail(QString());
    if (!setAside.isEmpty())
        m_reasons << setAside;
}

QByteArray CRecoveryCopy::setAsideJournal(const QByteArray& store)
{
    // Never an earlier one's name.
    for (int n = 1; n <= kSetAsideNames; ++n) {
        const QByteArray aside = SetAsideName(m_data, store, n);
        if (df::IsThere(df::Child(m_data, aside)))
            continue;
        return std::rename(df::Child(m_data, store + "-journal").constData(), df::Child(m_data, aside).constData()) == 0
                   ? aside
                   : QByteArray();
    }
    return QByteArray();
}

bool CRecoveryCopy::cut()
{
    m_stopped = m_stopped || (m_stopAfter > 0 && ++m_steps >= m_stopAfter);
    return m_stopped;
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
    if (QFileInfo(target).isDir() ? !IsBelow(target, m_data)
                                  : !QDir().mkdir(target) || !df::Sync(QFile::encodeName(m_data))) {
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
