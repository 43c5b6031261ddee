#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// One recording file: a row of the local-recording store, and the file-list element of
// playback and download tasks. The device library reads it by offset (channel at 7,
// times at 12 and 16, path at 20, size at 128), so the layout is fixed (408 bytes).
struct LocalRecordFileInfo
{
    int32_t DevID = 0;
    uint8_t Local = 0;       // 1 a file on this computer, 0 a file on a device
    uint8_t Type = 0;        // record type
    uint8_t Reserved6 = 0;
    uint8_t Channel = 0;
    int32_t Wnd = 0;         // recording window
    int32_t StartTime = 0;   // seconds since 1970
    int32_t EndTime = 0;
    char FilePath[108] = {}; // zero-terminated UTF-8 path, or a device file name
    int32_t FileSize = 0;    // kilobytes (RecordKilobytes)
    char Address[256] = {};  // recording device's address; not stored in a row
    int32_t Provider = 0;    // vendor code: selects the player
    uint8_t Reserved392[16] = {};
};

static_assert(sizeof(LocalRecordFileInfo) == 408, "LocalRecordFileInfo is 408 bytes");
static_assert(offsetof(LocalRecordFileInfo, Channel) == 7 && offsetof(LocalRecordFileInfo, Wnd) == 8 &&
                  offsetof(LocalRecordFileInfo, StartTime) == 12 && offsetof(LocalRecordFileInfo, EndTime) == 16 &&
                  offsetof(LocalRecordFileInfo, FilePath) == 20 && offsetof(LocalRecordFileInfo, FileSize) == 128 &&
                  offsetof(LocalRecordFileInfo, Address) == 132 && offsetof(LocalRecordFileInfo, Provider) == 388,
              "LocalRecordFileInfo layout");
static_assert(std::is_trivially_copyable_v<LocalRecordFileInfo>, "LocalRecordFileInfo is copied as bytes");

// A recording's size as every record carries it, whoever made the recording: whole
// kilobytes of 1024 bytes, rounded down. A maker that states bytes is turned into this
// once, where its records come in, and back where it is handed bytes again.
constexpr int32_t RecordKilobytes(int64_t bytes)
{
    return bytes <= 0 ? 0 : int32_t(std::min<int64_t>(bytes / 1024, INT32_MAX));
}

constexpr int64_t RecordBytes(int32_t kilobytes)
{
    return kilobytes <= 0 ? 0 : int64_t(kilobytes) * 1024;
}
