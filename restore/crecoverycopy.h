#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// Puts a backup's data files and map pictures into a data folder. Every file is copied
// under a hidden temporary name first and renamed into place only when complete, so a
// failed copy never costs the file it was to replace.
class CRecoveryCopy
{
    Q_DECLARE_TR_FUNCTIONS(CRecoveryCopy)

public:
    // dataRoot is the installation's data folder; only a folder below it is restored into.
    CRecoveryCopy(const QString& backupFolder, const QString& dataFolder, const QString& dataRoot);

    // Both folders named and distinct, the data folder below the data root; otherwise
    // nothing may be copied or removed.
    bool isUsable() const;

    // The .xml, .ini and .db files of the backup's top level replace those of the same name.
    // A store (.db) is restored whole or not at all: a log or journal the backup holds
    // beside it is moved into the copy first, and the replaced store's log, journal and
    // log index are removed before the copy takes its place; where either fails, the
    // store stays as it was.
    void copyDataFiles();
    // The data folder's maps/ ends up holding the backup's map pictures only, of every
    // kind the map page takes.
    void replaceMapPictures();

    // Files the last call could not put into place.
    QStringList failures() const { return m_failures; }
    // Why a store among them stayed as it was, as the operator is told.
    QStringList reasons() const { return m_reasons; }

private:
    void copyStore(const QByteArray& name);

    QString m_backup;
    QString m_data;
    QString m_dataRoot;
    QStringList m_failures;
    QStringList m_reasons;
};
