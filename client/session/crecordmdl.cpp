#include "crecordmdl.h"

CRecordMdl::CRecordMdl(CProcessBase* parent)
    : CProcessBase(parent, false)
{
}

CRecordMdl::~CRecordMdl()
{
    stopRecordThread();
}

void CRecordMdl::stopRecordThread()
{
}
