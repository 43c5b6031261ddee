#pragma once

// Small files for the backup and restore tests: written with their folders, read back whole.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

inline void Write(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

inline QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Names as raw bytes, for the names Qt's own path handling would change (not UTF-8, or
// beginning with ':').
#include <fcntl.h>
#include <unistd.h>

inline bool WriteAt(const QString& folder, const QByteArray& name, const QByteArray& content)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    QDir().mkpath(QFileInfo(QFile::decodeName(path)).absolutePath());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

inline QByteArray ReadAt(const QString& folder, const QByteArray& name)
{
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("<missing>");
    QByteArray content(4096, '\0');
    const ssize_t n = ::read(fd, content.data(), size_t(content.size()));
    ::close(fd);
    return content.left(n < 0 ? 0 : n);
}

// Names that a file system allows and a path built as text would lose or misplace.
inline QList<QByteArray> OddNames(const QByteArray& extension)
{
    return {":a." + extension,
            "-dash." + extension,
            "two  spaces ." + extension,
            "line\nbreak." + extension,
            "back\\slash." + extension,
            "*star?." + extension,
            "\xc3\xbc" "mlaut." + extension,
            "\xff\xfe not utf-8." + extension,
            QByteArray(254 - extension.size(), 'x') + '.' + extension};
}

#include <dirent.h>
#include <ftw.h>

// Every entry name directly in folder, hidden ones included, as the file system holds it.
inline QList<QByteArray> RawEntries(const QString& folder)
{
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* e = ::readdir(dir))
            if (QByteArray(e->d_name) != "." && QByteArray(e->d_name) != "..")
                names << QByteArray(e->d_name);
        ::closedir(dir);
    }
    return names;
}

// Removes a folder whose names Qt cannot spell back (QTemporaryDir leaves them).
inline bool RemoveTree(const QString& folder)
{
    return ::nftw(QFile::encodeName(folder).constData(),
                  [](const char* path, const struct stat*, int, FTW*) { return ::remove(path); }, 16,
                  FTW_DEPTH | FTW_PHYS) == 0;
}

struct RawRemover
{
    QString folder;
    ~RawRemover() { RemoveTree(folder); }
};
