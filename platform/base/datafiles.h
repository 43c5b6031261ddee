#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct stat;

// The data files and map pictures the backup page and the restore tool carry between
// folders. Names stay the bytes the file system holds: a name that is not UTF-8, or
// one that begins with ':' (a resource path to Qt), still names the file.
namespace torvik::datafiles {

// The data files of an account's folder, as extensions: its settings, XML files and
// stores, carried by a backup and a restore.
const QStringList& DataFileExtensions();

// The picture kinds the map page takes for a map, as extensions: a backup and a restore
// carry each of them.
const QStringList& MapPictureExtensions();

// The visible regular files (no symbolic links) directly in folder whose name ends in
// "." and one of extensions, letter case ignored; sorted by name, letter case ignored.
QList<QByteArray> Matching(const QString& folder, const QStringList& extensions);

// Every visible entry directly in folder that is not a folder, whatever its type.
QList<QByteArray> NonFolders(const QString& folder);

// folder + "/" + name, as bytes for the file system.
QByteArray Child(const QString& folder, const QByteArray& name);

// The hidden name a copy of name takes in its target folder until it is complete;
// it fits wherever name fits.
QByteArray Temporary(const QString& folder, const QByteArray& name, const char* suffix);

// name + suffix where that fits the folder's limit for a file's name; otherwise, as
// Temporary names its copies, a digest of name + suffix, which always fits.
QByteArray Fitting(const QString& folder, const QByteArray& name, const QByteArray& suffix);

// A descriptor to read the plain file at path, opened without following a link and
// without blocking (a named pipe opened for reading waits for a writer that never
// comes); -1 when path is anything else. st, when given, receives the file's status.
int OpenPlainFile(const QByteArray& path, struct stat* st = nullptr);

// Copies source into a new file at temporary (an older one there is removed first),
// creating it exclusively and following no link, and syncs it; false leaves no
// temporary behind.
bool CopyTo(const QByteArray& source, const QByteArray& temporary);

// Syncs temporary and puts it in place of target in one step, then syncs the folder,
// so a power cut leaves the old target or the whole new one. False before the rename
// removes the temporary; false after it (the folder could not be synced) leaves the
// new file in place.
bool Replace(const QByteArray& temporary, const QByteArray& target);

// Whether what was written to the file at path, or the names made and removed in the
// folder at path, are on the disk.
bool Sync(const QByteArray& path);

// The folder part of path ("." for a bare name).
QByteArray FolderOf(const QByteArray& path);

// For tests: called with each path that a sync has just put on the disk.
void SetSyncWatch(void (*watch)(const QByteArray& path));

// CopyTo then Replace, through the folder's temporary name for target.
bool CopyOver(const QByteArray& source, const QString& targetFolder, const QByteArray& name, const char* suffix);

bool Remove(const QByteArray& path);

// What SQLite keeps beside a database file, in the order they are removed: the log's
// index first, the log last (the index is rebuilt from the log, so a file that keeps
// its log is whole without it).
inline constexpr const char* kDatabaseSides[] = {"-shm", "-journal", "-wal"};

// Whether nothing is left at path: removed now, or there was nothing to remove.
bool RemoveIfThere(const QByteArray& path);

// Whether anything (a link included) is at path.
bool IsThere(const QByteArray& path);

// The name as the operator reads it.
QString Shown(const QByteArray& name);

}  // namespace torvik::datafiles
