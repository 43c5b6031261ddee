#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The client's alarm settings of one device channel, one entry per alarm kind 0 to 6.
// Shared with the main program, which must be built with the same standard library:
// the sound file is a std::string (32 bytes here), so an entry is 40 bytes and the
// record 296 on this platform.
struct AlarmChannelSettings
{
    static constexpr int kKinds = 7;

    struct Entry
    {
        int32_t Type = 0;
        uint8_t Enable = 0;
        uint8_t Sound = 1;
        uint8_t MaxWnd = 0;
        uint8_t Padding = 0;
        std::string SoundFile;  // UTF-8 path
    };

    int32_t DevID = 0;
    int32_t Channel = 0;
    Entry Entries[kKinds];
    uint8_t Reserved[4] = {};

    AlarmChannelSettings()
    {
        for (int k = 0; k < kKinds; ++k)
            Entries[k].Type = k;
    }
};

static_assert(offsetof(AlarmChannelSettings::Entry, Enable) == 4 && offsetof(AlarmChannelSettings::Entry, Sound) == 5 &&
                  offsetof(AlarmChannelSettings::Entry, MaxWnd) == 6 &&
                  offsetof(AlarmChannelSettings::Entry, SoundFile) == 8,
              "alarm settings entry layout");
static_assert(sizeof(AlarmChannelSettings::Entry) == 8 + sizeof(std::string), "alarm settings entry size");
static_assert(offsetof(AlarmChannelSettings, Entries) == 8 &&
                  offsetof(AlarmChannelSettings, Reserved) == 8 + 7 * sizeof(AlarmChannelSettings::Entry),
              "alarm settings record layout");
