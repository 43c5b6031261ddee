#include "postrequest.h"

#include "ccallbackcenter.h"
#include "clogicmdl.h"
#include "kalvo_client.h"
#include "librarystate.h"

int PostRequest(ClientMessage& message)
{
    // Outside Init ... UnInit a post would start a router nothing stops.
    if (!librarystate::Running())
        return KALVO_ERR_NOT_RUNNING;
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    if (!hub)
        return 0;
    if (message.Kind() == kKindRequest)
        hub->RegisterRequest(message);
    if (CLogicMdl* router = hub->GetLogicMdl())
        router->PostRequest(message);
    return 0;
}
