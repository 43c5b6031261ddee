#pragma once

#include <cstddef>
#include <cstdint>

#include "kalvo_client.h"

// The tour record of the public header; its layout is stored in tour.db as is.
static_assert(sizeof(TourProjectInfo) == 1100, "tour project record is 1100 bytes");
static_assert(offsetof(TourProjectInfo, TourIndex) == 0 && offsetof(TourProjectInfo, Name) == 4 &&
                  offsetof(TourProjectInfo, StayTime) == 68 && offsetof(TourProjectInfo, Windows) == 72 &&
                  offsetof(TourProjectInfo, WindowMode) == 1096,
              "tour project record layout");
static_assert(sizeof(Kalvo_ProjectWindow) == 16 && offsetof(Kalvo_ProjectWindow, DeviceID) == 4 &&
                  offsetof(Kalvo_ProjectWindow, Channel) == 8 && offsetof(Kalvo_ProjectWindow, Stream) == 12,
              "window entry layout");
