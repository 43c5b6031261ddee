#pragma once

#include "clientmessage.h"

// Turns live preview requests into messages for the worker modules and their answers into callbacks.
class CMonitorHandle
{
public:
    static CMonitorHandle* GetInstance();
    static void DestroyInstance();

    // Answers and notifications of the codes this handle owns (event thread).
    void OnAnswer(const ClientMessage& request, const ClientMessage& answer);
    void OnNotify(const ClientMessage& message);

private:
    CMonitorHandle() = default;
    ~CMonitorHandle() = default;
};
