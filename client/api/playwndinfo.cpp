#include "playwndinfo.h"

PlayWndInfo::PlayWndInfo(int32_t number)
{
    m_WindowNumber = number;
}

void PlayWndInfo::Reset()
{
    QMutexLocker lock(&m_lock);
    m_OpenFlag = 0;
    m_State = kIdle;
    m_PreviewMark = 0;
    m_ClosedByDisconnect = false;
    m_DeviceId = 0;
    m_Channel = 0;
    m_Speed = kNormalSpeed;
    m_StreamHandle = 0;
    m_PlaybackTaskId = 0;
    m_ByTime = false;
    m_Recording = false;
    m_Sound = false;
}
