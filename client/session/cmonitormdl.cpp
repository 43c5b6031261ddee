#include "cmonitormdl.h"

CMonitorMdl::CMonitorMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
{
}

CMonitorMdl::~CMonitorMdl() = default;

int CMonitorMdl::IsRecording(int32_t, int32_t) const
{
    return 0;
}
