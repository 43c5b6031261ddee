#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// When a window records by plan. Passed by pointer between the main program and the
// library, so the layout is fixed (24 bytes).
struct LocalRecordPlan
{
    int32_t window = 0;      // live window that records
    uint8_t enable = 0;      // 1 active
    uint8_t pad = 0;
    int16_t DaysOfWeek = 1;  // kept and copied, never consulted
    int32_t start = 0;       // seconds after midnight
    int32_t end = 86399;     // seconds after midnight, inclusive; start and end 0: all day
    uint8_t bDaysWeek = 0;   // every day
    uint8_t bMon = 0;
    uint8_t bTue = 0;
    uint8_t bWedn = 0;
    uint8_t bThur = 0;
    uint8_t bFri = 0;
    uint8_t bSat = 0;
    uint8_t bSun = 0;
};

static_assert(sizeof(LocalRecordPlan) == 24, "LocalRecordPlan is 24 bytes");
static_assert(offsetof(LocalRecordPlan, enable) == 4 && offsetof(LocalRecordPlan, DaysOfWeek) == 6 &&
                  offsetof(LocalRecordPlan, start) == 8 && offsetof(LocalRecordPlan, end) == 12 &&
                  offsetof(LocalRecordPlan, bDaysWeek) == 16 && offsetof(LocalRecordPlan, bSun) == 23,
              "LocalRecordPlan layout");
static_assert(std::is_trivially_copyable_v<LocalRecordPlan>, "LocalRecordPlan is copied as bytes");
