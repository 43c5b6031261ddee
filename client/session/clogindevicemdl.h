#pragma once

#include "cprocessbase.h"

// Worker module for device login.
class CLoginDeviceMdl : public CProcessBase
{
public:
    explicit CLoginDeviceMdl(CProcessBase* parent);
    ~CLoginDeviceMdl() override;
};
