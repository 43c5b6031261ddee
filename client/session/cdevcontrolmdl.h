#pragma once

#include "cprocessbase.h"

// Worker module for device control and talk.
class CDevControlMdl : public CProcessBase
{
public:
    explicit CDevControlMdl(CProcessBase* parent);
    ~CDevControlMdl() override;
};
