#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "seenthread.h"

class CMonitorHandle;
struct TourProjectInfo;

// The preview tour: shows the tour store's projects one after another in the 64
// windows of one live-view page, each for its stay time, round and round until it is
// stopped. It opens and closes windows only through the preview handle.
class CMonitorProcess : public CSeenThread
{
public:
    // Milliseconds of a clock that never goes back.
    using Clock = qint64 (*)();

    static constexpr int kPageWindows = 64;
    static constexpr unsigned long kLookIntervalMs = 100;

    explicit CMonitorProcess(CMonitorHandle* handle, QObject* parent = nullptr);
    ~CMonitorProcess() override;

    // Entry i of a project belongs to window first + i. Set before StartTour.
    void SetFirstWindow(int32_t window) { m_firstWindow.store(window); }
    int32_t FirstWindow() const { return m_firstWindow.load(); }

    // Starts from the first project, shown at once.
    void StartTour();
    // Returns when the thread has finished its current look or switch.
    void StopTour();

    // One look at the clock (the loop's body): shows the next project when the stay
    // of the one shown has run out. Runs on the tour thread, or on a test's.
    void TourCycle();

    static void SetClockForTest(Clock clock);

protected:
    void Run() override;

private:
    void Show(const TourProjectInfo& project);

    CMonitorHandle* const m_handle;
    std::atomic<bool> m_running{false};
    std::atomic<int32_t> m_firstWindow{0};
    // Tour index shown last; the walk goes on with the next larger one.
    int32_t m_shownIndex = std::numeric_limits<int32_t>::min();
    qint64 m_nextSwitchMs = std::numeric_limits<qint64>::min();
};
