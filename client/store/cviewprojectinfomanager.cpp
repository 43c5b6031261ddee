/*
 * Saves each live-view layout as one Projects row and its ProjectVideo rows, and mirrors it in a
 * record keyed by ProjectID. A store is opened first, which empties the table, and then loaded.
 * Creating and removing run as one transaction under m_writeLock and touch the records only after
 * it succeeded, so file and memory move together. Lookups work on the records alone.
 */
#include "cviewprojectinfomanager.h"

#include <QSqlQuery>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "appfolder.h"
#include "ceventsink.h"
#include "cwritelogthread.h"
#include "projectwindowrows.h"

namespace {

namespace rows = projectwindowrows;

// The two tables are tied by ProjectID without a foreign key, so a removal has to delete from
// both. The ID column is the row's own number and not the project's id. The load reads Projects by
// position, so the column order matters.
const QStringList kSchema = {
    QStringLiteral("CREATE TABLE Projects (ID INTEGER PRIMARY KEY AUTOINCREMENT,ProjectID INTEGER,"
                   "Name VARCHAR(64) NOT NULL,WindowMode INTEGER NOT NULL,isValid INTEGER NOT NULL)"),
    QStringLiteral("CREATE TABLE ProjectVideo (ID INTEGER PRIMARY KEY AUTOINCREMENT,ProjectID INTEGER NOT NULL,"
                   "WndNo INTEGER NOT NULL,DeviceID INTEGER NOT NULL,Channel INTEGER NOT NULL,"
                   "Stream INTEGER NOT NULL,isValid INTEGER)"),
};
const QString kInsertWindow = QStringLiteral(
    "INSERT INTO ProjectVideo (ProjectID,WndNo,DeviceID,Channel,Stream,isValid) VALUES (?,?,?,?,?,?)");
const QString kSelectWindows = QStringLiteral("SELECT * FROM ProjectVideo WHERE ProjectID=?");

}  // namespace

CViewProjectInfoManager* CViewProjectInfoManager::GetInstance()
{
    static CViewProjectInfoManager* const instance = new CViewProjectInfoManager;
    return instance;
}

CViewProjectInfoManager::CViewProjectInfoManager()
{
    Reopen(torvik::ApplicationFolder());
}

bool CViewProjectInfoManager::Reopen(const QString& folder)
{
    return rows::ReopenStore(m_db, m_projects, m_writeLock, kSchema, folder);
}

bool CViewProjectInfoManager::LoadAllViewProjects()
{
    QMutexLocker write(&m_writeLock);
    // Built aside and installed only when complete; each early return leaves the held projects as
    // they were.
    CRecordTable<Kalvo_ProjectInfo>::Map fresh;
    const bool ok = m_db.Run(QStringLiteral("SELECT * FROM Projects"), {}, [&](const QSqlQuery& q) {
        auto record = std::make_unique<Kalvo_ProjectInfo>();
        std::memset(record.get(), 0, sizeof(Kalvo_ProjectInfo));
        record->ProjectID = q.value(1).toInt();
        rows::LoadName(record->Name, q.value(2));
        record->WindowMode = q.value(3).toInt();
        // Keyed by ProjectID: if two rows carry the same one, the row read later replaces the
        // earlier.
        fresh[record->ProjectID] = std::move(record);
    });
    if (!ok)
        return false;
    // A project whose windows cannot be read is not installed half-read.
    for (auto& [id, record] : fresh) {
        // Runs after the select on Projects has finished, with one query for each project.
        if (!rows::Load(m_db, kSelectWindows, id, record->Windows))
            return false;
    }
    m_projects.Replace(std::move(fresh));
    return true;
}

int32_t CViewProjectInfoManager::CreateViewProject(Kalvo_ProjectInfo* project)
{
    QByteArray name;
    // The name is checked before the lock is taken. The bytes it yields go into both the row and
    // the record, so the two agree.
    if (!project || !rows::StoredName(project->Name, &name))
        return -1;

    QMutexLocker write(&m_writeLock);
    int32_t newId = -1;
    // One transaction: a failure leaves neither the project row nor window rows.
    const bool ok = m_db.Transaction([&] {
        qint64 stored = 0;
        // On an empty table MAX still returns one row, holding NULL, which reads as 0.
        if (!m_db.Run(QStringLiteral("SELECT MAX(ProjectID) FROM Projects"), {},
                      [&](const QSqlQuery& q) { stored = q.value(0).toLongLong(); }))
            return false;
        // Takes the larger of the file's and the table's highest id: with 7 in the file and 9 in
        // memory the new id is 10. The sum is made in 64 bits, so 2147483647 + 1 does not overflow
        // and is refused below.
        const qint64 next = std::max<qint64>(stored, m_projects.MaxId()) + 1;
        if (next > std::numeric_limits<int32_t>::max())
            return false;
        newId = int32_t(next);
        // The caller's record gets the id before the inserts run, so success is told by the return
        // value and not by this field.
        project->ProjectID = newId;
        return rows::Insert(m_db, kInsertWindow, newId, project->Windows) &&
               m_db.Run(QStringLiteral("INSERT INTO Projects (ProjectID,Name,WindowMode,isValid) VALUES (?,?,?,1)"),
                        {newId, QString::fromUtf8(name), project->WindowMode});
    });
    if (!ok)
        return -1;

    // The store keeps its own copy, so what the caller later does to its record does not reach the
    // table.
    auto copy = std::make_unique<Kalvo_ProjectInfo>(*project);
    fixedtext::PutWhole(copy->Name, rows::kNameWidth, name);
    copy->Reserved68 = 0;
    rows::Normalise(copy->Windows);
    m_projects.Put(newId, std::move(copy));
    return newId;
}

Kalvo_ProjectInfo* CViewProjectInfoManager::FindViewProjectByName(const char* name)
{
    if (!name)
        return nullptr;
    // The schema does not make names unique; when several projects share one, a single match is
    // returned.
    return m_projects.FindIf([name](const Kalvo_ProjectInfo& p) {
        return fixedtext::Equals(p.Name, rows::kNameWidth, name);
    });
}

Kalvo_ProjectInfo* CViewProjectInfoManager::GetViewProject(int32_t id)
{
    return m_projects.Get(id);
}

Kalvo_ProjectInfo* CViewProjectInfoManager::GetFirstViewProject()
{
    return m_projects.First();
}

Kalvo_ProjectInfo* CViewProjectInfoManager::GetNextViewProject()
{
    return m_projects.Next();
}

bool CViewProjectInfoManager::GetViewProject(int32_t id, Kalvo_ProjectInfo* out)
{
    // The lookup and the copy share one lock, so the project cannot be removed between them.
    QMutexLocker lock(&m_projects.Mutex());
    return m_projects.CopyOut(m_projects.Get(id), out);
}

bool CViewProjectInfoManager::GetFirstViewProject(Kalvo_ProjectInfo* out)
{
    QMutexLocker lock(&m_projects.Mutex());
    return m_projects.CopyOut(m_projects.First(), out);
}

bool CViewProjectInfoManager::GetNextViewProject(Kalvo_ProjectInfo* out)
{
    // The cursor is shared with the pointer form; a walk starts with GetFirstViewProject.
    QMutexLocker lock(&m_projects.Mutex());
    return m_projects.CopyOut(m_projects.Next(), out);
}

int32_t CViewProjectInfoManager::RemoveViewProject(int32_t id)
{
    // Declared outside the locked block so that the record outlives the lock and is still there
    // for the callback; it is freed on return.
    std::unique_ptr<Kalvo_ProjectInfo> gone;
    {
        QMutexLocker write(&m_writeLock);
        const bool ok = m_db.Transaction([&] {
            // Deleting an id without rows succeeds too, so an unknown id gives 1 and, with no
            // record held, no callback.
            return m_db.Run(QStringLiteral("DELETE FROM Projects WHERE ProjectID=?"), {id}) &&
                   m_db.Run(QStringLiteral("DELETE FROM ProjectVideo WHERE ProjectID=?"), {id});
        });
        if (!ok)
            return 0;
        gone = m_projects.Take(id);
    }
    // The record is out of the table and no lock is held while the caller's code runs.
    if (gone)
        CEventSink::Fire(cb::kViewProjectRemoved, -1, -1, -1, reinterpret_cast<intptr_t>(gone.get()));
    return 1;
}
