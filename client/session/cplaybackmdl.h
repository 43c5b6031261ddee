#pragma once

#include "cprocessbase.h"

// Worker module for playback and download.
class CPlayBackMdl : public CProcessBase
{
public:
    explicit CPlayBackMdl(CProcessBase* parent);
    ~CPlayBackMdl() override;
};
