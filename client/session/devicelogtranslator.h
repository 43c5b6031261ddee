#pragma once

#include <QByteArray>

#include "kalvo_client.h"

// Turns one entry of a device's own log (its type keyword and data text) into the
// library's log record: sub-type 1 to 8, the status within it, the short name text
// and the Info text. Texts are only ever copied, never used as formats, and always
// end within their fields. The user text is not used.
void TranslateDeviceLog(const QByteArray& type, const QByteArray& data, const QByteArray& user, Kalvo_LogInfo* out,
                        int infoLimit = 256);
