/*
 * Answers the ONVIF, Hikvision and Dahua client libraries on behalf of one simulated device.
 * CSimLink delivers each message to Handle, which checks maker, fields and login before it acts
 * and answers in that maker's own codes and record layouts. Live, playback and download streams
 * share one map keyed by the client's id; each has a timer that calls Tick, which sends data until
 * the stream ends or is stopped. Listing and downloading recordings rest on the same derived
 * values and sizes, so these must stay in step. SearchAnswer needs no link at all.
 */
#include "csimmakerlink.h"

#include "cmakerwire.h"
#include "csimdevice.h"
#include "csimptz.h"
#include "csimrecordings.h"
#include "cwiremessage.h"
#include "dhnet.h"
#include "hknet.h"
#include "onvif.h"
#include "privatehead.h"

#include <QTcpSocket>
#include <QTimer>

#include <atomic>
#include <cstring>

using namespace makerwire;

namespace {

// One chunk per tick of 2 ms bounds a download at roughly 32 MB a second. The size is a target:
// the frame that crosses it is still added whole.
constexpr int kDownloadChunk = 64 * 1024;
constexpr int kDownloadTickMs = 2;
constexpr int kMaxRecordsPerAnswer = 4096;

// The stream header every Hikvision stream begins with; the player is opened with it.
const uint8_t kHikHeader[40] = {0x34, 0x48, 0x4B, 0x48, 0xFE, 0xB3, 0xD0, 0xD6, 0x08, 0x03, 0x04, 0x20, 0x00, 0x00,
                                0x00, 0x00, 0x03, 0x10, 0x01, 0x10, 0x01, 0x10, 0x10, 0x00, 0x80, 0x3E, 0x00, 0x00,
                                0x60, 0x01, 0x20, 0x01, 0x11, 0x10, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};

// What the PTZ head answers for a command it has no part for.
constexpr int32_t kHeadNotOffered = -11001;

// Dahua sessions are numbered across every device of the process, so that a library
// talking to several devices never gets one number twice.
std::atomic<int32_t> g_nextDahuaSession{0x1000};

// Failure codes in each maker's terms.
struct SCodes {
    // The tables in CodesOf fill these fields by position, so a new code must go to the same place
    // in all three.
    int32_t password, noUser, locked, param, notSupported, channel, noRecord, notLoggedIn;
};

// A maker without a code of its own for a case reuses another: Hikvision answers its parameter
// error for unsupported requests and missing recordings, ONVIF one code for a wrong password and
// an unknown user. A maker that is neither Dahua nor Hikvision gets the ONVIF table.
const SCodes& CodesOf(uint16_t maker)
{
    static const SCodes dahua{DHNET_ERR_PASSWORD, DHNET_ERR_NO_USER,   DHNET_ERR_LOCKED,       DHNET_ERR_PARAM,
                              DHNET_ERR_NOT_SUPPORTED, DHNET_ERR_OPEN_CHANNEL, DHNET_ERR_NO_RECORD,
                              DHNET_ERR_BAD_HANDLE};
    static const SCodes hik{HKNET_ERR_PASSWORD, HKNET_ERR_NO_USER, HKNET_ERR_LOCKED,    HKNET_ERR_PARAM,
                            HKNET_ERR_PARAM,    HKNET_ERR_CHANNEL, HKNET_ERR_PARAM,     HKNET_ERR_BAD_HANDLE};
    static const SCodes onvif{ONVIFC_ERR_AUTH,  ONVIFC_ERR_AUTH,          ONVIFC_ERR_LOCKED, ONVIFC_ERR_PARAM,
                              ONVIFC_ERR_NOT_SUPPORTED, ONVIFC_ERR_PARAM, ONVIFC_ERR_PARAM,  ONVIFC_ERR_BAD_HANDLE};
    return maker == kDahua ? dahua : maker == kHik ? hik : onvif;
}

const char* OpName(Op op)
{
    switch (op) {
    case Login: return "Login";
    case Logout: return "Logout";
    case RealPlay: return "RealPlay";
    case StopPlay: return "StopPlay";
    case KeyFrame: return "KeyFrame";
    case Ptz: return "PTZ";
    case SetTime: return "SetTime";
    case Reboot: return "Reboot";
    case Listen: return "Listen";
    case QueryRecords: return "QueryRecords";
    case PlayBack: return "PlayBack";
    case PausePlayBack: return "PausePlayBack";
    case SeekPlayBack: return "SeekPlayBack";
    case StopPlayBack: return "StopPlayBack";
    case Download: return "Download";
    case StopDownload: return "StopDownload";
    case Info: return "Info";
    case System: return "System";
    default: return "Unknown";
    }
}

// Terminated, the field is zero-filled and takes at most size - 1 bytes, so a zero ends it.
// Otherwise it is filled with X and the text may take the whole field: "SIM" in 8 bytes becomes
// "SIMXXXXX" with no zero anywhere. The length is counted in UTF-8 bytes, so a long text may be
// cut inside a character.
void CopyText(char* field, size_t size, const QString& text, bool terminate)
{
    const QByteArray bytes = text.toUtf8();
    std::memset(field, terminate ? 0 : 'X', size);
    const size_t n = std::min(size - (terminate ? 1 : 0), static_cast<size_t>(bytes.size()));
    std::memcpy(field, bytes.constData(), n);
}

DhNet_Time ToDhTime(const QDateTime& t)
{
    return DhNet_Time{t.date().year(), t.date().month(), t.date().day(), t.time().hour(), t.time().minute(),
                      t.time().second()};
}

// A missing or unreadable field gives an invalid time, which the callers must check for.
QDateTime FromFields(const QMap<QByteArray, QByteArray>& f, const char* key)
{
    return QDateTime::fromString(QString::fromUtf8(f.value(key)), Qt::ISODate);
}

// A device's recordings on a channel between from and to, in time order: its catalogue
// and the ones the fleet file adds.
QList<SSimRecording> Recordings(const CSimDevice* device, int channel, const QDateTime& from, const QDateTime& to)
{
    QList<SSimRecording> out = device->Recordings().Search(channel, 0, from, to, kMaxRecordsPerAnswer);
    for (const SSimMakerRecording& extra : device->Config().maker.records) {
        // Touching the range is not enough: for 10:00 to 11:00, an extra from 9:00 to 10:00 is
        // left out, while one from 9:30 to 10:01 is listed with its full length, not clipped to
        // the range.
        if (extra.channel != channel || extra.end <= from || extra.start >= to)
            continue;
        SSimRecording r;
        r.channel = extra.channel;
        r.start = extra.start;
        r.seconds = static_cast<int>(extra.start.secsTo(extra.end));
        // Channels count from 0 inside and from 1 in the file name.
        r.name = QStringLiteral("/ch%1/%2.dav").arg(channel + 1).arg(extra.start.toString("yyyyMMddHHmmss")).toLatin1();
        out.append(r);
    }
    // The extras were appended behind the catalogue's recordings, so the list is sorted before it
    // is cut; the cut then drops the latest ones.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    if (out.size() > kMaxRecordsPerAnswer)
        out.erase(out.begin() + kMaxRecordsPerAnswer, out.end());
    return out;
}

// The catalogue's own values of a recording, which a download must name again.
int32_t DriveOf(const SSimRecording& r) { return 0x20 + r.channel; }
// The start's minute since the epoch, kept below 0xfffff. Recordings that start within the same
// minute share a value, so it identifies one only together with its times.
int32_t ClusterOf(const SSimRecording& r) { return static_cast<int32_t>(r.start.toSecsSinceEpoch() / 60 % 0xfffff); }
// Gives 1 to 3 by the hour of the start: 10 o'clock gives 1 + 10 % 3 = 2.
uint8_t PartitionOf(const SSimRecording& r) { return static_cast<uint8_t>(1 + r.start.time().hour() % 3); }

}  // namespace

// The maker is fixed here from the device's vendor; a message of another maker is refused later in
// Handle.
CSimMakerLink::CSimMakerLink(QTcpSocket* socket, CSimDevice* device)
    : CSimLink(socket, device), m_maker(MakerOfVendor(device->Config().vendor))
{
}

CSimMakerLink::~CSimMakerLink() = default;

void CSimMakerLink::OnClose()
{
    // The link lives on until its deferred deletion, so its timers must stop now. The timers are
    // its children and go with it.
    StopTicks(m_streams);
}

// Translates the device's own login results into the maker's codes; an unlisted one becomes the
// parameter error.
int32_t CSimMakerLink::Code(int32_t own) const
{
    const SCodes& c = CodesOf(m_maker);
    switch (own) {
    case -11301: return c.password;
    case -11302: return c.noUser;
    case -11303: return c.locked;
    default: return c.param;
    }
}

// Returns the command in the device's own numbering, or -1 where it has none. From ONVIF, 14
// becomes 15 and 17 becomes 18, which leaves 18 itself without a counterpart.
int CSimMakerLink::OwnPtzCommand(int command) const
{
    if (m_maker != kOnvif)
        return command;  // Dahua's movements are numbered as the own ones
    // ONVIF's numbering: zoom in and out swapped, own 15 to 18 one lower (18 is none).
    switch (command) {
    case 8: return 9;
    case 9: return 8;
    case 14: case 15: case 16: case 17: return command + 1;
    case 18: return -1;
    default: return command;
    }
}

int32_t CSimMakerLink::LoginStatus(const QString& user, const QString& password) const
{
    const SSimMakerConfig& maker = m_device->Config().maker;
    // A configured status is given before the user and password are looked at.
    if (maker.forceLoginError)
        return maker.loginError;
    const int32_t own = m_device->CheckLogin(user, password);
    return own == 0 ? 0 : Code(own);
}

// The payload of a successful login: for Dahua the session number followed by the device record,
// for Hikvision the record alone, for ONVIF nothing, as its library asks for such data through
// Info.
QByteArray CSimMakerLink::LoginAnswer()
{
    const SSimDeviceConfig& c = m_device->Config();
    const bool unterminated = m_device->MalformMode() == CSimDevice::Malform::LongNames;
    // The records hold counts in one byte; without the cap, 300 channels would be reported as 44.
    const int channels = std::min(255, c.analog + c.digital);
    QByteArray out;
    if (m_maker == kDahua) {
        int32_t session = c.maker.loginHandle;
        // Without a configured handle each login draws the next number, the first being 0x1000. A
        // configured one is given to every login alike.
        if (session == 0)
            session = g_nextDahuaSession.fetch_add(1);
        PutLe32(out, static_cast<uint32_t>(session));
        DhNet_DeviceInfo info{};
        CopyText(info.serialNumber, sizeof info.serialNumber, c.serial, !unterminated);
        info.alarmOutputs = static_cast<uint8_t>(std::min(255, c.alarmOut));
        info.alarmInputs = static_cast<uint8_t>(std::min(255, c.alarmIn));
        info.channels = static_cast<uint8_t>(channels);
        info.deviceKind = static_cast<uint8_t>(c.deviceType);
        out += Bytes(info);
    } else if (m_maker == kHik) {
        HkNet_DeviceInfo info{};
        CopyText(info.serialNumber, sizeof info.serialNumber, c.serial, !unterminated);
        info.alarmOutputs = static_cast<uint8_t>(std::min(255, c.alarmOut));
        info.alarmInputs = static_cast<uint8_t>(std::min(255, c.alarmIn));
        info.channels = static_cast<uint8_t>(channels);
        // Hikvision channels count from 1, which is why live and key frame requests subtract 1 for
        // this maker.
        info.startChannel = 1;
        info.digitalChannels = static_cast<uint8_t>(std::min(255, c.digital));
        info.deviceKind = static_cast<uint8_t>(c.deviceType);
        out = Bytes(info);
    }
    return out;
}

// The checks run in a fixed order: keep-alive, recording, silence, maker, fields, login. The
// request is recorded before the silence check, so the device's list also shows requests that got
// no answer. Each refusal answers and returns, so the switch below sees only well-formed requests
// of this maker on a logged-in link.
void CSimMakerLink::Handle(const CWireMessage& message)
{
    // Below the device's own work: answered even when it is silent or malformed, and
    // not recorded.
    if (message.type == CWireMessage::KeepAlive) {
        Write(AnswerTo(message, 0).Encode());
        return;
    }
    WireFields fields;
    const bool wellFormed = CWireMessage::DecodeFields(message.payload, fields);
    const Op op = OpOf(message.type);
    RecordRequest(OpName(op), fields);
    if (m_device->Silent())
        return;
    const SCodes& codes = CodesOf(m_maker);
    // Another maker's library, or the own protocol: nothing this device understands.
    if (MakerOf(message.type) != m_maker) {
        Answer(message, codes.notSupported);
        return;
    }
    if (!wellFormed) {
        Answer(message, codes.param);
        return;
    }
    // A missing number reads as -1 unless the caller says otherwise, so that it fails the range
    // checks instead of passing as channel or type 0.
    auto field = [&](const char* key, int fallback = -1) { return CWireMessage::IntField(fields, key, fallback); };

    if (op == Login) {
        const int32_t status = LoginStatus(QString::fromUtf8(fields.value("user")),
                                           QString::fromUtf8(fields.value("password")));
        if (status != 0) {
            Answer(message, status);
            return;
        }
        // The state belongs to this link, not to the session number sent back: later requests are
        // judged by this flag alone.
        m_loggedIn = true;
        Answer(message, 0, LoginAnswer());
        return;
    }
    if (!m_loggedIn) {
        Answer(message, codes.notLoggedIn);
        return;
    }
    const SSimDeviceConfig& c = m_device->Config();
    // A missing id reads as 0, which no stream may have.
    const auto id = static_cast<uint32_t>(field("id", 0));
    switch (op) {
    case Logout:
        m_loggedIn = false;
        Answer(message, 0);
        break;
    case RealPlay: {
        int type = field("type");
        int channel = field("channel");
        // Translated to 0 for main and 1 for sub; an unknown play type becomes -1, which StartLive
        // refuses. The other makers' types are used as they come.
        if (m_maker == kDahua)  // play types: 2 (and 0) main, 3 sub
            type = type == DHNET_PLAY_SUB ? 1 : type == DHNET_PLAY_MAIN || type == 0 ? 0 : -1;
        else if (m_maker == kHik)
            channel -= 1;
        const int32_t status = StartLive(id, channel, type);
        Answer(message, status == 0 ? 0 : codes.channel);
        break;
    }
    case StopPlay:
    case StopPlayBack:
    case StopDownload: {
        // Asked before Stop, which erases the stream and says nothing about an id it does not
        // find.
        const bool known = m_streams.count(id) != 0;
        Stop(id);
        Answer(message, known ? 0 : codes.param);
        break;
    }
    case KeyFrame: {
        int32_t status = codes.param;
        const int channel = field("channel") - (m_maker == kHik ? 1 : 0);
        for (auto& entry : m_streams) {
            SStream& s = entry.second;
            if (s.kind != EKind::Live || s.channel != channel || s.type != field("type"))
                continue;
            // The pictures are encoded beforehand, so none can be made on request. The stream
            // jumps ahead in its loop to a key frame instead, which the next tick sends. Without a
            // matching live stream the answer stays the parameter error.
            s.position = CTestPattern::NextKeyFrame(*s.loop, s.position);
            status = 0;
        }
        Answer(message, status);
        break;
    }
    case Ptz: {
        if (m_device->RefusesCommands(CSimDevice::Scope::Ptz)) {
            Answer(message, codes.notSupported);
            break;
        }
        const int channel = field("channel");
        const int command = field("command");
        CSimPtz* head = channel >= 0 && channel < c.analog + c.digital ? m_device->Ptz(channel) : nullptr;
        if (head == nullptr || command < 0) {
            Answer(message, codes.param);
            break;
        }
        // The channel's one head, whichever maker's library steers it. A command the head
        // has no part for (a light, a wiper) is taken as before, moving nothing.
        const int own = OwnPtzCommand(command);
        const int32_t status = own < 0
            ? kHeadNotOffered
            : head->Command(own, field("value1", 0), field("value2", 0), field("value3", 0), field("stop", 0) != 0);
        // A command without a part in the head counts as done, so the client sees no error for it.
        Answer(message, status == 0 || status == kHeadNotOffered ? 0 : codes.param);
        break;
    }
    case SetTime: {
        // Missing fields read as -1 and make the date or time invalid, so a partial request does
        // not reach the clock.
        const QDateTime t(QDate(field("year"), field("month"), field("day")),
                          QTime(field("hour"), field("minute"), field("second")));
        if (!t.isValid()) {
            Answer(message, codes.param);
            break;
        }
        m_device->SetClock(t);
        Answer(message, 0);
        break;
    }
    case Reboot:
        Answer(message, 0);
        // The answer is pushed to the kernel before the reboot is scheduled, or the client might
        // see the link drop without one.
        m_socket->flush();
        m_device->ScheduleReboot();
        break;
    case Listen:
        Answer(message, 0);
        break;
    case QueryRecords: {
        int32_t status = 0;
        // RecordsAnswer also sets status; on an error its payload is empty.
        const QByteArray answer = RecordsAnswer(fields, status);
        Answer(message, status, answer);
        break;
    }
    case PlayBack:
    case Download: {
        if (m_maker != kDahua) {
            Answer(message, codes.notSupported);
            break;
        }
        const QDateTime start = FromFields(fields, "start");
        const QDateTime end = FromFields(fields, "end");
        // StartRecorded does not refuse id 0 as StartLive does, so it is refused here.
        if (!start.isValid() || !end.isValid() || start >= end || id == 0) {
            Answer(message, codes.param);
            break;
        }
        SSimRecording wanted;
        wanted.channel = field("channel");
        wanted.start = start;
        wanted.seconds = static_cast<int>(start.secsTo(end));
        // Playback takes any valid span on an existing channel, recorded or not; only a download
        // is compared with the list.
        if (op == Download) {
            // The recording the library names must be one of the catalogue, values and all.
            bool found = false;
            for (const SSimRecording& r : Recordings(m_device, wanted.channel, start, end)) {
                found = found || (r.start == start && r.End() == end && field("drive") == DriveOf(r)
                                  && field("cluster") == ClusterOf(r) && field("partition") == PartitionOf(r));
            }
            if (!found) {
                Answer(message, codes.noRecord);
                break;
            }
        }
        const int32_t status = StartRecorded(id, op == Download ? EKind::Download : EKind::Playback, wanted);
        Answer(message, status == 0 ? 0 : codes.channel);
        break;
    }
    case PausePlayBack:
    case SeekPlayBack: {
        auto it = m_streams.find(id);
        // Live streams and downloads can be neither paused nor moved.
        if (it == m_streams.end() || it->second.kind != EKind::Playback) {
            Answer(message, codes.param);
            break;
        }
        SStream& s = it->second;
        if (op == PausePlayBack) {
            s.paused = field("pause", 0) != 0;
        } else {
            const auto seconds = static_cast<uint32_t>(fields.value("seconds").toLongLong());
            const qint64 span = s.start.secsTo(s.end);
            qint64 at = seconds;
            // This value says that the position is given in bytes. It is turned into seconds in
            // proportion: byte 1500000 of a 6000000 byte recording of 600 s is second 150, at 25
            // frames a second frame 3750.
            if (seconds == 0xffffffffu) {
                const qint64 bytes = fields.value("bytes").toLongLong();
                at = s.size > 0 ? bytes * span / std::max<qint64>(1, s.size) : 0;
            }
            // Positions outside the recording are pulled to its start or end. The frame number
            // counts through the recording and sets the times and the end, while the position is
            // its place in the repeating loop; both must move together.
            s.frame = std::clamp<qint64>(at, 0, span) * c.fps;
            s.position = static_cast<size_t>(s.frame % static_cast<qint64>(s.loop->size()));
            // Decoding starts at a key frame: go back to the one before.
            while (s.position > 0 && !(*s.loop)[s.position].key) {
                --s.position;
                --s.frame;
            }
        }
        Answer(message, 0);
        break;
    }
    case Info: {
        // The fallback is -2 because -1 is a kind of its own, the device information.
        const QByteArray answer = InfoAnswer(field("kind", -2));
        // InfoAnswer has no status: an empty record means not supported. An entry list configured
        // to be empty is therefore answered that way too.
        Answer(message, answer.isEmpty() ? codes.notSupported : 0, answer);
        break;
    }
    case System: {
        // The record travels as hex text inside a field; SystemCommand checks the decoded size
        // before using it.
        const int32_t status = SystemCommand(field("command"), QByteArray::fromHex(fields.value("record")));
        Answer(message, status);
        break;
    }
    default:
        Answer(message, codes.notSupported);
        break;
    }
}

// Sends an answer in the way the device's malform mode breaks it. The payload is halved before the
// message is encoded, so the frame itself stays correct and only the record inside is too short.
void CSimMakerLink::Answer(const CWireMessage& request, int32_t status, const QByteArray& payload)
{
    CWireMessage answer = AnswerTo(request, status, payload);
    const CSimDevice::Malform mode = m_device->MalformMode();
    // Records cut short: half of what the maker's record needs.
    if (mode == CSimDevice::Malform::BadFields)
        answer.payload = payload.left(payload.size() / 2);
    WriteAnswer(answer, mode);
}

// Sends a message that answers no request. It bypasses WriteStreamMessage, so the frames mode
// leaves download data, progress and Hikvision's stream header whole.
void CSimMakerLink::SendMessage(uint16_t op, const QByteArray& payload)
{
    CWireMessage message;
    message.type = Type(static_cast<Maker>(m_maker), static_cast<Op>(op));
    message.payload = payload;
    Write(message.Encode());
}

// Builds the record list: a 32-bit count, then that many file records in time order. The client's
// max limits it, and a missing max counts as 0, which gives a count of 0 and no records.
QByteArray CSimMakerLink::RecordsAnswer(const QMap<QByteArray, QByteArray>& fields, int32_t& status) const
{
    const SCodes& codes = CodesOf(m_maker);
    if (m_maker != kDahua) {
        status = codes.notSupported;
        return {};
    }
    const int channel = CWireMessage::IntField(fields, "channel", -1);
    const QDateTime from = FromFields(fields, "start");
    const QDateTime to = FromFields(fields, "end");
    const int max = CWireMessage::IntField(fields, "max", 0);
    const SSimDeviceConfig& c = m_device->Config();
    if (channel < 0 || channel >= c.analog + c.digital || !from.isValid() || !to.isValid() || max < 0) {
        status = codes.param;
        return {};
    }
    const QList<SSimRecording> found = Recordings(m_device, channel, from, to);
    const int count = std::min<int>(static_cast<int>(found.size()), max);
    const bool lieAboutCount = m_device->MalformMode() == CSimDevice::Malform::OverCount;
    QByteArray out;
    // In the OverCount mode 5 records are announced as 1005, though only 5 follow.
    PutLe32(out, static_cast<uint32_t>(lieAboutCount ? count + 1000 : count));
    for (int i = 0; i < count; ++i)
        out += RecordFileBytes(m_device, found[i], i);
    status = 0;
    return out;
}

QByteArray CSimMakerLink::RecordFileBytes(const CSimDevice* device, const SSimRecording& r, int index)
{
    DhNet_RecordFile f{};
    f.channel = r.channel;
    CopyText(f.fileName, sizeof f.fileName, QString::fromLatin1(r.name),
             device->MalformMode() != CSimDevice::Malform::LongNames);
    // The field has 32 bits; a larger recording is reported at the highest value instead of
    // wrapping round to a small one.
    f.size = static_cast<uint32_t>(std::min<qint64>(RecordingSize(device, r), 0xffffffffLL));
    f.start = ToDhTime(r.start);
    f.end = ToDhTime(r.End());
    // These three must come from the same functions the download check uses, or a listed recording
    // could not be fetched.
    f.driveNumber = DriveOf(r);
    f.startCluster = ClusterOf(r);
    f.fileType = 0;
    f.importance = 0;
    f.partition = PartitionOf(r);
    return Bytes(f);
}

// Works out the size without building the recording: whole passes of the loop, then the frames
// left over. With 60 s at 25 frames a second and a loop of 40 frames, 1500 frames are 37 passes
// and 20 frames. Each frame counts with its Dahua header, exactly as FrameBytes writes it, since a
// download stops at this byte count.
qint64 CSimMakerLink::RecordingSize(const CSimDevice* device, const SSimRecording& r)
{
    const SSimDeviceConfig& c = device->Config();
    const auto loop = CTestPattern::Get(c.mainWidth, c.mainHeight, c.fps, c.h265);
    if (loop->empty())
        return 0;
    const qint64 frames = qint64(r.seconds) * c.fps;
    qint64 loopBytes = 0;
    for (const auto& f : *loop)
        loopBytes += f.data.size() + static_cast<qint64>(sizeof(DhNet_FrameHeader));
    const auto n = static_cast<qint64>(loop->size());
    qint64 size = frames / n * loopBytes;
    for (qint64 i = 0; i < frames % n; ++i)
        size += (*loop)[static_cast<size_t>(i)].data.size() + static_cast<qint64>(sizeof(DhNet_FrameHeader));
    return size;
}

// Builds the record for one ONVIF information kind. The other makers, and kinds not listed here,
// get an empty result, which the caller answers as not supported.
QByteArray CSimMakerLink::InfoAnswer(int kind) const
{
    if (m_maker != kOnvif)
        return {};
    const SSimDeviceConfig& c = m_device->Config();
    const SSimMakerConfig& maker = c.maker;
    const bool unterminated = m_device->MalformMode() == CSimDevice::Malform::LongNames;
    const bool counts = m_device->MalformMode() == CSimDevice::Malform::OverCount;
    // Without a configured kind, a device with more than one channel is reported as 3, one with a
    // single channel as 0.
    const int onvifKind = maker.onvifKind >= 0 ? maker.onvifKind : c.analog + c.digital > 1 ? 3 : 0;
    switch (kind) {
    case -1: {
        OnvifC_DeviceInformation info{};
        CopyText(info.deviceId, sizeof info.deviceId, c.serial, !unterminated);
        CopyText(info.model, sizeof info.model, c.model, true);
        CopyText(info.firmware, sizeof info.firmware, c.version, true);
        CopyText(info.manufacturer, sizeof info.manufacturer, QStringLiteral("SIM"), true);
        info.deviceKind = onvifKind;
        return Bytes(info);
    }
    case ONVIFC_INFO_CAPABILITIES: {
        OnvifC_Capabilities caps{};
        caps.videoSources = c.analog + c.digital;
        caps.alarmInputs = c.alarmIn;
        caps.alarmOutputs = c.alarmOut;
        caps.relays = c.alarmOut;
        return Bytes(caps);
    }
    case ONVIFC_INFO_CHANNEL_INDEX: {
        QByteArray out;
        // In the OverCount mode the index is 1000, whatever is configured.
        PutLe32(out, static_cast<uint32_t>(counts ? 1000 : maker.onvifIndex));
        return out;
    }
    case ONVIFC_INFO_CHANNELS: {
        // By default the list reaches just to the configured index: index 2 gives entries 0, 1 and
        // 2. With fewer entries configured than that, none carries the channel counts.
        const int entries = maker.onvifEntries >= 0 ? maker.onvifEntries : std::max(0, maker.onvifIndex + 1);
        QByteArray out;
        for (int i = 0; i < entries; ++i) {
            OnvifC_ChannelEntry e{};
            e.id = i;
            CopyText(e.name, sizeof e.name, QStringLiteral("%1 %2").arg(c.name).arg(i), !unterminated);
            if (i == maker.onvifIndex) {
                // Spread over the groups: the library sums them.
                e.analog[0] = c.analog - c.analog / 2;
                // The first part is the total less this half, so odd counts add up again: 5
                // channels are split into 3 and 2.
                e.analog[3] = c.analog / 2;
                e.digital[0] = c.digital - c.digital / 2;
                e.digital[5] = c.digital / 2;
            }
            out += Bytes(e);
        }
        return out;
    }
    default:
        return {};
    }
}

int32_t CSimMakerLink::SystemCommand(int command, const QByteArray& record)
{
    const SCodes& codes = CodesOf(m_maker);
    if (m_maker != kOnvif)
        return codes.notSupported;
    if (command == ONVIFC_SYSTEM_REBOOT) {
        m_socket->flush();
        m_device->ScheduleReboot();
        return 0;
    }
    if (command == ONVIFC_SYSTEM_SET_TIME) {
        // The exact size is required, because the whole structure is filled from these bytes.
        if (record.size() != static_cast<qsizetype>(sizeof(OnvifC_Time)))
            return codes.param;
        OnvifC_Time t{};
        FromBytes(record, 0, t);
        const QDateTime utc(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC);
        // The offset may be at most one day either way.
        if (!utc.isValid() || t.utcMinusLocalMinutes < -24 * 60 || t.utcMinusLocalMinutes > 24 * 60)
            return codes.param;
        m_device->Record(QStringLiteral("SetTime utc=%1 offset=%2")
                             .arg(utc.toString(Qt::ISODate))
                             .arg(t.utcMinusLocalMinutes));
        // The device's own clock: local time = UTC - (UTC - local).
        const QDateTime local = utc.addSecs(-60LL * t.utcMinusLocalMinutes);
        // Noon UTC with an offset of -120 minutes gives 14:00. Rebuilding the value from its date
        // and time drops the UTC mark, so the clock gets plain local time as from the SetTime
        // request.
        m_device->SetClock(QDateTime(local.date(), local.time()));
        return 0;
    }
    return codes.notSupported;
}

// Builds a device's record for the LAN search without link or login, in the layout of its maker.
// Only Dahua and ONVIF have one here; for other vendors the result is empty. The malform modes act
// on the record itself: LongNames leaves text fields without their ending zero, BadFields cuts the
// record in half.
QByteArray CSimMakerLink::SearchAnswer(const CSimDevice* device)
{
    const SSimDeviceConfig& c = device->Config();
    const bool unterminated = device->MalformMode() == CSimDevice::Malform::LongNames;
    const bool cutShort = device->MalformMode() == CSimDevice::Malform::BadFields;
    const uint16_t maker = MakerOfVendor(c.vendor);
    if (maker == kDahua) {
        DhNet_SearchRecord r{};
        // Cut short: half a record, its address no more than five characters.
        CopyText(r.address, sizeof r.address, cutShort ? device->Address().left(5) : device->Address(), !unterminated);
        r.port = device->Port();
        CopyText(r.mask, sizeof r.mask, QStringLiteral("255.0.0.0"), !unterminated);
        CopyText(r.gateway, sizeof r.gateway, QStringLiteral("127.0.0.1"), !unterminated);
        CopyText(r.mac, sizeof r.mac, c.mac, !unterminated);
        CopyText(r.deviceType, sizeof r.deviceType, c.model, !unterminated);
        return cutShort ? Bytes(r).left(int(sizeof r) / 2) : Bytes(r);
    }
    if (maker == kOnvif) {
        OnvifC_SearchRecord r{};
        CopyText(r.serialNumber, sizeof r.serialNumber, c.serial, !unterminated);
        // This address stays terminated in every mode, unlike the fields around it.
        CopyText(r.serviceAddress, sizeof r.serviceAddress,
                 QStringLiteral("%1:%2").arg(device->Address()).arg(device->Port()), true);
        r.deviceKind = c.maker.onvifKind >= 0 ? c.maker.onvifKind : 0;
        CopyText(r.hostName, sizeof r.hostName, c.name, !unterminated);
        CopyText(r.address, sizeof r.address, device->Address(), !unterminated);
        CopyText(r.mask, sizeof r.mask, QStringLiteral("255.0.0.0"), !unterminated);
        CopyText(r.gateway, sizeof r.gateway, QStringLiteral("127.0.0.1"), !unterminated);
        CopyText(r.mac, sizeof r.mac, c.mac, !unterminated);
        r.httpPort = 80;
        r.rtspPort = 554;
        r.servicePort = device->Port();
        return cutShort ? Bytes(r).left(int(sizeof r) / 2) : Bytes(r);
    }
    return {};
}

// ---- streams --------------------------------------------------------------------

int32_t CSimMakerLink::StartLive(uint32_t id, int channel, int type)
{
    const SSimDeviceConfig& c = m_device->Config();
    // Here the channel counts from 0 and the type is 0 or 1 for every maker; Handle has converted
    // them. An id in use is refused, since storing over it would lose the running stream's timer.
    if (id == 0 || m_streams.count(id) != 0 || channel < 0 || channel >= c.analog + c.digital || type < 0 || type > 1)
        return -1;
    SStream s;
    s.kind = EKind::Live;
    s.channel = channel;
    s.type = type;
    s.width = type == 0 ? c.mainWidth : c.subWidth;
    s.height = type == 0 ? c.mainHeight : c.subHeight;
    // Hikvision streams are H.264 only.
    s.loop = CTestPattern::Get(s.width, s.height, c.fps, c.h265 && m_maker != kHik);
    if (s.loop->empty())
        return -1;
    // The tick keeps the id and looks the stream up each time, because the stream may have ended
    // meanwhile. The timer fires only from the event loop, so the stream is in the map before its
    // first tick. At 25 frames a second the interval is 40 ms.
    s.timer = StartTicks(1000 / c.fps, [this, id] { Tick(id); });
    m_streams[id] = s;
    return 0;
}

// Opens a playback or a download of the main stream's pictures over the recording's span. The
// caller has checked the id for 0 and the times; only a used id, a channel out of range or an
// empty loop is refused here.
int32_t CSimMakerLink::StartRecorded(uint32_t id, EKind kind, const SSimRecording& recording)
{
    const SSimDeviceConfig& c = m_device->Config();
    if (m_streams.count(id) != 0 || recording.channel < 0 || recording.channel >= c.analog + c.digital)
        return -1;
    SStream s;
    s.kind = kind;
    s.channel = recording.channel;
    s.width = c.mainWidth;
    s.height = c.mainHeight;
    s.loop = CTestPattern::Get(s.width, s.height, c.fps, c.h265);
    if (s.loop->empty())
        return -1;
    s.start = recording.start;
    s.end = recording.End();
    // A recording of 60 s at 25 frames a second has 1500 frames; Tick counts up to this number.
    s.frames = qint64(recording.seconds) * c.fps;
    s.size = RecordingSize(m_device, recording);
    // Playback at the recording's pace; a download as fast as the link takes it.
    s.timer = StartTicks(kind == EKind::Download ? kDownloadTickMs : 1000 / c.fps, [this, id] { Tick(id); });
    m_streams[id] = s;
    return 0;
}

// Erases the stream, so a reference to it must not be used afterwards; Tick returns right after
// calling this.
void CSimMakerLink::Stop(uint32_t id)
{
    EndStream(m_streams, id);
}

// Wraps one encoded picture as the maker's library expects it: Dahua puts its frame header before
// it, Hikvision takes the bare data, and ONVIF puts a frame record and then a private head before
// it. The time is passed in, because recorded frames carry the recording's time and live ones the
// device's clock.
QByteArray CSimMakerLink::FrameBytes(const SStream& s, const CTestPattern::SFrame& frame, const QDateTime& time) const
{
    const SSimDeviceConfig& c = m_device->Config();
    QByteArray out;
    if (m_maker == kDahua) {
        DhNet_FrameHeader h{};
        std::memcpy(h.magic, DHNET_FRAME_MAGIC, 4);
        h.type = frame.key ? DHNET_FRAME_KEY : DHNET_FRAME_VIDEO;
        h.codec = c.h265 ? 5 : 2;
        h.frameRate = static_cast<uint8_t>(c.fps);
        h.width = static_cast<uint16_t>(s.width);
        h.height = static_cast<uint16_t>(s.height);
        h.time = static_cast<uint32_t>(time.toSecsSinceEpoch());
        // Counts the picture alone, without this header.
        h.payloadLength = static_cast<uint32_t>(frame.data.size());
        out = Bytes(h) + frame.data;
    } else if (m_maker == kHik) {
        out = frame.data;
    } else {
        OnvifC_FrameInfo info{};
        info.kind = ONVIFC_FRAME_VIDEO;
        info.keyFrame = frame.key ? 1 : 0;
        info.width = s.width;
        info.height = s.height;
        info.codec = c.h265 ? 5 : 2;
        info.time = static_cast<uint32_t>(time.toSecsSinceEpoch());
        info.clockRate = 90000;
        // The time one frame lasts in units of the clock above: 3600 at 25 frames a second.
        info.frameTicks = 90000 / c.fps;
        Kalvo_FrameInfo k{};
        k.data = reinterpret_cast<const uint8_t*>(frame.data.constData());
        k.year = time.date().year();
        k.month = time.date().month();
        k.day = time.date().day();
        k.hour = time.time().hour();
        k.minute = time.time().minute();
        k.second = time.time().second();
        k.frameRate = c.fps;
        k.width = static_cast<uint16_t>(s.width);
        k.height = static_cast<uint16_t>(s.height);
        uint8_t head[torvik::kPrivateHeadMax];
        const int headSize = torvik::BuildPrivateHead(k, frame.key ? KALVO_FRAME_KEY : KALVO_FRAME_VIDEO,
                                                      static_cast<int32_t>(frame.data.size()), head);
        // Nothing given to BuildPrivateHead names the codec, so for H.265 the head of a key frame
        // is changed after it is built.
        if (frame.key && c.h265)
            head[4] = 5;
        out = Bytes(info) + QByteArray(reinterpret_cast<const char*>(head), headSize) + frame.data;
    }
    return out;
}

// Sends the next piece of one stream. A download fills a chunk and returns early; playback and
// live streams share the end of the method, which sends one frame per tick. Positions move only
// when something is sent, so a tick skipped for backlog, pause or stall loses no frame.
void CSimMakerLink::Tick(uint32_t id)
{
    auto it = m_streams.find(id);
    if (it == m_streams.end() || m_closed)
        return;
    SStream& s = it->second;
    if (m_socket->bytesToWrite() > kMaxBacklog)
        return;
    const SSimDeviceConfig& c = m_device->Config();

    if (s.kind == EKind::Download) {
        // The file is the recording's frames one after another, cut into chunks. A
        // stalled channel's download may run on to a point short of its end.
        const CSimRecordings& recordings = m_device->Recordings();
        const bool stalled = recordings.Stalled(s.channel);
        const qint64 shortOfEnd = recordings.StallShortOfEnd(s.channel);
        // Not stalled, the limit is the whole size. Stalled with a negative distance, it is what
        // has been sent, so nothing more goes out. Otherwise the download runs on to that distance
        // from the end: 1000 short of 1000000 stops at 999000, and the limit does not fall below
        // what was already sent.
        const qint64 limit = !stalled ? s.size : shortOfEnd < 0 ? s.sent : std::max(s.sent, s.size - shortOfEnd);
        QByteArray chunk;
        PutLe32(chunk, id);
        while (chunk.size() < kDownloadChunk && s.sent < limit) {
            // A frame cut off by the limit keeps its remainder in rest, which goes out before the
            // next frame is built once the limit rises.
            if (s.rest.isEmpty()) {
                if (s.frame >= s.frames)
                    break;
                const CTestPattern::SFrame& frame = (*s.loop)[s.position];
                s.position = (s.position + 1) % s.loop->size();
                // Whole division gives each frame of a second the same time: at 25 frames a
                // second, frame 1499 lies 59 s after the start.
                s.rest = FrameBytes(s, frame, s.start.addSecs(s.frame / c.fps));
                ++s.frame;
            }
            const auto n = static_cast<qsizetype>(std::min<qint64>(s.rest.size(), limit - s.sent));
            chunk += s.rest.left(n);
            s.rest.remove(0, n);
            s.sent += n;
        }
        // The first 4 bytes are the stream id; a chunk with nothing behind it is not sent.
        if (chunk.size() > 4)
            SendMessage(DownloadData, chunk);
        // The end is reported only when the last frame is built and its bytes have gone out, and
        // not while the channel is stalled.
        if (!stalled && s.frame >= s.frames && s.rest.isEmpty()) {
            QByteArray end;
            PutLe32(end, id);
            PutLe32(end, static_cast<uint32_t>(s.size));
            PutLe32(end, static_cast<uint32_t>(-1));
            SendMessage(Progress, end);
            // This erases the stream that s refers to, so it comes after the last use of s.
            Stop(id);
        }
        return;
    }
    if (s.kind == EKind::Playback) {
        if (s.paused)
            return;
        // Playback closes with a progress message holding its whole length in seconds and -1, then
        // ends itself without a stop request.
        if (s.frame >= s.frames) {
            QByteArray end;
            PutLe32(end, id);
            PutLe32(end, static_cast<uint32_t>(s.start.secsTo(s.end)));
            PutLe32(end, static_cast<uint32_t>(-1));
            SendMessage(Progress, end);
            Stop(id);
            return;
        }
    } else if (m_device->Stalled(s.channel, s.type)) {
        return;
    }

    QByteArray payload;
    PutLe32(payload, id);
    // Hikvision's stream header goes out once, in a message of its own before the first frame. The
    // payload is then cut back to the 4 bytes of the id and used again for the frame.
    if (m_maker == kHik && !s.headerSent) {
        s.headerSent = true;
        PutLe32(payload, HKNET_DATA_HEADER);
        payload.append(reinterpret_cast<const char*>(kHikHeader), sizeof kHikHeader);
        SendMessage(Frame, payload);
        payload.truncate(4);
    }
    const CTestPattern::SFrame& frame = (*s.loop)[s.position];
    s.position = (s.position + 1) % s.loop->size();
    // A recorded time follows from the frame number, so it stays right after a pause or a seek.
    const QDateTime time = s.kind == EKind::Playback ? s.start.addSecs(s.frame / c.fps) : m_device->Now();
    ++s.frame;
    PutLe32(payload, m_maker == kHik ? HKNET_DATA_STREAM : 0);
    payload += FrameBytes(s, frame, time);
    // The id and the word after it take 8 bytes, and ONVIF's frame record follows them. The frames
    // mode cuts or garbles only what comes behind, where the Dahua header and ONVIF's private head
    // count as part of the frame.
    const int headSize = 8 + (m_maker == kOnvif ? static_cast<int>(sizeof(OnvifC_FrameInfo)) : 0);

    CWireMessage message;
    message.type = Type(static_cast<Maker>(m_maker), Frame);
    message.payload = payload;
    // The tick count is kept per stream, so each stream runs through the broken forms on its own.
    WriteStreamMessage(message, s.ticks, headSize, true);
}
