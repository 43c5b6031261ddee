#include "cplaywndtable.h"

CPlayWndTable* CPlayWndTable::GetInstance()
{
    static CPlayWndTable* table = new CPlayWndTable;
    return table;
}

void CPlayWndTable::SetWindowCount(int count)
{
    QMutexLocker lock(&m_lock);
    m_windowCount = count;
}

int CPlayWndTable::WindowCount() const
{
    QMutexLocker lock(&m_lock);
    return m_windowCount;
}
