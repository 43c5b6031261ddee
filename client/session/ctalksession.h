#pragma once

#include <QMutex>

#include <atomic>
#include <cstdint>
#include <memory>

#include "csessionbase.h"
#include "kalvo_client.h"

class ISocketInterFace;

// Two-way talk with one device: the microphone capture framed into talk packets for
// the device, and the device's voice played on a player port of its own. Start and
// stop of every device's talk run one at a time on the device control module's one
// talk strand (the capture and the port are one per process); the microphone and voice blocks
// arrive on the player's and the device library's threads and see, under the
// session's lock, either a whole running talk or none.
class CTalkSession : public CSessionBase
{
public:
    static constexpr int kSoundPort = 499;
    static constexpr int kSendBufferSize = 4096;
    static constexpr int kPacketHead = 8;
    // Microphone bytes whose A-law packet still fits the send buffer.
    static constexpr int kMaxBlockPerPacket = (kSendBufferSize - kPacketHead) * 2;
    // A voice frame longer than a second of audio is no frame of a running talk.
    static constexpr int kMaxVoicePayload = 8000;

    CTalkSession(const QByteArray& key, int32_t deviceId);
    ~CTalkSession() override;

    // True when talk runs afterwards (a talk already running is kept).
    bool Start(const Kalvo_DeviceInfo& device, int32_t encoding);
    // Ends capture, device talk and sound port; false when capture or device refused
    // to stop. The session is idle afterwards either way.
    bool Stop();
    bool Talking() const;
    int32_t TalkHandle() const;

    // The player's microphone block: framed into packets that fit the send buffer.
    void OnMicrophone(const char* data, uint32_t length);
    // The device's voice: one audio frame with its private frame header.
    void OnVoice(int32_t talkHandle, const char* data, int32_t length);

    static std::atomic<int64_t> s_voicePlayed;
    static std::atomic<int64_t> s_voiceDropped;

private:
    static void MicrophoneCallback(const char* data, uint32_t length, void* user);
    static void VoiceCallback(int32_t talkHandle, char* data, int32_t length, int32_t kind, void* user);

    mutable QMutex m_lock;  // the fields below
    int32_t m_encoding = 2;
    int32_t m_talkHandle = 0;
    Kalvo_DeviceInfo m_device{};
    ISocketInterFace* m_adapter = nullptr;
    std::unique_ptr<uint8_t[]> m_sendBuffer;
};
