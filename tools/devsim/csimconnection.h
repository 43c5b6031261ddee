#pragma once

#include "csimlink.h"
#include "ctestpattern.h"

#include "cwiremessage.h"

#include <QByteArray>
#include <QList>

#include <map>
#include <memory>
#include <utility>

class CSimDevice;
class CSimRecordService;
class CSimTalk;
class CWireMessage;
class QTcpSocket;
class QTimer;

// One client link of a simulated device: answers requests and sends the live
// streams and events that the client asked for.
class CSimConnection : public CSimLink
{
    Q_OBJECT
public:
    CSimConnection(QTcpSocket* socket, CSimDevice* device);
    ~CSimConnection() override;

    // `count` copies of the event in one write: a flood as fast as the link takes it.
    void SendEvent(int channel, int event, int status, int count = 1);

    void Answer(const CWireMessage& request, int32_t status, const QByteArray& payload = QByteArray());
    void WriteMessage(const CWireMessage& message);
    // A stream frame, broken on purpose in the frames mode; ticks counts the stream's frames.
    void WriteFrame(CWireMessage& message, int& ticks, int headSize);
    // The stream opens held back while the device held them, answered in the order they came.
    void ReleaseOpens();
    int HeldOpens() const { return int(m_heldOpens.size()); }

private:
    struct SStream {
        int channel = 0;
        int type = 0;
        size_t position = 0;
        int width = 0;
        int height = 0;
        std::shared_ptr<const CTestPattern::Loop> loop;
        QTimer* timer = nullptr;
        int ticks = 0;
    };

    void Handle(const CWireMessage& message) override;
    void OnClose() override;
    void OpenStream(const CWireMessage& request, const WireFields& fields);
    int32_t StartStream(uint32_t id, int channel, int type);
    void StopStream(uint32_t id);
    void SendFrame(uint32_t id);
    int32_t HandlePtz(const WireFields& fields);
    int32_t StartTalk(uint32_t id);
    int32_t StopTalk(uint32_t id);
    void EndTalk();

    bool m_loggedIn = false;
    bool m_alarms = false;
    std::map<uint32_t, SStream> m_streams;
    QList<std::pair<CWireMessage, WireFields>> m_heldOpens;
    CSimRecordService* m_records;
    CSimTalk* m_talk = nullptr;  // child; one talk per link
};
