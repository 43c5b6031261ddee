#include "cconfiguremdl.h"

CConfigureMdl::CConfigureMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
{
}

CConfigureMdl::~CConfigureMdl() = default;
