/*
 * Answers one link's requests to search, play and download a device's recordings. Handle
 * dispatches by message type: searches go through SearchAnswer and may be answered late, while
 * Open turns a name or time span into media and starts a CSimTransfer. That transfer is kept in
 * m_transfers under the stream id the client chose, which later control and stop requests use to
 * find it. Failures travel as negative status codes in the answer.
 */
#include "csimrecordservice.h"

#include "csimconnection.h"
#include "csimdevice.h"
#include "csimtransfer.h"
#include "cwirerecord.h"

#include <QTimer>

namespace {

// The device answers at most this many recordings per search request.
constexpr int kPage = 64;

// Builds keys such as "byear" from the prefix. A missing month or day makes the result invalid,
// which callers refuse; a bad time beside a valid date becomes midnight, as Qt defines it.
QDateTime FieldTime(const WireFields& f, const char* prefix)
{
    auto v = [&](const char* key) { return CWireMessage::IntField(f, (QByteArray(prefix) + key).constData(), -1); };
    return QDateTime(QDate(v("year"), v("month"), v("day")), QTime(v("hour"), v("minute"), v("second")));
}

void PutTime(int32_t (&out)[6], const QDateTime& t)
{
    out[0] = t.date().year();
    out[1] = t.date().month();
    out[2] = t.date().day();
    out[3] = t.time().hour();
    out[4] = t.time().minute();
    out[5] = t.time().second();
}

}  // namespace

CSimRecordService::CSimRecordService(CSimConnection* link, CSimDevice* device)
    : QObject(link), m_link(link), m_device(device)
{
}

bool CSimRecordService::Handle(const CWireMessage& message, const WireFields& fields)
{
    const auto id = static_cast<uint32_t>(CWireMessage::IntField(fields, "stream", 0));
    switch (message.type) {
    case CWireMessage::FindFile:
        Search(message, fields);
        return true;
    case CWireMessage::PlayByName:
    case CWireMessage::PlayByTime:
    case CWireMessage::GetFile:
    case CWireMessage::GetFileByTime: {
        WireFields answer;
        // Open has already called Start when the answer goes out, so anything Start sent at once
        // would reach the client before it.
        const int32_t status = Open(message, fields, answer);
        m_link->Answer(message, status, CWireMessage::EncodeFields(answer));
        return true;
    }
    case CWireMessage::PlayControl: {
        auto it = m_transfers.find(id);
        // An unknown or already stopped stream gives -10003; a missing action or value is passed
        // on as -1.
        const int32_t status = it == m_transfers.end()
            ? -10003
            : it->second->Control(CWireMessage::IntField(fields, "action", -1), CWireMessage::IntField(fields, "value", -1));
        m_link->Answer(message, status);
        return true;
    }
    case CWireMessage::StopPlayback:
    case CWireMessage::StopGetFile:
        // Either stop request ends either kind of transfer, as only the id is looked up.
        m_link->Answer(message, Stop(id));
        return true;
    default:
        return false;
    }
}

void CSimRecordService::Search(const CWireMessage& message, const WireFields& fields)
{
    QByteArray payload;
    // The result is fixed before the delay, so a setting changed meanwhile does not alter this
    // answer.
    const int32_t status = SearchAnswer(fields, payload);
    const int delay = m_device->Config().searchAnswerMs;
    if (delay <= 0) {
        m_link->Answer(message, status, payload);
        return;
    }
    // Other requests of the link, another channel's search among them, go on meanwhile;
    // a link that closes first takes the answer with it.
    QTimer::singleShot(delay, this, [this, message, status, payload] { m_link->Answer(message, status, payload); });
}

int32_t CSimRecordService::SearchAnswer(const WireFields& fields, QByteArray& payload)
{
    // A set failure wins over the field checks, so even a malformed search gets that status.
    const CSimRecordings& catalogue = m_device->Recordings();
    if (catalogue.SearchFailure() != 0)
        return catalogue.SearchFailure();
    const int channel = CWireMessage::IntField(fields, "channel", -1);
    const int type = CWireMessage::IntField(fields, "type", 0);
    const int max = CWireMessage::IntField(fields, "max", 0);
    const QDateTime begin = FieldTime(fields, "b");
    const QDateTime end = FieldTime(fields, "e");
    const SSimDeviceConfig& c = m_device->Config();
    if (channel < 0 || channel >= c.analog + c.digital || max < 1 || !begin.isValid() || !end.isValid())
        return -10002;
    const CSimDevice::Malform malform = m_device->MalformMode();
    QList<CWireRecord> records;
    for (const SSimRecording& r : catalogue.Search(channel, type, begin, end, std::min(kPage, max))) {
        CWireRecord w;
        w.channel = r.channel;
        // Rounds up to whole KB: 1024 bytes give 1 and 1025 give 2.
        w.sizeKb = int32_t((catalogue.File(r).Bytes() + 1023) / 1024);
        w.hint = r.Type();
        PutTime(w.begin, r.start);
        PutTime(w.end, r.End());
        w.name = r.name;
        if (malform == CSimDevice::Malform::LongNames)
            w.name = r.name + QByteArray(200, 'n');
        records.append(w);
    }
    // The count is kept apart from the list so that OverCount can claim more records than the
    // payload carries.
    uint32_t claimed = uint32_t(records.size());
    if (malform == CSimDevice::Malform::OverCount)
        claimed = 100000;
    if (malform == CSimDevice::Malform::StuckPage) {
        // A full page that ends where the request began: paging on it never moves.
        CWireRecord w;
        w.channel = channel;
        PutTime(w.begin, begin.addSecs(-10));
        PutTime(w.end, begin);
        w.name = "/stuck[R].h264";
        // Replaces whatever the search found, even an empty result, with kPage copies of one
        // record.
        records = QList<CWireRecord>(kPage, w);
        claimed = kPage;
    }
    payload = CWireRecord::Encode(claimed, records);
    return 0;
}

int32_t CSimRecordService::Open(const CWireMessage& message, const WireFields& fields, WireFields& answer)
{
    const auto id = static_cast<uint32_t>(CWireMessage::IntField(fields, "stream", 0));
    // 0 is also what a missing field reads as. An id in use is refused, since storing a second
    // transfer under it would lose the pointer to the first.
    if (id == 0 || m_transfers.count(id) != 0)
        return -10002;
    const CSimRecordings& catalogue = m_device->Recordings();
    const bool byName = message.type == CWireMessage::PlayByName || message.type == CWireMessage::GetFile;
    CSimMedia media;
    int channel = 0;
    if (byName) {
        SSimRecording r;
        if (!catalogue.Find(fields.value("name"), r))
            return -10002;
        media = catalogue.File(r);
        channel = r.channel;
    } else {
        channel = CWireMessage::IntField(fields, "channel", -1);
        const QDateTime begin = FieldTime(fields, "b");
        const QDateTime end = FieldTime(fields, "e");
        media = catalogue.Span(channel, begin, end);
        // Invalid or reversed times and an unknown channel end here too, because Span gives no
        // frames for them.
        if (media.FrameCount() == 0)
            return -10002;  // nothing recorded in that span
        // Only a download by time gets a name in its answer; the other three requests get just the
        // size.
        if (message.type == CWireMessage::GetFileByTime) {
            QByteArray name = QStringLiteral("%1_%2_%3.h264")
                                  .arg(channel + 1, 2, 10, QLatin1Char('0'))
                                  .arg(begin.toString("yyyyMMddHHmmss"), end.toString("yyyyMMddHHmmss"))
                                  .toLatin1();
            if (m_device->MalformMode() == CSimDevice::Malform::DotDot)
                name = "../" + name.left(20) + ".h264";
            answer.insert("name", name);
        }
    }
    const bool playback = message.type == CWireMessage::PlayByName || message.type == CWireMessage::PlayByTime;
    auto* transfer = new CSimTransfer(id, playback ? CSimTransfer::Kind::Playback : CSimTransfer::Kind::Download,
                                      channel, media, m_link, m_device);
    // Stored before Start, so the id is taken by the time the transfer runs.
    m_transfers[id] = transfer;
    answer.insert("size", QByteArray::number(media.Bytes()));
    transfer->Start(message.type == CWireMessage::GetFileByTime);
    return 0;
}

// Deletes the transfer and frees its id for a new Open; a second stop for the same id gives
// -10003. The entry is erased last because the iterator still leads to the pointer being deleted.
int32_t CSimRecordService::Stop(uint32_t id)
{
    auto it = m_transfers.find(id);
    if (it == m_transfers.end())
        return -10003;
    delete it->second;  // its timer must not send another frame
    m_transfers.erase(it);
    return 0;
}
