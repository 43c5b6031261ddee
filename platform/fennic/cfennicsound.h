#pragma once

// A port's sound output: G.711 A-law frames of the stream expanded to 16-bit PCM and
// written to a QAudioSink. Without an output device the samples are dropped. Used on
// the port's decoding thread only.

#include <QByteArray>

#include <cstdint>
#include <memory>

class QAudioSink;
class QIODevice;

class CFennicSound
{
public:
    CFennicSound();
    ~CFennicSound();
    CFennicSound(const CFennicSound&) = delete;
    CFennicSound& operator=(const CFennicSound&) = delete;

    // One audio frame's samples; volume 0 to 0xFFFF.
    void Play(const uint8_t* alaw, int length, int rate, uint16_t volume);
    // Closes the output.
    void Reset();

private:
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;
    int m_rate = 0;
    bool m_tried = false;
    QByteArray m_pcm;
};
