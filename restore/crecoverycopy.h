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
    // A store (.db) is restored whole or not at all, also across a power cut: a log or
    // journal the backup holds beside it is moved into the copy first (a journal that
    // names another file, which its rollback would delete, is refused), the replaced
    // store's log is moved into it and its log, journal and log index removed before the
    // copy takes its place; where any of it fails, the store stays as it was. A replaced
    // store's journal that names another file is not read but set aside beside it (a
    // store not replaced after all is then without it, and said so); one an earlier run
    // set aside beside a store of the data folder is told of again.
    void copyDataFiles();
    // The data folder's maps/ ends up holding the backup's map pictures only, of every
    // kind the map page takes.
    void replaceMapPictures();

    // Files the last call could not put into place.
    QStringList failures() const { return m_failures; }
    // As the operator is told: why a store among them was not restored, and which
    // journals were set aside, by this run or an earlier one.
    QStringList reasons() const { return m_reasons; }

    // For tests: a store's copy stops dead after its step-th step (from 1), as a power
    // cut would stop it, and nothing more is copied. Whether it stopped is told after.
    void stopAfterStep(int step) { m_stopAfter = step; }
    bool stopped() const { return m_stopped; }

private:
    void copyStore(const QByteArray& name);
    bool cut();
    // Renames the journal of the data folder's store to a free name beside it, one that
    // fits however long the store's name; that name, or empty.
    QByteArray setAsideJournal(const QByteArray& store);

    QString m_backup;
    QString m_data;
    QString m_dataRoot;
    QStringList m_failures;
    QStringList m_reasons;
    int m_stopAfter = 0;
    int m_steps = 0;
    bool m_stopped = false;
};
