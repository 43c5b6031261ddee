#pragma once

#include "csimlink.h"
#include "ctestpattern.h"

#include <QByteArray>
#include <QDateTime>

#include <map>
#include <memory>

class CSimDevice;
class CWireMessage;
class QTcpSocket;
class QTimer;
struct SSimRecording;
struct SSimMakerRecording;

// One client link of a device of another maker (vendor 1 ONVIF, 2 Hikvision, 3 Dahua):
// answers in that maker's message types, codes and records, and sends live streams,
// Dahua playbacks and downloads.
class CSimMakerLink : public CSimLink
{
    Q_OBJECT
public:
    CSimMakerLink(QTcpSocket* socket, CSimDevice* device);
    ~CSimMakerLink() override;

    // A Dahua recording's record as the device lists it (also for tests).
    static QByteArray RecordFileBytes(const CSimDevice* device, const SSimRecording& recording, int index);
    // Bytes a download of the recording gives.
    static qint64 RecordingSize(const CSimDevice* device, const SSimRecording& recording);
    // The device's answer to a LAN search of its maker (156 or 720 bytes); empty for
    // Hikvision.
    static QByteArray SearchAnswer(const CSimDevice* device);

private:
    enum class EKind { Live, Playback, Download };
    struct SStream {
        EKind kind = EKind::Live;
        int channel = 0;
        int type = 0;
        std::shared_ptr<const CTestPattern::Loop> loop;
        int width = 0;
        int height = 0;
        size_t position = 0;  // next loop frame
        QTimer* timer = nullptr;
        int ticks = 0;
        bool headerSent = false;
        // Playback and download: the recording's span, local time, and how far it went.
        QDateTime start;
        QDateTime end;
        qint64 frame = 0;     // frames sent since start
        qint64 frames = 0;    // frames of the whole span
        bool paused = false;
        qint64 size = 0;      // download: bytes of the whole recording
        qint64 sent = 0;      // download: bytes sent
        QByteArray rest;      // download: what is still to send of the frame begun
    };

    void Handle(const CWireMessage& message) override;
    void OnClose() override;
    void Answer(const CWireMessage& request, int32_t status, const QByteArray& payload = QByteArray());
    int32_t LoginStatus(const QString& user, const QString& password) const;
    // A PTZ command of this maker's numbering in the own one; -1 for none.
    int OwnPtzCommand(int command) const;
    QByteArray LoginAnswer();
    int32_t StartLive(uint32_t id, int channel, int type);
    int32_t StartRecorded(uint32_t id, EKind kind, const SSimRecording& recording);
    void Stop(uint32_t id);
    void Tick(uint32_t id);
    QByteArray FrameBytes(const SStream& s, const CTestPattern::SFrame& frame, const QDateTime& time) const;
    void SendMessage(uint16_t op, const QByteArray& payload);
    QByteArray RecordsAnswer(const QMap<QByteArray, QByteArray>& fields, int32_t& status) const;
    QByteArray InfoAnswer(int kind) const;
    int32_t SystemCommand(int command, const QByteArray& record);
    int32_t Code(int32_t own) const;

    uint16_t m_maker;
    bool m_loggedIn = false;
    std::map<uint32_t, SStream> m_streams;
};
