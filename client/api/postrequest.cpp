#include "postrequest.h"

#include "ccallbackcenter.h"
#include "clogicmdl.h"

int PostRequest(ClientMessage& message)
{
    CCallbackCenter* hub = CCallbackCenter::GetInstance();
    if (!hub)
        return 0;
    if (message.Kind() == kKindRequest)
        hub->RegisterRequest(message);
    if (CLogicMdl* router = hub->GetLogicMdl())
        router->PostRequest(message);
    return 0;
}
