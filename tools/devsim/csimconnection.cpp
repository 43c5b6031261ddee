/*
 * Serves one client link: it turns incoming messages into answers, timed stream frames, talk and
 * events. Handle sorts a message by type, in an order that matters: keep-alives and talk data
 * first, then configuration messages for the store, then field-coded requests, which are recorded
 * and must pass the silence, format and login checks. Streams live in a map by the client's id,
 * and a timer per stream drives SendFrame. An open may be held back until ReleaseOpens or a stop
 * settles it. Answers go through Answer, where a malformed reply can be put in place of the real
 * one.
 */
#include "csimconnection.h"

#include "csimconfigstore.h"
#include "csimdevice.h"
#include "csimptz.h"
#include "csimrecordservice.h"
#include "csimtalk.h"
#include "cwiremessage.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

// Gives the name under which Handle records a request. A type without a name is still recorded, as
// "Unknown".
const char* TypeName(uint16_t type)
{
    switch (type) {
    case CWireMessage::Login: return "Login";
    case CWireMessage::Logout: return "Logout";
    case CWireMessage::RealPlay: return "RealPlay";
    case CWireMessage::StopPlay: return "StopPlay";
    case CWireMessage::KeyFrame: return "KeyFrame";
    case CWireMessage::AlarmChannel: return "AlarmChannel";
    case CWireMessage::Reboot: return "Reboot";
    case CWireMessage::SetTime: return "SetTime";
    case CWireMessage::FindFile: return "FindFile";
    case CWireMessage::PlayByName: return "PlayByName";
    case CWireMessage::PlayByTime: return "PlayByTime";
    case CWireMessage::GetFile: return "GetFile";
    case CWireMessage::GetFileByTime: return "GetFileByTime";
    case CWireMessage::PlayControl: return "PlayControl";
    case CWireMessage::StopPlayback: return "StopPlayback";
    case CWireMessage::StopGetFile: return "StopGetFile";
    case CWireMessage::Ptz: return "Ptz";
    case CWireMessage::TalkStart: return "TalkStart";
    case CWireMessage::TalkStop: return "TalkStop";
    default: return "Unknown";
    }
}

}  // namespace

CSimConnection::CSimConnection(QTcpSocket* socket, CSimDevice* device)
    : CSimLink(socket, device), m_records(new CSimRecordService(this, device))
{
}

CSimConnection::~CSimConnection() = default;

// Leaves nothing running for a link that is gone: the stream timers stop, held opens are forgotten
// without an answer, and EndTalk takes the talk out of the device's count.
void CSimConnection::OnClose()
{
    StopTicks(m_streams);
    m_heldOpens.clear();
    EndTalk();
}

void CSimConnection::Handle(const CWireMessage& message)
{
    // Below the device's own work: answered even when it is silent, and not recorded.
    if (message.type == CWireMessage::KeepAlive) {
        Answer(message, 0);
        return;
    }
    // Talk data comes 25 times a second and is never answered: counted, not recorded.
    if (message.type == CWireMessage::TalkData) {
        // Data without an open talk counts as a bad packet, but before login it is dropped
        // uncounted.
        if (m_loggedIn && m_talk != nullptr)
            m_talk->Receive(message.payload);
        else if (m_loggedIn)
            ++m_device->TalkStats().badPackets;
        return;
    }
    if (CSimConfigStore::Handles(message.type)) {
        // Binary payloads: the store records and answers them itself.
        if (m_device->Silent())
            return;
        if (!m_loggedIn)
            Answer(message, -11300);
        else
            m_device->ConfigStore()->Handle(this, message);
        return;
    }
    WireFields fields;
    const bool wellFormed = CWireMessage::DecodeFields(message.payload, fields);
    // Recorded ahead of the silence and format checks, so a request that gets no answer, or is
    // refused as malformed, is on record too.
    RecordRequest(TypeName(message.type), fields);
    if (m_device->Silent())
        return;
    if (!wellFormed) {
        Answer(message, -10002);
        return;
    }
    // The fallback of -1 makes a missing channel or type fail the range checks in StartStream and
    // match no stream in KeyFrame.
    auto field = [&](const char* key, int fallback = -1) { return CWireMessage::IntField(fields, key, fallback); };

    if (message.type == CWireMessage::Login) {
        const int32_t status = m_device->CheckLogin(QString::fromUtf8(fields.value("user")),
                                                    QString::fromUtf8(fields.value("password")));
        if (status != 0) {
            Answer(message, status);
            return;
        }
        m_loggedIn = true;
        const SSimDeviceConfig& c = m_device->Config();
        WireFields info;
        info.insert("serial", c.serial.toUtf8());
        info.insert("version", c.version.toUtf8());
        info.insert("analog", QByteArray::number(c.analog));
        info.insert("digital", QByteArray::number(c.digital));
        info.insert("alarmIn", QByteArray::number(c.alarmIn));
        info.insert("alarmOut", QByteArray::number(c.alarmOut));
        info.insert("type", QByteArray::number(c.deviceType));
        Answer(message, 0, CWireMessage::EncodeFields(info));
        return;
    }
    // Login is handled above this gate, as it is the one field-coded request that a client may
    // make before it is logged in.
    if (!m_loggedIn) {
        Answer(message, -11300);
        return;
    }
    switch (message.type) {
    case CWireMessage::Logout:
        m_loggedIn = false;
        EndTalk();
        Answer(message, 0);
        break;
    case CWireMessage::RealPlay:
        // A held open gets no answer yet. The message is kept with its fields, since the answer is
        // built from the request later on.
        if (m_device->HoldsOpens())
            m_heldOpens.append({message, fields});
        else
            OpenStream(message, fields);
        break;
    case CWireMessage::StopPlay: {
        const auto id = static_cast<uint32_t>(field("stream", 0));
        // A stop of an open still held takes that open back: answered first, as the link is
        // ordered, and its stream never started.
        const auto held = std::find_if(m_heldOpens.begin(), m_heldOpens.end(), [&](const auto& open) {
            return static_cast<uint32_t>(CWireMessage::IntField(open.second, "stream", 0)) == id;
        });
        const bool wasHeld = held != m_heldOpens.end();
        if (wasHeld) {
            // Copied before the erase, which would leave the iterator pointing at nothing. With
            // stream 5 held, a stop of 5 answers the open with -10003 and then the stop with 0.
            const CWireMessage open = held->first;
            m_heldOpens.erase(held);
            Answer(open, -10003);
        }
        const bool known = wasHeld || m_streams.count(id) != 0;
        StopStream(id);
        Answer(message, known ? 0 : -10003);
        break;
    }
    // Moves every stream of this link with that channel and type to its next key frame, which goes
    // out at the stream's next tick. Without a match the status stays -10002.
    case CWireMessage::KeyFrame: {
        int32_t status = -10002;
        for (auto& entry : m_streams) {
            SStream& s = entry.second;
            if (s.channel != field("channel") || s.type != field("type"))
                continue;
            s.position = CTestPattern::NextKeyFrame(*s.loop, s.position);
            status = 0;
        }
        Answer(message, status);
        break;
    }
    case CWireMessage::AlarmChannel:
        m_alarms = field("on", 0) != 0;
        Answer(message, 0);
        break;
    case CWireMessage::Reboot:
        Answer(message, 0);
        // Pushes the answer out to the system before the reboot is scheduled, so that it isn't
        // left waiting in the socket's buffer.
        m_socket->flush();
        m_device->ScheduleReboot();
        break;
    case CWireMessage::SetTime: {
        const QDateTime t(QDate(field("year"), field("month"), field("day")),
                          QTime(field("hour"), field("minute"), field("second")));
        // An impossible date, such as 31 February, is refused and leaves the device's clock alone.
        if (!t.isValid()) {
            Answer(message, -10002);
            break;
        }
        m_device->SetClock(t);
        Answer(message, 0);
        break;
    }
    case CWireMessage::Ptz:
        Answer(message, HandlePtz(fields));
        break;
    case CWireMessage::TalkStart:
        Answer(message, StartTalk(static_cast<uint32_t>(field("talk", 0))));
        break;
    case CWireMessage::TalkStop:
        Answer(message, StopTalk(static_cast<uint32_t>(field("talk", 0))));
        break;
    default:
        // The record service is offered whatever the cases above don't name, the file search and
        // playback requests among them; what it doesn't take either is answered with -11001.
        if (!m_records->Handle(message, fields))
            Answer(message, -11001);
        break;
    }
}

void CSimConnection::WriteMessage(const CWireMessage& message)
{
    Write(message.Encode());
}

void CSimConnection::Answer(const CWireMessage& request, int32_t status, const QByteArray& payload)
{
    CWireMessage answer = AnswerTo(request, status, payload);
    // The malform mode is looked up by the request's type, so one kind of answer can be broken
    // while others stay intact. BadFields swaps the payload here; the mode is passed on to
    // WriteAnswer in any case.
    const CSimDevice::Malform mode = m_device->AnswerMalform(request.type);
    if (mode == CSimDevice::Malform::BadFields)
        answer.payload = QByteArray("this line has no equals sign\n") + QByteArray(2000, '=');
    WriteAnswer(answer, mode);
}

int32_t CSimConnection::HandlePtz(const WireFields& fields)
{
    if (m_device->RefusesCommands(CSimDevice::Scope::Ptz))
        return -11001;
    bool ok = true;
    int values[5] = {};
    const char* keys[5] = {"channel", "command", "value1", "value2", "value3"};
    // All five fields are required: a missing one reads as an empty value, toInt clears ok and the
    // loop ends, which gives -10002 below. "stop" is optional and counts as 0.
    for (int i = 0; i < 5 && ok; ++i)
        values[i] = fields.value(keys[i]).toInt(&ok);
    CSimPtz* ptz = ok ? m_device->Ptz(values[0]) : nullptr;
    if (ptz == nullptr)
        return -10002;
    return ptz->Command(values[1], values[2], values[3], values[4], CWireMessage::IntField(fields, "stop", 0) != 0);
}

// Checks come in the order refusal, id, channel taken, so a refusing device answers -11001 even to
// a bad id. The talk must be ended through EndTalk, which lowers the talking count raised here;
// started isn't lowered with it.
int32_t CSimConnection::StartTalk(uint32_t id)
{
    if (m_device->RefusesCommands(CSimDevice::Scope::Talk))
        return -11001;
    if (id == 0)
        return -10002;
    if (m_talk != nullptr)
        return -10001;  // one talk channel per link, and it is taken
    CSimDevice* device = m_device;
    m_talk = new CSimTalk(id, device->TalkStats(), device->Clock(), [this](const QByteArray& bytes) {
        // Voice is dropped, not queued, while the socket has too much unsent, so a slow client
        // doesn't make the buffer grow without end.
        if (m_socket->bytesToWrite() <= kMaxBacklog)
            Write(bytes);
    }, [device] { return device->VoiceMalformed(); }, this);
    ++device->TalkStats().talking;
    ++device->TalkStats().started;
    return 0;
}

// The id must be that of the running talk; a stop for another id gets -10003 and the talk goes on.
int32_t CSimConnection::StopTalk(uint32_t id)
{
    if (m_talk == nullptr || m_talk->Id() != id)
        return -10003;
    EndTalk();
    return 0;
}

void CSimConnection::EndTalk()
{
    if (m_talk == nullptr)
        return;
    delete m_talk;
    m_talk = nullptr;
    --m_device->TalkStats().talking;
}

void CSimConnection::OpenStream(const CWireMessage& request, const WireFields& fields)
{
    auto field = [&](const char* key, int fallback = -1) { return CWireMessage::IntField(fields, key, fallback); };
    Answer(request, StartStream(static_cast<uint32_t>(field("stream", 0)), field("channel"), field("type")));
}

void CSimConnection::ReleaseOpens()
{
    // The list is emptied before any answer is written, so changes to m_heldOpens during the loop
    // can't disturb it. The link and login are tested again for each open, and opens that fail the
    // test are dropped unanswered.
    const QList<std::pair<CWireMessage, WireFields>> held = std::exchange(m_heldOpens, {});
    for (const auto& [request, fields] : held) {
        if (!m_closed && m_loggedIn)
            OpenStream(request, fields);
    }
}

// Returns the status for the open's answer and starts the timer on success. The id must be
// non-zero and unused on this link. With 4 analog and 2 digital channels, 0 to 5 are valid; type 0
// takes the main size and type 1 the sub size.
int32_t CSimConnection::StartStream(uint32_t id, int channel, int type)
{
    const SSimDeviceConfig& c = m_device->Config();
    if (id == 0 || m_streams.count(id) != 0 || channel < 0 || channel >= c.analog + c.digital || type < 0 || type > 1)
        return -10002;
    SStream s;
    s.channel = channel;
    s.type = type;
    s.width = type == 0 ? c.mainWidth : c.subWidth;
    s.height = type == 0 ? c.mainHeight : c.subHeight;
    s.loop = CTestPattern::Get(s.width, s.height, c.fps, c.h265);
    if (s.loop->empty())
        return -11001;
    // At 25 frames a second the tick is 40 ms. The timer's function keeps the id and not a pointer
    // to s, which is a local copied into the map on the next line.
    s.timer = StartTicks(1000 / c.fps, [this, id] { SendFrame(id); });
    m_streams[id] = s;
    return 0;
}

void CSimConnection::StopStream(uint32_t id)
{
    EndStream(m_streams, id);
}

void CSimConnection::SendFrame(uint32_t id)
{
    auto it = m_streams.find(id);
    if (it == m_streams.end() || m_closed)
        return;
    SStream& s = it->second;
    // Returns before the position moves, so the stream later goes on with the very frame it had
    // reached and the client misses none in between.
    if (m_device->Stalled(s.channel, s.type) || m_socket->bytesToWrite() > kMaxBacklog)
        return;
    const CTestPattern::SFrame& frame = (*s.loop)[s.position];
    // Wraps to 0 after the last frame, so the loop plays without end. The frame reference above is
    // taken first and still means the old position.
    s.position = (s.position + 1) % s.loop->size();

    const QByteArray stamped = CTestPattern::Stamp(frame, m_device->Now(), m_device->Config().fps, s.width,
                                                   s.height, m_device->Config().h265);
    CWireMessage message;
    message.type = CWireMessage::Frame;
    CWireMessage::AppendLe32(message.payload, id);
    CWireMessage::AppendLe32(message.payload, 0);  // data kind: a frame with its private header
    message.payload.append(stamped);

    WriteFrame(message, s.ticks, CTestPattern::HeadSize(frame));
}

void CSimConnection::WriteFrame(CWireMessage& message, int& ticks, int headSize)
{
    // The stream words, then the frame's private header.
    WriteStreamMessage(message, ticks, 8 + headSize, false);
}

void CSimConnection::SendEvent(int channel, int event, int status, int count)
{
    // Events go to clients that have logged in and switched their alarm channel on.
    if (!m_loggedIn || !m_alarms || count < 1)
        return;
    const QDateTime now = m_device->Now();
    WireFields f;
    f.insert("channel", QByteArray::number(channel));
    f.insert("event", QByteArray::number(event));
    f.insert("status", QByteArray::number(status));
    f.insert("year", QByteArray::number(now.date().year()));
    f.insert("month", QByteArray::number(now.date().month()));
    f.insert("day", QByteArray::number(now.date().day()));
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0 and keeps Monday to
    // Saturday at 1 to 6.
    f.insert("weekday", QByteArray::number(now.date().dayOfWeek() % 7));
    f.insert("hour", QByteArray::number(now.time().hour()));
    f.insert("minute", QByteArray::number(now.time().minute()));
    f.insert("second", QByteArray::number(now.time().second()));
    f.insert("serial", m_device->Config().serial.toUtf8());
    CWireMessage message;
    message.type = CWireMessage::Event;
    message.payload = CWireMessage::EncodeFields(f);
    // The message is encoded once and its bytes repeated, so the copies are identical, time
    // included.
    Write(message.Encode().repeated(count));
}
