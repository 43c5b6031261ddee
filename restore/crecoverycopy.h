#pragma once

#include <QString>
#include <QStringList>

// Puts a backup's data files and map pictures into a data folder. Every file is copied
// under a hidden temporary name first and renamed into place only when complete, so a
// failed copy never costs the file it was to replace.
class CRecoveryCopy
{
public:
    // dataRoot is the installation's data folder; only a folder below it is restored into.
    CRecoveryCopy(const QString& backupFolder, const QString& dataFolder, const QString& dataRoot);

    // Both folders named and distinct, the data folder below the data root; otherwise
    // nothing may be copied or removed.
    bool isUsable() const;

    // The .xml, .ini and .db files of the backup's top level replace those of the same name.
    void copyDataFiles();
    // The data folder's maps/ ends up holding the backup's map pictures only, of every
    // kind the map page takes.
    void replaceMapPictures();

    // Files the last call could not put into place.
    QStringList failures() const { return m_failures; }

private:
    QString m_backup;
    QString m_data;
    QString m_dataRoot;
    QStringList m_failures;
};
