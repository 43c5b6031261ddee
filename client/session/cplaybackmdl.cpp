#include "cplaybackmdl.h"

CPlayBackMdl::CPlayBackMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
{
}

CPlayBackMdl::~CPlayBackMdl() = default;
