#pragma once

#include <QMutex>

// Decoding channels by window number. Created on first use; lives until the process ends.
class CPlayWndTable
{
public:
    static CPlayWndTable* GetInstance();

    void SetWindowCount(int count);
    int WindowCount() const;

private:
    CPlayWndTable() = default;

    mutable QMutex m_lock;
    int m_windowCount = 0;
};
