// The player's exported calls: argument checks and the port lookup; the work is in
// CFennicPort, CFennicCapture and CFennicConverter.

#include "fennic.h"

#include "cfenniccapture.h"
#include "cfennicconverter.h"
#include "cfennicport.h"

namespace {

// The first call builds the array. Initialisation of a local static runs once even when several
// threads arrive together, and the others wait for it, so each port has its index before a caller
// can reach it.
CFennicPort* Ports()
{
    // Never destroyed: decoding threads of ports left open at exit must not find their
    // port gone.
    static CFennicPort* ports = [] {
        auto* all = new CFennicPort[FENNIC_MAX_PORT];
        for (int i = 0; i < FENNIC_MAX_PORT; ++i)
            all[i].SetIndex(i);
        return all;
    }();
    return ports;
}

// Null for a number outside the array: -1 and 512 are refused, 511 is the last port. The range is
// tested before Ports() is called, so a bad number does not build the array.
CFennicPort* Port(int32_t port)
{
    return port >= 0 && port < FENNIC_MAX_PORT ? &Ports()[port] : nullptr;
}

}  // namespace

// Declares p for the rest of the function and, when the number is bad, returns failed from the
// function that uses the macro. It expands to several statements, so it belongs at the top of a
// body, once, and not under an if without braces. The value of failed has to suit the return type
// of that function.
#define FENNIC_PORT(port, failed)     \
    CFennicPort* p = Port(port);      \
    if (p == nullptr)                 \
        return failed

extern "C" {

// Neither header nor headerSize goes any further: the port opens with bufferSize alone.
int Fennic_OpenStream(int32_t port, const uint8_t* header, uint32_t headerSize, uint32_t bufferSize)
{
    FENNIC_PORT(port, 0);
    return p->OpenStream(bufferSize);
}

int Fennic_SetStreamOpenMode(int32_t port, uint32_t mode)
{
    FENNIC_PORT(port, 0);
    return p->SetStreamOpenMode(mode);
}

int Fennic_CloseStream(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->CloseStream();
}

int Fennic_InputData(int32_t port, const uint8_t* data, uint32_t length)
{
    FENNIC_PORT(port, 0);
    return p->InputData(data, length);
}

int Fennic_RenderYUV420(int32_t port, const uint8_t* data, int32_t width, int32_t height)
{
    FENNIC_PORT(port, 0);
    return p->RenderYUV420(data, width, height);
}

int Fennic_SetDisplayBuf(int32_t port, uint32_t frames)
{
    FENNIC_PORT(port, 0);
    return p->SetDisplayBuf(frames);
}

int Fennic_SetTimerType(int32_t port, uint32_t timerType)
{
    FENNIC_PORT(port, 0);
    return p->SetTimerType(timerType);
}

int Fennic_Play(int32_t port, void* window)
{
    FENNIC_PORT(port, 0);
    return p->Play(window);
}

int Fennic_Stop(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->Stop();
}

uint32_t Fennic_GetLastError(int32_t port)
{
    // A bad number has no port whose error could be read, so the answer is the error itself; 0
    // here would read as FENNIC_NOERROR.
    FENNIC_PORT(port, FENNIC_PARA_OVER);
    return p->LastError();
}

int Fennic_SetDisplayRegion(int32_t port, uint32_t region, const Fennic_Rect* rect, void* window, int enable)
{
    FENNIC_PORT(port, 0);
    return p->SetDisplayRegion(rect, enable != 0);
}

int Fennic_SetParam(int32_t port, int32_t which, const int32_t* value)
{
    FENNIC_PORT(port, 0);
    return p->SetParam(which, value);
}

int Fennic_GetPictureSize(int32_t port, int32_t* width, int32_t* height)
{
    // Looked up without the macro, because a bad number must also zero the outputs before
    // returning. Either pointer may be null on this path.
    CFennicPort* p = Port(port);
    if (p == nullptr) {
        if (width != nullptr)
            *width = 0;
        if (height != nullptr)
            *height = 0;
        return 0;
    }
    return p->PictureSize(width, height);
}

int Fennic_CatchPic(int32_t port, const char* path, int32_t format)
{
    FENNIC_PORT(port, 0);
    return p->CatchPic(path, format);
}

int Fennic_SetColor(int32_t port, uint32_t region, int32_t brightness, int32_t contrast, int32_t saturation,
                    int32_t hue)
{
    FENNIC_PORT(port, 0);
    return p->SetColor(brightness, contrast, saturation, hue);
}

// On a bad port the four outputs keep what the caller had in them, unlike those of
// Fennic_GetPictureSize, so the result has to be tested before they are used.
int Fennic_GetColor(int32_t port, uint32_t region, int32_t* brightness, int32_t* contrast, int32_t* saturation,
                    int32_t* hue)
{
    FENNIC_PORT(port, 0);
    return p->GetColor(brightness, contrast, saturation, hue);
}

int Fennic_PlaySoundShare(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->SetSoundShare(true);
}

int Fennic_StopSoundShare(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->SetSoundShare(false);
}

int Fennic_StopSound(void)
{
    // Goes through all ports, opened or not, and builds the array if no call has done so yet. The
    // result is 1 whatever state the ports are in.
    for (int32_t i = 0; i < FENNIC_MAX_PORT; ++i)
        Ports()[i].SoundOff();
    return 1;
}

int Fennic_SetVolume(int32_t port, uint16_t volume)
{
    FENNIC_PORT(port, 0);
    return p->SetVolume(volume);
}

// The 0 returned for a bad port looks the same as a volume set to 0.
uint16_t Fennic_GetVolume(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->Volume();
}

int Fennic_StartDataRecord(int32_t port, const char* path, int32_t value)
{
    FENNIC_PORT(port, 0);
    return p->StartDataRecord(path);
}

int Fennic_StopDataRecord(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->StopDataRecord();
}

int Fennic_SetFileRefCallBack(int32_t port, Fennic_FileRefCallBack callback, void* user)
{
    FENNIC_PORT(port, 0);
    return p->SetFileRefCallBack(callback, user);
}

int Fennic_OpenFile(int32_t port, const char* path)
{
    FENNIC_PORT(port, 0);
    return p->OpenFile(path);
}

int Fennic_CloseFile(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->CloseFile();
}

int Fennic_SetFileEndCallBack(int32_t port, Fennic_FileEndCallBack callback, void* user)
{
    FENNIC_PORT(port, 0);
    return p->SetFileEndCallBack(callback, user);
}

int Fennic_SetDisplayCallBack(int32_t port, Fennic_DisplayCallBack callback, void* user)
{
    FENNIC_PORT(port, 0);
    return p->SetDisplayCallBack(callback, user);
}

int Fennic_RigisterDrawFun(int32_t port, Fennic_DrawCallBack callback, void* user)
{
    FENNIC_PORT(port, 0);
    return p->SetDrawCallBack(callback, user);
}

// Differs from Fennic_Slow only in the sign handed to ChangeSpeed, so the limits of the speed are
// left to the port for both directions.
int Fennic_Fast(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->ChangeSpeed(1);
}

int Fennic_Slow(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->ChangeSpeed(-1);
}

int Fennic_Pause(int32_t port, int pause)
{
    FENNIC_PORT(port, 0);
    return p->Pause(pause != 0);
}

int Fennic_SetPlayPos(int32_t port, float fraction)
{
    FENNIC_PORT(port, 0);
    return p->SetPlayPos(fraction);
}

// The 0.0 returned for a bad port is also the fraction at the start of a file.
float Fennic_GetPlayPos(int32_t port)
{
    FENNIC_PORT(port, 0.0f);
    return p->PlayPos();
}

int Fennic_SetPlayedTimeEx(int32_t port, uint32_t milliseconds)
{
    FENNIC_PORT(port, 0);
    return p->SetPlayedTime(milliseconds);
}

uint32_t Fennic_GetCurTimeStamp(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->CurTimeStamp();
}

int Fennic_NextFrame(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->NextFrame();
}

int Fennic_PrevFrame(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->PrevFrame();
}

// A bad port gives 0, the same as an empty buffer.
uint32_t Fennic_GetBufferValue(int32_t port, uint32_t which)
{
    FENNIC_PORT(port, 0);
    return p->BufferValue(which);
}

uint32_t Fennic_GetSourceBufferRemain(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->SourceBufferRemain();
}

int Fennic_ResetSourceBuffer(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->ResetSourceBuffer();
}

int Fennic_ResetBuffer(int32_t port, uint32_t which)
{
    FENNIC_PORT(port, 0);
    return p->ResetBuffer(which);
}

int Fennic_RefreshPlay(int32_t port)
{
    FENNIC_PORT(port, 0);
    return p->RefreshPlay();
}

// Takes no port: Instance() gives the capture that Fennic_StopAudioCapture later stops, so the two
// calls need no handle between them.
int Fennic_StartAudioCapture(Fennic_AudioCaptureCallBack callback, int32_t bits, int32_t rate, int32_t blockLength,
                             void* user)
{
    return CFennicCapture::Instance().Start(callback, bits, rate, blockLength, user);
}

int Fennic_StopAudioCapture(void)
{
    return CFennicCapture::Instance().Stop();
}

// Takes no port, so no number is checked here and the outcome is what Convert returns, passed on
// unchanged.
int Fennic_ConvertFile(const char* source, const char* target, int32_t kind, Fennic_ConvertCallBack callback,
                       void* user)
{
    return CFennicConverter::Convert(source, target, kind, callback, user);
}

}  // extern "C"
