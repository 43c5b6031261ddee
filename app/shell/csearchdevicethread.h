#pragma once

#include <QMutex>

#include "seenthread.h"

#include <cstdint>

// One LAN search off the GUI thread: the facade's search blocks for its time-out and
// emits one signal per device found, which the shared search model turns into rows.
// The thread itself only brackets the search with state signals.
class CSearchDeviceThread : public CSeenThread
{
    Q_OBJECT
public:
    explicit CSearchDeviceThread(QObject* parent = nullptr);
    // Waits for a running search: it ends by its own time-out, so no run is cut short.
    ~CSearchDeviceThread() override;

    // GUI thread. A value set while a search runs belongs to the next run.
    void setTimeout(int32_t ms);
    void setIpv6Flag(int32_t flag);
    void setShowAdded(bool on);
    int32_t timeout() const;
    int32_t ipv6Flag() const;
    bool showAdded() const;

signals:
    void searchStateChanged(bool running);
    void searchStarted();
    void searchEnded();

protected:
    void Run() override;

private:
    mutable QMutex m_mutex;  // the run reads what the GUI thread may be writing for the next one
    int32_t m_ipv6 = 0;
    int32_t m_timeout = 5000;
    bool m_showAdded = false;
};
