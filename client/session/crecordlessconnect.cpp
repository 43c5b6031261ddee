/*
 * Answers every recording call on behalf of adapters without recordings: the calls that would
 * start a playback or download return kResultNotSupported and the controls return false, whatever
 * the arguments, and since nothing is started or stored and no callback is invoked, the return
 * value is all a caller gets.
 */
#include "crecordlessconnect.h"

int32_t CRecordlessConnect::PlayBackByRecordFile(int32_t, int32_t, const LocalRecordFileInfo*, PositionCallback,
                                                 DataCallback, intptr_t, int32_t)
{
    return kResultNotSupported;
}

int32_t CRecordlessConnect::DownLoadByRecordFile(int32_t, int32_t, const LocalRecordFileInfo*, const char*,
                                                 PositionCallback, intptr_t)
{
    return kResultNotSupported;
}

int32_t CRecordlessConnect::PlayBackByTime(int32_t, int32_t, int32_t, int32_t, PositionCallback, DataCallback,
                                           intptr_t, int32_t)
{
    return kResultNotSupported;
}

bool CRecordlessConnect::PausePlayBack(int32_t, int32_t, int32_t, bool)
{
    return false;
}

bool CRecordlessConnect::StopPlayBack(int32_t, int32_t, int32_t)
{
    return false;
}

bool CRecordlessConnect::StopDownLoad(int32_t, int32_t, int32_t)
{
    return false;
}

bool CRecordlessConnect::SeekPlayBack(int32_t, int32_t, int32_t, int32_t, int32_t)
{
    return false;
}
