#pragma once

#include <QByteArray>

#include <cstdint>

// A simulated device's disks: the disk record it starts with and the disk operations
// that change it.
namespace SimStorage {

// STORAGEDEVICEINFO_CONFIG of two disks whose partitions are of every kind.
QByteArray DiskArray();

// Runs the operation block of a saved disk record on the stored record: 0, or a
// device error code when the block names no disk or partition of it.
int32_t Operate(QByteArray& stored, const QByteArray& request);

}  // namespace SimStorage
