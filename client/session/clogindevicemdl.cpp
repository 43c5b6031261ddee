#include "clogindevicemdl.h"

CLoginDeviceMdl::CLoginDeviceMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
{
}

CLoginDeviceMdl::~CLoginDeviceMdl() = default;
