#pragma once

#include <QByteArray>

#include <cstdint>

// Little-endian heads of the binary messages of the device protocol, shared by the
// device library and the simulator. Every Take* checks the length first.
namespace WireBinary {

void PutLe32(QByteArray& out, uint32_t value);
uint32_t GetLe32(const char* p);

// ConfigGet and ConfigSet: command, channel and the size that the caller's record
// holds; a save's record follows the head.
struct SConfigHead {
    uint32_t command = 0;
    int32_t channel = 0;
    uint32_t size = 0;
};
constexpr int kConfigHeadSize = 12;
QByteArray PutConfigHead(const SConfigHead& head);
bool TakeConfigHead(const QByteArray& payload, SConfigHead& head);

// UpgradeStart: kind (0 a file that follows in UpgradeData, 1 through the cloud), the
// upgrade type of the call, the file's size and its name.
struct SUpgradeStart {
    int32_t kind = 0;
    int32_t type = 0;
    uint32_t total = 0;
    QByteArray name;
};
QByteArray PutUpgradeStart(const SUpgradeStart& start);
bool TakeUpgradeStart(const QByteArray& payload, SUpgradeStart& start);

// UpgradeReport: the device's upgrade state with its two sizes, as the progress
// callback passes them on.
struct SUpgradeReport {
    int32_t state = 0;
    int32_t total = 0;
    int32_t sent = 0;
};
constexpr int kUpgradeReportSize = 12;
QByteArray PutUpgradeReport(const SUpgradeReport& report);
bool TakeUpgradeReport(const QByteArray& payload, SUpgradeReport& report);

}  // namespace WireBinary
