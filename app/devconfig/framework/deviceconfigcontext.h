#pragma once

// The device and channel being configured, written only by the panel's binding and
// read by every page. GUI thread only.
struct DeviceConfigContext {
    static inline long deviceId = 0;
    static inline int channel = 0;  // -1: the device itself
    static inline char cloudId[64] = {};
    static inline int analogChannels = 0;
    static inline int digitalChannels = 0;
    static inline int alarmInputs = 0;
    static inline int alarmOutputs = 0;
    static inline int deviceType = 0;
    static inline char* ability = nullptr;  // the panel's 150-byte record

    // The device record's kinds that the pages tell apart.
    static constexpr int kCamera = 2;
    static constexpr int kRecorderWithDigitalChannels = 3;
    static bool isCamera() { return deviceType == kCamera; }

    static constexpr int kAbilitySize = 150;
    // Whether the device offers the function of an ability byte.
    static bool can(int byte) { return ability && byte >= 0 && byte < kAbilitySize && ability[byte] != 0; }
};
