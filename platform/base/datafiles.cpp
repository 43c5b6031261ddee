#include "datafiles.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvik::datafiles {

namespace {

std::atomic<void (*)(const QByteArray&)> g_syncWatch{nullptr};

bool SyncOpen(int fd, const QByteArray& path)
{
    // A file system that offers no sync (a folder on some shares) has nothing more to give.
    if (::fsync(fd) != 0)
        return errno == EINVAL || errno == ENOTSUP;
    if (const auto watch = g_syncWatch.load())
        watch(path);
    return true;
}

bool EndsWithExtension(const QByteArray& name, const QStringList& extensions)
{
    for (const QString& extension : extensions) {
        const QByteArray tail = '.' + extension.toLatin1().toLower();
        if (name.size() > tail.size() && name.right(tail.size()).toLower() == tail)
            return true;
    }
    return false;
}

// Entries of folder, hidden ones left out, that keep(fd of the folder, name) accepts.
template <typename Keep>
QList<QByteArray> Entries(const QString& folder, Keep keep)
{
    QList<QByteArray> names;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith('.') && keep(fd, name))
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) {
        const int byText = Shown(a).compare(Shown(b), Qt::CaseInsensitive);
        return byText != 0 ? byText < 0 : a < b;
    });
    return names;
}

bool WriteAll(int fd, const char* data, ssize_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

bool CopyContent(int from, int to)
{
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!WriteAll(to, buffer, n))
            return false;
    }
}

// A short stand-in for name, of letters and digits only.
QByteArray Digest(const QByteArray& name)
{
    return QCryptographicHash::hash(name, QCryptographicHash::Sha1).toHex().left(24);
}

}  // namespace

const QStringList& DataFileExtensions()
{
    static const QStringList extensions = {QStringLiteral("xml"), QStringLiteral("ini"), QStringLiteral("db")};
    return extensions;
}

const QStringList& MapPictureExtensions()
{
    static const QStringList extensions = {QStringLiteral("png"), QStringLiteral("xpm"), QStringLiteral("jpg"),
                                           QStringLiteral("bmp")};
    return extensions;
}

QList<QByteArray> Matching(const QString& folder, const QStringList& extensions)
{
    return Entries(folder, [&](int fd, const QByteArray& name) {
        struct stat st {};
        return EndsWithExtension(name, extensions) && ::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(st.st_mode);
    });
}

QList<QByteArray> NonFolders(const QString& folder)
{
    return Entries(folder, [](int fd, const QByteArray& name) {
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        // A link to a folder counts as the folder it shows.
        if (S_ISLNK(st.st_mode) && ::fstatat(fd, name.constData(), &st, 0) != 0)
            return true;
        return !S_ISDIR(st.st_mode);
    });
}

QByteArray Child(const QString& folder, const QByteArray& name)
{
    return QFile::encodeName(folder) + '/' + name;
}

QByteArray Temporary(const QString& folder, const QByteArray& name, const char* suffix)
{
    // A digest, not the name: a name of the longest length leaves no room for more.
    return Child(folder, '.' + Digest(name) + suffix);
}

QByteArray Fitting(const QString& folder, const QByteArray& name, const QByteArray& suffix)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    const QByteArray whole = name + suffix;
    return whole.size() <= (limit > 0 ? limit : NAME_MAX) ? whole : Digest(name) + suffix;
}

int OpenPlainFile(const QByteArray& path, struct stat* st)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat own {};
    struct stat& status = st ? *st : own;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool CopyTo(const QByteArray& source, const QByteArray& temporary)
{
    struct stat st {};
    const int from = OpenPlainFile(source, &st);
    if (from < 0)
        return false;
    ::unlink(temporary.constData());
    // Always the owner's to write: a store restored from a read-only backup (a burnt disc,
    // a protected share) would refuse every later save of its settings.
    const int to = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          (st.st_mode & 0777) | S_IRUSR | S_IWUSR);
    if (to < 0) {
        ::close(from);
        return false;
    }
    const bool copied = CopyContent(from, to) && SyncOpen(to, temporary);
    ::close(from);
    if (::close(to) != 0 || !copied) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool Replace(const QByteArray& temporary, const QByteArray& target)
{
    // rename(2) replaces the old file in one step; QFile::rename refuses an existing target.
    // Unsynced, the rename could reach the disk before the content and leave an empty file.
    if (Sync(temporary) && std::rename(temporary.constData(), target.constData()) == 0)
        return Sync(FolderOf(target));
    ::unlink(temporary.constData());
    return false;
}

bool Sync(const QByteArray& path)
{
    // Read-only, so that a folder opens too.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool synced = SyncOpen(fd, path);
    ::close(fd);
    return synced;
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

void SetSyncWatch(void (*watch)(const QByteArray& path))
{
    g_syncWatch = watch;
}

bool CopyOver(const QByteArray& source, const QString& targetFolder, const QByteArray& name, const char* suffix)
{
    const QByteArray temporary = Temporary(targetFolder, name, suffix);
    return CopyTo(source, temporary) && Replace(temporary, Child(targetFolder, name));
}

bool Remove(const QByteArray& path)
{
    return ::unlink(path.constData()) == 0;
}

bool RemoveIfThere(const QByteArray& path)
{
    // A name too long for the file system names no file.
    return ::unlink(path.constData()) == 0 || errno == ENOENT || errno == ENAMETOOLONG;
}

bool IsThere(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0;
}

QString Shown(const QByteArray& name)
{
    return QFile::decodeName(name);
}

}  // namespace torvik::datafiles
