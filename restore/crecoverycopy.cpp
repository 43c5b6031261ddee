#include "crecoverycopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

bool SameFolder(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

QString TemporaryName(const QString& targetFolder, const QString& name)
{
    return QDir(targetFolder).filePath(QStringLiteral(".") + name + QStringLiteral(".restoring"));
}

// rename(2) replaces the old file in one step; QFile::rename refuses an existing target.
bool ReplaceWith(const QString& temporary, const QString& target)
{
    return std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
}

}  // namespace

CRecoveryCopy::CRecoveryCopy(const QString& backupFolder, const QString& dataFolder)
    : m_backup(backupFolder)
    , m_data(dataFolder)
{
}

bool CRecoveryCopy::isUsable() const
{
    if (m_backup.trimmed().isEmpty() || m_data.trimmed().isEmpty())
        return false;
    return QDir::cleanPath(m_backup) != QDir::cleanPath(m_data) && !SameFolder(m_backup, m_data);
}

QStringList CRecoveryCopy::visibleFiles(const QString& folder, const QStringList& patterns)
{
    QDir dir(folder);
    dir.setNameFilters(patterns);
    dir.setFilter(QDir::Files | QDir::NoSymLinks);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    return dir.entryList();
}

bool CRecoveryCopy::copyInto(const QString& source, const QString& targetFolder, QString* temporary)
{
    *temporary = TemporaryName(targetFolder, QFileInfo(source).fileName());
    QFile::remove(*temporary);
    if (QFile::copy(source, *temporary))
        return true;
    QFile::remove(*temporary);
    return false;
}

void CRecoveryCopy::copyDataFiles()
{
    m_failures.clear();
    if (!isUsable())
        return;
    const QStringList names = visibleFiles(m_backup, {QStringLiteral("*.xml"), QStringLiteral("*.ini"), QStringLiteral("*.db")});
    const QDir data(m_data);
    for (const QString& name : names) {
        QString temporary;
        if (!copyInto(QDir(m_backup).filePath(name), m_data, &temporary) || !ReplaceWith(temporary, data.filePath(name))) {
            QFile::remove(temporary);
            m_failures << name;
        }
    }
}

void CRecoveryCopy::replaceMapPictures()
{
    m_failures.clear();
    if (!isUsable())
        return;
    const QString source = QDir(m_backup).filePath(QStringLiteral("maps"));
    const QString target = QDir(m_data).filePath(QStringLiteral("maps"));
    if (SameFolder(source, target))
        return;
    if (!QFileInfo(target).isDir() && !QDir().mkdir(target))
        return;

    // The new pictures sit beside the old ones before any old one goes.
    QStringList copied;
    const QStringList names = visibleFiles(source, {QStringLiteral("*.bmp"), QStringLiteral("*.png"), QStringLiteral("*.jpg")});
    for (const QString& name : names) {
        QString temporary;
        if (copyInto(QDir(source).filePath(name), target, &temporary))
            copied << name;
        else
            m_failures << name;
    }
    const QDir maps(target);
    for (const QString& old : maps.entryList(QDir::Files | QDir::System)) {
        // A failed replacement keeps the old picture; a copied one replaces it in one step.
        if (m_failures.contains(old) || copied.contains(old))
            continue;
        QFile::remove(maps.filePath(old));
    }
    for (const QString& name : copied) {
        if (!ReplaceWith(TemporaryName(target, name), maps.filePath(name))) {
            QFile::remove(TemporaryName(target, name));
            m_failures << name;
        }
    }
}
