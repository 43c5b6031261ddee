#pragma once

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kalvo_client.h"

// LocalRecordPlan is the exported record; its layout is part of the interface.
static_assert(sizeof(LocalRecordPlan) == 24, "LocalRecordPlan is 24 bytes");
static_assert(offsetof(LocalRecordPlan, enable) == 4 && offsetof(LocalRecordPlan, DaysOfWeek) == 6 &&
                  offsetof(LocalRecordPlan, start) == 8 && offsetof(LocalRecordPlan, end) == 12 &&
                  offsetof(LocalRecordPlan, bDaysWeek) == 16 && offsetof(LocalRecordPlan, bSun) == 23,
              "LocalRecordPlan layout");
static_assert(std::is_trivially_copyable_v<LocalRecordPlan>, "LocalRecordPlan is copied as bytes");

// Weekday 1 Monday to 7 Sunday; false for any other value.
inline bool IsDayEnabled(const LocalRecordPlan& plan, int weekday)
{
    switch (weekday) {
    case 1: return plan.bMon != 0;
    case 2: return plan.bTue != 0;
    case 3: return plan.bWedn != 0;
    case 4: return plan.bThur != 0;
    case 5: return plan.bFri != 0;
    case 6: return plan.bSat != 0;
    case 7: return plan.bSun != 0;
    default: return false;
    }
}

// Whether the plan's window should be recording at the given local time.
inline bool PlanRecordsAt(const LocalRecordPlan& plan, const QDateTime& now)
{
    if (!plan.enable)
        return false;
    const QTime t = now.time();
    const int second = t.hour() * 3600 + t.minute() * 60 + t.second();
    if (!plan.bDaysWeek && !IsDayEnabled(plan, now.date().dayOfWeek()))
        return false;
    if (plan.start == 0 && plan.end == 0)
        return true;
    // A span that ends before it starts runs across midnight; each moment counts for its own day.
    if (plan.start > plan.end)
        return second >= plan.start || second <= plan.end;
    return second >= plan.start && second <= plan.end;
}
