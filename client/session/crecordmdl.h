#pragma once

#include "cprocessbase.h"

// Housekeeping of PC recordings. It takes no messages; its work runs on threads of
// its own, which stopRecordThread ends.
class CRecordMdl : public CProcessBase
{
public:
    explicit CRecordMdl(CProcessBase* parent);
    ~CRecordMdl() override;

    void stopRecordThread();
};
