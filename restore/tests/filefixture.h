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
