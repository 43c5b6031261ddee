#pragma once

#include <QString>
#include <QStringList>

// Puts a backup's data files and map pictures into a data folder. Every file is copied
// under a hidden temporary name first and renamed into place only when complete, so a
// failed copy never costs the file it was to replace.
class CRecoveryCopy
{
public:
    CRecoveryCopy(const QString& backupFolder, const QString& dataFolder);

    // Both folders named and distinct; otherwise nothing may be copied or removed.
    bool isUsable() const;

    // The .xml, .ini and .db files of the backup's top level replace those of the same name.
    void copyDataFiles();
    // The data folder's maps/ ends up holding the backup's .bmp, .png and .jpg pictures only.
    void replaceMapPictures();

    // Files the last call could not put into place.
    QStringList failures() const { return m_failures; }

    static QStringList visibleFiles(const QString& folder, const QStringList& patterns);

private:
    bool copyInto(const QString& source, const QString& targetFolder, QString* temporary);

    QString m_backup;
    QString m_data;
    QStringList m_failures;
};
