#pragma once

#include "isocketinterface.h"

// The base of the adapters whose maker's library keeps no recordings for the client:
// playback and download slots answer "not supported" (false for the controls).
// Record search stays each adapter's own: some still report the refusal to the caller.
class CRecordlessConnect : public ISocketInterFace
{
public:
    int32_t PlayBackByRecordFile(int32_t, int32_t, const LocalRecordFileInfo*, PositionCallback, DataCallback,
                                 intptr_t, int32_t) override;
    int32_t DownLoadByRecordFile(int32_t, int32_t, const LocalRecordFileInfo*, const char*, PositionCallback,
                                 intptr_t) override;
    int32_t PlayBackByTime(int32_t, int32_t, int32_t, int32_t, PositionCallback, DataCallback, intptr_t,
                           int32_t) override;
    bool PausePlayBack(int32_t, int32_t, int32_t, bool) override;
    bool StopPlayBack(int32_t, int32_t, int32_t) override;
    bool StopDownLoad(int32_t, int32_t, int32_t) override;
    bool SeekPlayBack(int32_t, int32_t, int32_t, int32_t, int32_t) override;
};
