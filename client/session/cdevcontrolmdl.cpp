#include "cdevcontrolmdl.h"

CDevControlMdl::CDevControlMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
{
}

CDevControlMdl::~CDevControlMdl() = default;
