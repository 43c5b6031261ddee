/*
 * Keeps the window number that a panel's pane 0 stands for.
 */
#include "cplaybackrecordbase.h"

CPlaybackRecordBase::CPlaybackRecordBase(int firstWnd, QWidget* parent)
    : QWidget(parent)
    , m_firstWnd(firstWnd)
{
}
