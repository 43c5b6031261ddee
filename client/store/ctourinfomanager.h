#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <cstdint>

#include "crecordtable.h"
#include "csqlitestore.h"
#include "tourprojectinfo.h"

// The account's preview tour: tour.db in the account's data folder and one record
// per tour project in memory, in ascending tour index. Callers walk it with first and
// next; the tour thread walks it by index so that it never moves their cursor. Records handed out by pointer stay owned
// by the store; the Copy forms copy them under the table's lock.
class CTourInfoManager : public QObject
{
    Q_OBJECT

public:
    // The one store, opened on the data folder of the moment on first use; it lives
    // until the process ends. Not to be called first from CClientContext's
    // constructor: it asks the context for the folder.
    static CTourInfoManager* GetInstance();

    // Opens tour.db in the data folder of the account now logged in (or the
    // application folder) and empties the table; the caller loads it. False when
    // the file cannot be opened (the user callback has been told).
    bool Reopen(const QString& folder);

    // Rebuilds the table from the file; false, and the table kept, when it cannot
    // be read.
    bool LoadAllTourProjects();

    // Stores a new tour project (its row and 64 window rows, all or nothing) and
    // writes the new index into project->TourIndex. 1, or 0 (also for a null record
    // or a name that is not UTF-8).
    int32_t AppendTourProject(TourProjectInfo* project);

    // Replaces the rows of that index in one transaction, then the held record.
    // 1; 0 when a statement failed (nothing changed) or no record of that index is
    // held (the rows are changed all the same).
    int32_t EditTourProject(int32_t index, const TourProjectInfo* project);

    // 1, or 0 when a delete failed.
    int32_t RemoveTourProject(int32_t index);

    TourProjectInfo* GetTourProject(int32_t index);
    TourProjectInfo* GetFirstTourProject();
    TourProjectInfo* GetNextTourProject();
    bool GetTourProject(int32_t index, TourProjectInfo* out);
    bool GetFirstTourProject(TourProjectInfo* out);
    bool GetNextTourProject(TourProjectInfo* out);
    // Copies the project with the smallest index above index; false when there is
    // none. Leaves the first/next cursor alone, so the tour thread can walk the
    // projects while callers walk them too.
    bool GetTourProjectAfter(int32_t index, TourProjectInfo* out);

    // The number of tour projects held; takes no lock.
    int GetTourProjectsCount() const { return m_projects.Count(); }

    QString FilePath() const { return m_db.FilePath(); }

private:
    CTourInfoManager();
    ~CTourInfoManager() override = default;

    CRecordTable<TourProjectInfo> m_projects;
    // Serialises the writes and loads, each a statement and its table change.
    QMutex m_writeLock;
    CSqliteStore m_db{QStringLiteral("tour")};
};
