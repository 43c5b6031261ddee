#pragma once

#include <QObject>

#include <cstdint>

// The recorder of one device channel on alarm: asks the library to record the
// channel, counts the seconds and then asks it to stop. GUI thread.
class CAlarmRecord : public QObject
{
    Q_OBJECT
public:
    CAlarmRecord(int32_t device, int32_t channel, int32_t kind, int32_t duration, QObject* parent = nullptr);
    ~CAlarmRecord() override;

    // Starts a recording unless one runs; a running countdown is not extended.
    // The library's answer to the start, 1 when one already runs.
    int start();

    bool isRecording() const { return m_timer != -1; }
    int timerId() const { return m_timer; }
    int32_t elapsed() const { return m_elapsed; }
    int32_t kind() const { return m_kind; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    const int32_t m_device;
    const int32_t m_channel;
    const int32_t m_kind;
    const int32_t m_duration;
    int m_timer = -1;
    int32_t m_elapsed = 0;
};
