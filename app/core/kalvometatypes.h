#pragma once

// The library's records as values of queued signals.
#include <QMetaType>

#include "kalvo_client.h"
#include "kalvologinfo.h"

// One face-analysis result. The program hands it on without reading it.
struct Kalvo_AIFaceInfo_CV_Face;

Q_DECLARE_METATYPE(Kalvo_DeviceInfo)
Q_DECLARE_METATYPE(Kalvo_DeviceGroupInfo)
Q_DECLARE_METATYPE(Kalvo_LanDeviceInfo)
Q_DECLARE_METATYPE(Kalvo_UserInfo)
Q_DECLARE_METATYPE(Kalvo_ProjectInfo)
Q_DECLARE_METATYPE(Kalvo_RecordInfo)
Q_DECLARE_OPAQUE_POINTER(Kalvo_AIFaceInfo_CV_Face*)
Q_DECLARE_METATYPE(Kalvo_AIFaceInfo_CV_Face*)
