#include "crecoverycopy.h"

#include <QDir>
#include <QFileInfo>

#include "datafiles.h"

namespace df = torvik::datafiles;

namespace {

constexpr char kSuffix[] = ".restoring";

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
    if (!isUsable())
        return;
    for (const QByteArray& name : df::Matching(m_backup, df::DataFileExtensions())) {
        if (!df::CopyOver(df::Child(m_backup, name), m_data, name, kSuffix)) {
            m_failures << df::Shown(name);
            continue;
        }
        // A store's write-ahead log left by a killed client would be laid over the
        // restored file at its next open.
        if (name.toLower().endsWith(".db")) {
            for (const char* side : {"-wal", "-shm"})
                df::Remove(df::Child(m_data, name + side));
        }
    }
}

void CRecoveryCopy::replaceMapPictures()
{
    m_failures.clear();
    if (!isUsable())
        return;
    const QString source = m_backup + QStringLiteral("/maps");
    const QString target = m_data + QStringLiteral("/maps");
    if (SameFolder(source, target))
        return;
    if (!QFileInfo(target).isDir() && !QDir().mkdir(target))
        return;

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
