#pragma once

#include "cprocessbase.h"

// Worker module for device configuration.
class CConfigureMdl : public CProcessBase
{
public:
    explicit CConfigureMdl(CProcessBase* parent);
    ~CConfigureMdl() override;
};
