#pragma once

#include <QMutex>
#include <QObject>
#include <QString>

#include <cstdint>

#include "crecordtable.h"
#include "csqlitestore.h"
#include "kalvo_client.h"

// The account's saved live-view layouts: view.db in the account's data folder and
// one record per project in memory, in ascending id. Records handed out by pointer
// stay owned by the store; the Copy forms copy them under the table's lock.
class CViewProjectInfoManager : public QObject
{
    Q_OBJECT

public:
    // The one store, opened on the data folder of the moment on first use; it lives
    // until the process ends. Not to be called first from CClientContext's
    // constructor: it asks the context for the folder.
    static CViewProjectInfoManager* GetInstance();

    // Opens view.db in the data folder of the account now logged in (or the
    // application folder) and empties the table; the caller loads it. False when
    // the file cannot be opened (the user callback has been told).
    bool Reopen(const QString& folder);

    // Rebuilds the table from the file; false, and the table kept, when it cannot
    // be read.
    bool LoadAllViewProjects();

    // Stores a new project (a project row and its 64 window rows, all or nothing)
    // and writes its id into project->ProjectID. The new id, or -1 (also for a null
    // record or a name that is not UTF-8). A name of 64 bytes has no terminator; a
    // character cut short at its end is dropped.
    int32_t CreateViewProject(Kalvo_ProjectInfo* project);

    Kalvo_ProjectInfo* FindViewProjectByName(const char* name);
    Kalvo_ProjectInfo* GetViewProject(int32_t id);
    Kalvo_ProjectInfo* GetFirstViewProject();
    Kalvo_ProjectInfo* GetNextViewProject();
    bool GetViewProject(int32_t id, Kalvo_ProjectInfo* out);
    bool GetFirstViewProject(Kalvo_ProjectInfo* out);
    bool GetNextViewProject(Kalvo_ProjectInfo* out);

    // Deletes the project's rows; 1 (also when no record of that id was held) or 0
    // when the delete failed. A held record is announced with the callback (3, 22)
    // before it is freed.
    int32_t RemoveViewProject(int32_t id);

    QString FilePath() const { return m_db.FilePath(); }

private:
    CViewProjectInfoManager();
    ~CViewProjectInfoManager() override = default;

    CRecordTable<Kalvo_ProjectInfo> m_projects;
    // Serialises the writes and loads, each a statement and its table change.
    QMutex m_writeLock;
    CSqliteStore m_db{QStringLiteral("view")};
};
