#pragma once

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>

#include <cstdint>

// What a simulated device hands out as its exported configuration and takes back as
// an import: its kept records, packed into the export record's data.
namespace SimConfigTransfer {

using Records = QHash<QPair<uint32_t, int32_t>, QByteArray>;

// The 65,604-byte export record: data length, the export name, the packed records.
QByteArray Export(const Records& records, const QString& exportName);
// Replaces the records with those of an import record; false, with nothing changed,
// when its data is no export of a device.
bool Import(const QByteArray& record, Records& records);

}  // namespace SimConfigTransfer

// The account rules a device keeps to.
namespace SimUserTable {

constexpr int kUserLimit = 59;
constexpr int kGroupLimit = 49;

// Where the account record keeps its users: a count, then the entries, each with its
// group's name.
constexpr int kUserCount = 329808;
constexpr int kUsers = 329812;
constexpr int kUserSize = 6536;
constexpr int kUserGroup = 6404;

// Whether user entry i of the account record is the only one of the group "admin".
bool IsLastAdmin(const QByteArray& record, int index);

}  // namespace SimUserTable
