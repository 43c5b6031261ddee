#pragma once

#include "isocketinterface.h"

// Adapter for the own maker's devices. Its lifetime brackets the use of the maker's
// device library: created at library start, deleted at library stop.
class COrdelConnect : public ISocketInterFace
{
public:
    COrdelConnect();
    ~COrdelConnect() override;
};
