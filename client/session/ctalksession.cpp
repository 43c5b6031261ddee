#include "ctalksession.h"

#include <QDebug>

#include <cstring>

#include "g711.h"
#include "isocketinterface.h"
#include "playerutils.h"

std::atomic<int64_t> CTalkSession::s_voicePlayed{0};
std::atomic<int64_t> CTalkSession::s_voiceDropped{0};

namespace {

constexpr int kBitsPerSample = 16;
constexpr int kSampleRate = 8000;
constexpr int kMicrophoneBlock = 640;  // 40 ms

// Talk packet and audio frame head: 00 00 01 FA, codec 0E (A-law), 02, 16-bit length.
void WriteHead(uint8_t* p, int payload)
{
    p[0] = 0x00;
    p[1] = 0x00;
    p[2] = 0x01;
    p[3] = 0xFA;
    p[4] = 0x0E;
    p[5] = 0x02;
    p[6] = uint8_t(payload & 0xff);
    p[7] = uint8_t((payload >> 8) & 0xff);
}

bool IsAudioFrame(const uint8_t* p, int32_t length)
{
    if (length < CTalkSession::kPacketHead)
        return false;
    if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xFA)
        return false;
    const int payload = p[6] | (p[7] << 8);
    return payload > 0 && payload <= CTalkSession::kMaxVoicePayload && payload == length - CTalkSession::kPacketHead;
}

}  // namespace

CTalkSession::CTalkSession(const QByteArray& key, int32_t deviceId)
    : CSessionBase(key, deviceId, -1, -1)
{
}

CTalkSession::~CTalkSession()
{
    Stop();
}

bool CTalkSession::Talking() const
{
    QMutexLocker lock(&m_lock);
    return m_talkHandle != 0;
}

int32_t CTalkSession::TalkHandle() const
{
    QMutexLocker lock(&m_lock);
    return m_talkHandle;
}

bool CTalkSession::Start(const Kalvo_DeviceInfo& device, int32_t encoding)
{
    if (Talking())
        return true;
    ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
    if (!adapter)
        return false;
    const int vendor = device.Vendor;
    if (!TalkAudioCapture_Start(&CTalkSession::MicrophoneCallback, kBitsPerSample, kSampleRate, kMicrophoneBlock, 0,
                                this, vendor))
        return false;
    int32_t handle = 0;
    if (TalkAudioPort_Open(kSoundPort, vendor)) {
        handle = adapter->StartTalk(device.LoginHandle, 0, &CTalkSession::VoiceCallback, reinterpret_cast<intptr_t>(this));
        // Adapters answer a negative code for a talk they do not offer.
        if (handle <= 0) {
            handle = 0;
            TalkAudioPort_Close(kSoundPort, vendor);
        }
    }
    if (handle == 0) {
        TalkAudioCapture_Stop(vendor);
        return false;
    }
    QMutexLocker lock(&m_lock);
    m_encoding = encoding;
    m_device = device;
    // The talk needs the device's address and kind, never its password.
    std::memset(m_device.Password, 0, sizeof m_device.Password);
    m_adapter = adapter;
    m_talkHandle = handle;
    return true;
}

bool CTalkSession::Stop()
{
    int32_t handle;
    int vendor;
    ISocketInterFace* adapter;
    {
        // Taken and cleared in one step: of two stops at once (the library's end beside
        // a stop still on its strand) only one ends capture, talk and port; blocks
        // arriving from here on see no talk.
        QMutexLocker lock(&m_lock);
        handle = m_talkHandle;
        vendor = m_device.Vendor;
        adapter = m_adapter;
        m_talkHandle = 0;
        m_adapter = nullptr;
        std::memset(static_cast<void*>(&m_device), 0, sizeof m_device);
    }
    if (handle == 0)
        return false;
    // Capture and device talk end without the lock: each waits for a block of its own
    // thread that may be waiting for the lock.
    const bool captureStopped = TalkAudioCapture_Stop(vendor);
    const bool talkStopped = adapter->StopTalk(handle, 0);
    TalkAudioPort_Close(kSoundPort, vendor);
    return captureStopped && talkStopped;
}

void CTalkSession::OnMicrophone(const char* data, uint32_t length)
{
    if (!data || length < 2)
        return;
    QMutexLocker lock(&m_lock);
    if (m_talkHandle == 0 || !m_adapter)
        return;
    if (!m_sendBuffer)
        m_sendBuffer = std::make_unique<uint8_t[]>(kSendBufferSize);
    const auto* samples = reinterpret_cast<const uint8_t*>(data);
    // A long block goes out as several packets, each within the send buffer.
    for (uint32_t offset = 0; offset + 1 < length; offset += kMaxBlockPerPacket) {
        const int chunk = int(std::min<uint32_t>(length - offset, kMaxBlockPerPacket));
        std::memset(m_sendBuffer.get(), 0, kSendBufferSize);
        int payload = 0;
        EncodeALaw(samples + offset, m_sendBuffer.get() + kPacketHead, chunk, &payload);
        if (payload <= 0)
            break;
        WriteHead(m_sendBuffer.get(), payload);
        m_adapter->SendTalkData(m_talkHandle, reinterpret_cast<const char*>(m_sendBuffer.get()), payload + kPacketHead);
    }
}

void CTalkSession::OnVoice(int32_t talkHandle, const char* data, int32_t length)
{
    QMutexLocker lock(&m_lock);
    if (talkHandle == 0 || talkHandle != m_talkHandle || !data ||
        !IsAudioFrame(reinterpret_cast<const uint8_t*>(data), length)) {
        ++s_voiceDropped;
        return;
    }
    if (TalkAudioPort_Input(kSoundPort, m_device.Vendor, reinterpret_cast<const uint8_t*>(data), length))
        ++s_voicePlayed;
}

void CTalkSession::MicrophoneCallback(const char* data, uint32_t length, void* user)
{
    if (user)
        static_cast<CTalkSession*>(user)->OnMicrophone(data, length);
}

void CTalkSession::VoiceCallback(int32_t talkHandle, char* data, int32_t length, int32_t, void* user)
{
    if (user)
        static_cast<CTalkSession*>(user)->OnVoice(talkHandle, data, length);
}
