/*
 * Keeps tour projects, with the window rows belonging to them, both in SQLite and in an in-memory
 * table. Changes go to the database first, in one transaction under m_writeLock, and reach
 * m_projects only after it succeeded, so a failed write leaves memory as it was. The getters read
 * memory alone and run no SQL. The forms that fill a caller's struct hold the table's mutex during
 * the copy, while the pointer forms hand out the table's own record.
 */
#include "ctourinfomanager.h"

#include <QSqlQuery>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "appfolder.h"
#include "cwritelogthread.h"
#include "projectwindowrows.h"

namespace {

namespace rows = projectwindowrows;

// LoadAllTourProjects reads Projects by position (1 TourIndex, 2 Name, 3 StayTime, 4 WindowMode),
// so the column order must stay. TourIndex has no unique constraint; AppendTourProject keeps it
// distinct by numbering.
const QStringList kSchema = {
    QStringLiteral("CREATE TABLE Projects (ID INTEGER PRIMARY KEY AUTOINCREMENT,TourIndex INTEGER NOT NULL,"
                   "Name VARCHAR(64) NOT NULL,StayTime INTEGER NOT NULL,WindowMode INTEGER NOT NULL,"
                   "isValid INTEGER NOT NULL)"),
    QStringLiteral("CREATE TABLE ProjectVideo (ID INTEGER PRIMARY KEY AUTOINCREMENT,ProjectIndex INTEGER NOT NULL,"
                   "WndNo INTEGER NOT NULL,DeviceID INTEGER NOT NULL,Channel INTEGER NOT NULL,"
                   "Stream INTEGER NOT NULL,isValid INTEGER)"),
};
const QString kInsertWindow = QStringLiteral(
    "INSERT INTO ProjectVideo (ProjectIndex,WndNo,DeviceID,Channel,Stream,isValid) VALUES (?,?,?,?,?,?)");
const QString kSelectWindows = QStringLiteral("SELECT * FROM ProjectVideo WHERE ProjectIndex=?");

// The record as the file keeps it.
std::unique_ptr<TourProjectInfo> StoredCopy(const TourProjectInfo& from, int32_t index, const QByteArray& name)
{
    auto copy = std::make_unique<TourProjectInfo>(from);
    copy->TourIndex = index;
    fixedtext::PutWhole(copy->Name, rows::kNameWidth, name);
    rows::Normalise(copy->Windows);
    return copy;
}

}  // namespace

CTourInfoManager* CTourInfoManager::GetInstance()
{
    static CTourInfoManager* const instance = new CTourInfoManager;
    return instance;
}

CTourInfoManager::CTourInfoManager()
{
    Reopen(torvik::ApplicationFolder());
}

bool CTourInfoManager::Reopen(const QString& folder)
{
    return rows::ReopenStore(m_db, m_projects, m_writeLock, kSchema, folder);
}

// Builds a complete new map and swaps it in at the end, so a failure in any select keeps the old
// table. The write lock is held throughout, so no append or edit falls between the reading and the
// swap.
bool CTourInfoManager::LoadAllTourProjects()
{
    QMutexLocker write(&m_writeLock);
    CRecordTable<TourProjectInfo>::Map fresh;
    const bool ok = m_db.Run(QStringLiteral("SELECT * FROM Projects"), {}, [&](const QSqlQuery& q) {
        auto record = std::make_unique<TourProjectInfo>();
        // Starts from zero, so fields that no column fills have a defined value.
        std::memset(record.get(), 0, sizeof(TourProjectInfo));
        record->TourIndex = q.value(1).toInt();
        rows::LoadName(record->Name, q.value(2));
        record->StayTime = q.value(3).toInt();
        record->WindowMode = q.value(4).toInt();
        fresh[record->TourIndex] = std::move(record);
    });
    if (!ok)
        return false;
    // Windows are read in a second step, after the select over Projects has finished, rather than
    // by nested queries inside its row callback.
    for (auto& [index, record] : fresh) {
        if (!rows::Load(m_db, kSelectWindows, index, record->Windows))
            return false;
    }
    m_projects.Replace(std::move(fresh));
    return true;
}

// Returns 1 or 0, not the new index: that reaches the caller in project->TourIndex, which is
// meaningful only when 1 is returned, since it is set before the inserts.
int32_t CTourInfoManager::AppendTourProject(TourProjectInfo* project)
{
    QByteArray name;
    if (!project || !rows::StoredName(project->Name, &name))
        return 0;

    QMutexLocker write(&m_writeLock);
    int32_t newIndex = 0;
    // One transaction: a failure leaves neither the project row nor window rows.
    const bool ok = m_db.Transaction([&] {
        qint64 stored = 0;
        if (!m_db.Run(QStringLiteral("SELECT MAX(TourIndex) FROM Projects"), {},
                      [&](const QSqlQuery& q) { stored = q.value(0).toLongLong(); }))
            return false;
        // Takes the larger of the file's and the table's highest index: 4 stored and 7 in memory
        // give 8. On an empty Projects table MAX is NULL and reads as 0. The sum is done in 64
        // bits so that passing the int32 limit is noticed and refused instead of wrapping.
        const qint64 next = std::max<qint64>(stored, m_projects.MaxId()) + 1;
        if (next > std::numeric_limits<int32_t>::max())
            return false;
        newIndex = int32_t(next);
        project->TourIndex = newIndex;
        return rows::Insert(m_db, kInsertWindow, newIndex, project->Windows) &&
               m_db.Run(QStringLiteral("INSERT INTO Projects (TourIndex,Name,StayTime,WindowMode,isValid) "
                                       "VALUES (?,?,?,?,1)"),
                        {newIndex, QString::fromUtf8(name), project->StayTime, project->WindowMode});
    });
    if (!ok)
        return 0;
    m_projects.Put(newIndex, StoredCopy(*project, newIndex, name));
    return 1;
}

// An unknown index is noticed only at the end: the UPDATEs match no row and still succeed, then
// the table lookup finds nothing and 0 is returned.
int32_t CTourInfoManager::EditTourProject(int32_t index, const TourProjectInfo* project)
{
    QByteArray name;
    if (!project || !rows::StoredName(project->Name, &name))
        return 0;

    QMutexLocker write(&m_writeLock);
    // Window rows and project row together, so a failure changes nothing.
    const bool ok = m_db.Transaction([&] {
        for (int i = 0; i < rows::kWindows; ++i) {
            const Kalvo_ProjectWindow& w = project->Windows[i];
            if (!m_db.Run(QStringLiteral("UPDATE ProjectVideo SET DeviceID=?,Channel=?,Stream=?,isValid=? "
                                         "WHERE ProjectIndex=? AND WndNo=?"),
                          {w.DeviceID, w.Channel, w.Stream, w.Valid ? 1 : 0, index, i}))
                return false;
        }
        return m_db.Run(QStringLiteral("UPDATE Projects SET Name=?,StayTime=?,WindowMode=?,isValid=1 WHERE TourIndex=?"),
                        {QString::fromUtf8(name), project->StayTime, project->WindowMode, index});
    });
    if (!ok)
        return 0;

    // The record is overwritten in place under the table's mutex, so the copying getters cannot
    // see it half written, and a pointer handed out earlier shows the new values.
    QMutexLocker lock(&m_projects.Mutex());
    TourProjectInfo* held = m_projects.Get(index);
    if (!held)
        return 0;
    *held = *StoredCopy(*project, index, name);
    return 1;
}

int32_t CTourInfoManager::RemoveTourProject(int32_t index)
{
    // Declared before the lock so that it is destroyed after the lock is released. The record is
    // freed then, so a pointer obtained earlier from a getter must not be used after a removal.
    std::unique_ptr<TourProjectInfo> gone;
    QMutexLocker write(&m_writeLock);
    // Both deletes share a transaction, so no window rows stay behind without their project. An
    // index without rows also succeeds and returns 1.
    const bool ok = m_db.Transaction([&] {
        return m_db.Run(QStringLiteral("DELETE FROM Projects WHERE TourIndex=?"), {index}) &&
               m_db.Run(QStringLiteral("DELETE FROM ProjectVideo WHERE ProjectIndex=?"), {index});
    });
    if (!ok)
        return 0;
    gone = m_projects.Take(index);
    return 1;
}

TourProjectInfo* CTourInfoManager::GetTourProject(int32_t index)
{
    return m_projects.Get(index);
}

TourProjectInfo* CTourInfoManager::GetFirstTourProject()
{
    return m_projects.First();
}

// The position of the walk is kept by m_projects, not by the caller; GetTourProjectAfter takes it
// as an argument instead.
TourProjectInfo* CTourInfoManager::GetNextTourProject()
{
    return m_projects.Next();
}

// The mutex covers both lookup and copy, so an edit cannot change the record between them.
bool CTourInfoManager::GetTourProject(int32_t index, TourProjectInfo* out)
{
    QMutexLocker lock(&m_projects.Mutex());
    return m_projects.CopyOut(m_projects.Get(index), out);
}

bool CTourInfoManager::GetFirstTourProject(TourProjectInfo* out)
{
    QMutexLocker lock(&m_projects.Mutex());
    return m_projects.CopyOut(m_projects.First(), out);
}

bool CTourInfoManager::GetNextTourProject(TourProjectInfo* out)
{
    QMutexLocker lock(&m_projects.Mutex());
    return m_projects.CopyOut(m_projects.Next(), out);
}

// The given index need not exist any more: with 2, 5 and 9 stored, 2 gives 5, and if 5 is then
// removed, passing 5 still gives 9. A walk can therefore go on while projects are deleted.
bool CTourInfoManager::GetTourProjectAfter(int32_t index, TourProjectInfo* out)
{
    QMutexLocker lock(&m_projects.Mutex());
    // The table is in ascending index: the first match is the next one.
    return m_projects.CopyOut(m_projects.FindIf([index](const TourProjectInfo& p) { return p.TourIndex > index; }),
                              out);
}
