#pragma once

#include <cstddef>
#include <cstdint>

#include "kalvo_client.h"

// One step of the preview tour (1100 bytes), handed to and taken from callers as is.
// Not the view record: the entries start 4 bytes earlier and the window layout comes
// last.
struct TourProjectInfo
{
    int32_t TourIndex;               // 1 or more; the order of the tour
    char Name[64];                   // zero-terminated when shorter than 64 bytes
    int32_t StayTime;                // seconds before the next step
    Kalvo_ProjectWindow Windows[64];
    int32_t WindowMode;              // the window layout to show
};

static_assert(sizeof(TourProjectInfo) == 1100, "tour project record is 1100 bytes");
static_assert(offsetof(TourProjectInfo, TourIndex) == 0 && offsetof(TourProjectInfo, Name) == 4 &&
                  offsetof(TourProjectInfo, StayTime) == 68 && offsetof(TourProjectInfo, Windows) == 72 &&
                  offsetof(TourProjectInfo, WindowMode) == 1096,
              "tour project record layout");
static_assert(sizeof(Kalvo_ProjectWindow) == 16 && offsetof(Kalvo_ProjectWindow, DeviceID) == 4 &&
                  offsetof(Kalvo_ProjectWindow, Channel) == 8 && offsetof(Kalvo_ProjectWindow, Stream) == 12,
              "window entry layout");
