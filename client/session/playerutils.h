#pragma once

#include <cstdint>

#include "fennic.h"

// Small player helpers of the talk session and the record conversion. Only the own
// maker's player (kinds 0 and 1; capture kind 0 only) is served.

bool TalkAudioPort_Open(int port, int kind);
bool TalkAudioPort_Close(int port, int kind);
bool TalkAudioPort_Input(int port, int kind, const uint8_t* data, int length);
bool TalkAudioCapture_Start(Fennic_AudioCaptureCallBack callback, int bits, int rate, int blockLength, int ignored,
                            void* user, int kind);
bool TalkAudioCapture_Stop(int kind);
// 1 on success, else 0.
int ConvertRecordFile(const char* source, const char* target, int ignored, Fennic_ConvertCallBack callback,
                      void* user);
