#pragma once

#include "cprocessbase.h"

// Worker module for live view.
class CMonitorMdl : public CProcessBase
{
public:
    explicit CMonitorMdl(CProcessBase* parent);
    ~CMonitorMdl() override;

    // 1 while the module records the device channel on the computer.
    int IsRecording(int32_t deviceId, int32_t channel) const;
};
