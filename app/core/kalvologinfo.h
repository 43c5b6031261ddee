#pragma once

#include <QMetaType>

#include "kalvo_client.h"

// Kalvo_LogInfo (376 bytes) is the library's record; the log database keeps it as is
// and queued signals carry it by value.
static_assert(sizeof(Kalvo_LogInfo) == 376, "Kalvo_LogInfo is 376 bytes");

Q_DECLARE_METATYPE(Kalvo_LogInfo)
