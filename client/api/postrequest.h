#pragma once

#include "clientmessage.h"

// The one way to hand a message to the worker modules. A request (kind 0) is
// registered first and gets its id written into word 2 of `message`.
int PostRequest(ClientMessage& message);
