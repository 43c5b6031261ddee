#pragma once

#include <QCoreApplication>
#include <QEvent>

#include <functional>

#include "racedetector.h"

// A call posted to an object's thread; the receiver's customEvent() hands its events
// to CCallEvent::Run. Qt's event queue is guarded inside Qt by locks the race detector
// cannot see, so the hand-over of the event is told to it here.
class CCallEvent : public QEvent
{
public:
    // No other event of ours uses it; registered types count down from MaxUser.
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 1);

    explicit CCallEvent(std::function<void()> call)
        : QEvent(kType)
        , m_call(std::move(call))
    {
    }
    // An event dropped with its receiver dies on the dropping thread.
    ~CCallEvent() override { Received(this); }

    static void Post(QObject* receiver, std::function<void()> call)
    {
        auto* event = new CCallEvent(std::move(call));
#ifdef TORVIK_RACE_DETECTOR
        __tsan_release(event);
#endif
        Enqueue(receiver, event);
    }

    // Runs the call of one of these events; false for any other event.
    static bool Run(QEvent* event)
    {
        Received(event);
        if (event->type() != kType)
            return false;
        auto* self = static_cast<CCallEvent*>(event);
        const std::function<void()> call = std::move(self->m_call);
        if (call)
            call();
        return true;
    }

private:
    // Qt writes the receiving thread's queue under a lock of its own that the detector
    // cannot see, so two threads posting to one thread look unordered: cmake/tsan.supp
    // names this frame. The detector shows no frame for the function that calls into
    // Qt, hence the inner call; the event is made outside, so races on it still show.
    static void Enqueue(QObject* receiver, QEvent* event) { EnqueueInQt(receiver, event); }
    static void EnqueueInQt(QObject* receiver, QEvent* event) { QCoreApplication::postEvent(receiver, event); }

    static void Received(QEvent* event)
    {
#ifdef TORVIK_RACE_DETECTOR
        __tsan_acquire(event);
#else
        (void)event;
#endif
    }

    std::function<void()> m_call;
};

inline void PostCall(QObject* receiver, std::function<void()> call)
{
    CCallEvent::Post(receiver, std::move(call));
}
