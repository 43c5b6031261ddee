/*
 * Times a loop of single-row SQLite inserts that share one connection and one compiled statement.
 * Opening the file, creating the table and preparing the statement come before the clock starts,
 * so the figure covers only binding, stepping and resetting. Every checked failure ends as -1, so
 * a caller must test for a negative result before using the time.
 */
#pragma once

// The reference of the device store's adds: the same rows inserted one transaction
// each, through a prepared statement, into a bare SQLite file kept as the store keeps
// its own (write-ahead log, synchronous=NORMAL).

#include <sqlite3.h>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace bench {

// Milliseconds for count inserts into <folder>/bare.db; -1 when SQLite refused one.
inline double BareInsertsMs(const QString& folder, int count)
{
    const QByteArray file = (folder + QStringLiteral("/bare.db")).toLocal8Bit();
    sqlite3* db = nullptr;
    // A failed open can still hand back a handle, which has to be closed too.
    if (sqlite3_open(file.constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    const char* schema =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE Devices (ID INTEGER PRIMARY KEY AUTOINCREMENT,GroupID INTEGER NOT NULL,Name VARCHAR(64) NOT "
        "NULL,Address VARCHAR(32),Port INTEGER NOT NULL,CloudID VARCHAR(64),MAC VARCHAR(32),UserName VARCHAR(64) NOT "
        "NULL,Password VARCHAR(64),AnalogChan INTEGER,DigitalChan INTEGER,AlarmChan INTEGER,DeviceType "
        "INTEGER,LoginType INTEGER NOT NULL,Vendor INTEGER,AlarmInputChan INTEGER)";
    sqlite3_stmt* insert = nullptr;
    // The table is created without IF NOT EXISTS, so a bare.db left by an earlier run ends in -1:
    // each run needs a fresh folder.
    if (sqlite3_exec(db, schema, nullptr, nullptr, nullptr) != SQLITE_OK
        || sqlite3_prepare_v2(db,
                              "INSERT INTO Devices (GroupID,Name,Address,Port,CloudID,MAC,UserName,Password,"
                              "AnalogChan,DigitalChan,AlarmChan,DeviceType,LoginType,Vendor,AlarmInputChan) "
                              "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                              -1, &insert, nullptr)
            != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    QElapsedTimer clock;
    clock.start();
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        char name[32], address[32], mac[32], cipher[80];
        std::snprintf(name, sizeof name, "d%d", i);
        std::snprintf(address, sizeof address, "127.0.%d.%d", 5 + i / 250, 1 + i % 250);
        std::snprintf(mac, sizeof mac, "00:12:34:56:%02x:%02x", i / 256, i % 256);
        std::snprintf(cipher, sizeof cipher, "%064d", i);
        sqlite3_bind_int(insert, 1, 0);
        sqlite3_bind_text(insert, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, address, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, 9000);
        sqlite3_bind_text(insert, 5, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 6, mac, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 7, "admin", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 8, cipher, -1, SQLITE_TRANSIENT);
        for (int column = 9; column <= 15; ++column)
            sqlite3_bind_int(insert, column, 0);
        // No BEGIN is open, so each step also commits its row, and that cost is timed.
        ok = sqlite3_step(insert) == SQLITE_DONE;
        // Without the reset, the next round's binds would be refused.
        sqlite3_reset(insert);
    }
    // Read before the close, which may checkpoint the log into the database.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return ok ? ms : -1;
}

}  // namespace bench
