/*
 * Gives the base channel its default methods, which store the window and port and pass a display
 * region to Fennic.
 */
#include "cdecodechannel.h"

#include "fennic.h"

void* CDecodeChannel::SetWnd(void* wnd)
{
    // Null keeps the earlier window but is still what comes back.
    if (wnd)
        m_wnd = wnd;
    return wnd;
}

void* CDecodeChannel::GetWnd()
{
    return m_wnd;
}

void CDecodeChannel::Unused3(int32_t, int32_t, int32_t, int32_t, int32_t) {}

void CDecodeChannel::SetDisplayRegion(int, int left, int top, int right, int bottom, int, int, uint8_t enable)
{
    Fennic_Rect rect{};
    if (enable)
        rect = Fennic_Rect{left, top, right, bottom};
    Fennic_SetDisplayRegion(m_port, 0, &rect, nullptr, enable);
}

int CDecodeChannel::SetPort(int port)
{
    m_port = port;
    return port;
}

int CDecodeChannel::GetPort()
{
    return m_port;
}
