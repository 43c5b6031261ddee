#pragma once

#include <array>
#include <cstdint>

class CQuorrelInstance;

// Reading and saving a device's configuration records by configuration type through
// the device's configuration-library instance: which library calls a type makes, how
// its record is split, and how the library's result becomes the reported one.
namespace configrecords {

using BitRateList = std::array<int32_t, 32>;

struct GetRequest
{
    int32_t deviceId = 0;
    int32_t channel = 0;
    int32_t type = 0;
    void* buffer = nullptr;      // the caller's
    int32_t size = 0;            // the caller's size
    int32_t extra = -1;
    int32_t stream = 0;          // types 50 and 51: the request's stream or value
    const void* input = nullptr; // type 50: the caller's option list; 51: the video format
};

struct GetOutcome
{
    int32_t result = 0;
    int lists = 0;               // bit-rate lists built: 2 for type 39, 1 for 50 and 51
    BitRateList list[2]{};
};

// instance null: nothing is read or written and the result is 0 (no notification).
GetOutcome GetByType(CQuorrelInstance* instance, const GetRequest& request);

// instance null: -25.
int32_t SaveByType(CQuorrelInstance* instance, int32_t deviceId, int32_t channel, int32_t type, const void* buffer,
                   int32_t size);

// Whether a get of the type writes the library's record straight into the caller's
// buffer (so a smaller buffer is refused) rather than through a copy of its own.
bool ReadsStraight(int32_t type);

}  // namespace configrecords

// Firmware upgrade progress as the device library reports it (state, total, sent),
// turned into what notification 28 carries.
namespace upgradereport {

struct Report
{
    bool send = false;
    int32_t progress = 0;
    int32_t state = 0;
    int32_t error = 0;
    bool close = false;   // the upgrade session ends after the notification
    bool failed = false;  // the device reported a failure code in the sent size
};

Report Map(int32_t libraryState, int32_t total, int32_t sent);

}  // namespace upgradereport

// The second value of the 64-byte fish-eye record (device command 224) for a mode;
// false leaves it as it is.
bool FishEyeValue(int32_t mode, int32_t firstValue, int32_t* value);
