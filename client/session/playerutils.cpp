/*
 * Thin wrappers around the Fennic player that open, feed and close an audio port, run the audio
 * capture and convert a record file. Each port and capture function checks the kind first and
 * answers false without touching the player if it is not served. A port must be opened before it
 * is given data.
 */
#include "playerutils.h"

namespace {
bool OwnPlayer(int kind)
{
    return kind == 0 || kind == 1;
}
}  // namespace

bool TalkAudioPort_Open(int port, int kind)
{
    if (!OwnPlayer(kind))
        return false;
    if (!Fennic_OpenStream(port, nullptr, 0, 1024000))
        return false;
    bool ok = Fennic_SetStreamOpenMode(port, 0) && Fennic_SetDisplayBuf(port, 6);
    if (ok) {
        ok = Fennic_Play(port, nullptr) && Fennic_PlaySoundShare(port);
        // Also reached when playing began but the sound could not be started, so playback ends
        // before the stream is closed below.
        if (!ok)
            Fennic_Stop(port);
    }
    if (!ok)
        Fennic_CloseStream(port);
    return ok;
}

bool TalkAudioPort_Close(int port, int kind)
{
    if (!OwnPlayer(kind))
        return false;
    // All three calls run whatever the earlier ones answered; joining them directly with && would
    // leave the stream open after a failed first step.
    const bool sound = Fennic_StopSound();
    const bool stop = Fennic_Stop(port);
    const bool closed = Fennic_CloseStream(port);
    return sound && stop && closed;
}

bool TalkAudioPort_Input(int port, int kind, const uint8_t* data, int length)
{
    if (!OwnPlayer(kind))
        return false;
    return Fennic_InputData(port, data, static_cast<uint32_t>(length));
}

bool TalkAudioCapture_Start(Fennic_AudioCaptureCallBack callback, int bits, int rate, int blockLength, int,
                            void* user, int kind)
{
    if (kind != 0)
        return false;
    return Fennic_StartAudioCapture(callback, bits, rate, blockLength, user);
}

bool TalkAudioCapture_Stop(int kind)
{
    if (kind != 0)
        return false;
    return Fennic_StopAudioCapture();
}

int ConvertRecordFile(const char* source, const char* target, int, Fennic_ConvertCallBack callback, void* user)
{
    return Fennic_ConvertFile(source, target, 2, callback, user) ? 1 : 0;
}
