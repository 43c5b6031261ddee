#pragma once

// Whether the library runs: from Kalvo_Client_Init until Kalvo_Client_UnInit begins.
// Exports refuse outside that span instead of building the library up again, which
// no later UnInit would take down.
namespace librarystate {

bool Running();
void SetRunning(bool running);

}  // namespace librarystate

#define KALVO_REFUSE_UNLESS_RUNNING(refusal) \
    do {                                     \
        if (!librarystate::Running())        \
            return refusal;                  \
    } while (0)
