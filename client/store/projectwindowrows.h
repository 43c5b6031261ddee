#pragma once

#include <QByteArray>
#include <QMutex>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <cstring>

#include "csqlitestore.h"
#include "cwritelogthread.h"
#include "fixedtext.h"
#include "kalvo_client.h"

// What the view-project and tour stores share: the name field of their records and
// the 64 window rows (table ProjectVideo) of each project.
namespace projectwindowrows {

// Empties a project store's table and opens its file in the account's folder;
// a file that cannot be opened is logged and reported to the caller.
template <typename Table>
bool ReopenStore(CSqliteStore& db, Table& table, QMutex& writeLock, const QStringList& schema, const QString& folder)
{
    QString error;
    {
        QMutexLocker write(&writeLock);
        table.Reset();
        if (db.Open(folder, schema))
            return true;
        error = db.LastOpenError();
        CWriteLogThread::GetInstance()->AppendLog(
            QStringLiteral("%1.db: cannot open %2: %3").arg(db.Stem(), db.FilePath(), error));
    }
    // Outside the lock: the user callback may call the store again.
    CSqliteStore::FireOpenFailure(error);
    return false;
}

constexpr int kWindows = 64;
constexpr std::size_t kNameWidth = 64;

// The name of a record as it is stored: a character cut short by a full field is
// dropped. False for a name that is not UTF-8 (it would not read back the same).
inline bool StoredName(const char* field, QByteArray* out)
{
    QByteArray name = fixedtext::Bytes(field, kNameWidth);
    if (std::size_t(name.size()) == kNameWidth)
        name = fixedtext::DropCutCharacter(name);
    if (!fixedtext::IsUtf8(name))
        return false;
    *out = name;
    return true;
}

// The name column as the record holds it: at most 64 bytes, no terminator at 64.
inline void LoadName(char* field, const QVariant& column)
{
    fixedtext::PutWhole(field, kNameWidth, fixedtext::CutAtCharacter(column.toString().toUtf8(), kNameWidth));
}

// Window entries as the file keeps them: valid 0 or 1, padding zero.
inline void Normalise(Kalvo_ProjectWindow* windows)
{
    for (int i = 0; i < kWindows; ++i) {
        windows[i].Valid = windows[i].Valid ? 1 : 0;
        std::memset(windows[i].Padding, 0, sizeof windows[i].Padding);
    }
}

// Inserts the 64 rows with insertSql (key, window, device, channel, stream, valid);
// the caller holds a transaction.
inline bool Insert(CSqliteStore& db, const QString& insertSql, int32_t key, const Kalvo_ProjectWindow* windows)
{
    for (int i = 0; i < kWindows; ++i) {
        const Kalvo_ProjectWindow& w = windows[i];
        if (!db.Run(insertSql, {key, i, w.DeviceID, w.Channel, w.Stream, w.Valid ? 1 : 0}))
            return false;
    }
    return true;
}

// Fills the entries from the rows that selectSql (key) gives; rows naming a window
// outside 0 to 63 are passed over.
inline bool Load(CSqliteStore& db, const QString& selectSql, int32_t key, Kalvo_ProjectWindow* windows)
{
    return db.Run(selectSql, {key}, [windows](const QSqlQuery& q) {
        bool ok = false;
        const qint64 wnd = q.value(2).toLongLong(&ok);
        if (!ok || wnd < 0 || wnd >= kWindows)
            return;
        Kalvo_ProjectWindow& w = windows[wnd];
        w.DeviceID = q.value(3).toInt();
        w.Channel = q.value(4).toInt();
        w.Stream = q.value(5).toInt();
        w.Valid = q.value(6).toLongLong() != 0 ? 1 : 0;
    });
}

}  // namespace projectwindowrows
