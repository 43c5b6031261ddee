/*
 * Runs one device link: it connects, sends requests, and has a reader thread match answers to
 * waiting callers and pass everything else to callbacks. Link state, pending answers, streams and
 * talks are guarded by m_lock, which is released before any callback runs. m_dispatchLock is held
 * from the lookup of a stream or talk to the end of its callback, so a removal can wait for it;
 * where both are held, it is taken before m_lock. Connect must succeed before StartReader, and
 * MarkLoggedIn switches on the reporting of a lost link.
 */
#include "cduskersession.h"

#include "cduskerlibrary.h"
#include "cduskerupgrades.h"
#include "cwirereader.h"
#include "earlyblocks.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Shared by all sessions and atomic, because SetLinkCheck may change them while reader threads are
// using them.
std::atomic<int> g_idleMs{4000};
std::atomic<int> g_boundMs{4000};

// The two little-endian words in front of stream data and voice: a handle and a data kind.
void TakeWords(const QByteArray& payload, Dusker_Handle& handle, int32_t& kind)
{
    const auto* p = reinterpret_cast<const uint8_t*>(payload.constData());
    // Low byte first: 2A 01 00 00 gives 0x12A, which is 298. The top byte is widened to unsigned
    // before the shift so that it does not run into the sign bit of an int. Callers make sure that
    // at least eight bytes are there.
    handle = static_cast<Dusker_Handle>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    kind = static_cast<int32_t>(p[4] | p[5] << 8 | p[6] << 16 | static_cast<uint32_t>(p[7]) << 24);
}

}  // namespace

CDuskerSession::CDuskerSession(Dusker_Handle id, const std::string& address, int port)
    : m_id(id), m_address(address), m_port(port)
{
}

CDuskerSession::~CDuskerSession()
{
    // Once stored, the socket is closed only here. Close merely shuts it down, so its number
    // cannot be reused while a reader or sender still holds it.
    if (m_fd >= 0)
        ::close(m_fd);
}

int32_t CDuskerSession::Connect(int waitMs, int tries)
{
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(m_port));
    // Accepts only a dotted IPv4 address; a host name ends in DUSKER_ERR_PARAM without any
    // connection attempt.
    if (inet_pton(AF_INET, m_address.c_str(), &to.sin_addr) != 1)
        return DUSKER_ERR_PARAM;
    CWireConnect::Result got = CWireConnect::Result::NoDevice;
    const int fd = m_connect.Connect(to, waitMs, tries, &got);
    switch (got) {
    case CWireConnect::Result::Ok: break;
    case CWireConnect::Result::Timeout: return DUSKER_ERR_TIMEOUT;
    case CWireConnect::Result::Resources: return DUSKER_ERR_NO_RESOURCES;
    case CWireConnect::Result::Cancelled: return DUSKER_ERR_NOT_INIT;
    default: return DUSKER_ERR_NO_DEVICE;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    // Close may have run after the connection came up but before this lock. It then saw m_fd as -1
    // and had nothing to shut down, so the new socket has to be closed here.
    if (m_closing) {
        ::close(fd);
        return DUSKER_ERR_NOT_INIT;
    }
    m_fd = fd;
    m_online = true;
    return DUSKER_NOERROR;
}

void CDuskerSession::StartReader()
{
    // The reader function holds this reference, so the session cannot be destroyed while
    // ReaderLoop runs, even when the tables have dropped it.
    std::shared_ptr<CDuskerSession> self = shared_from_this();
    m_reader.Start(
        [this] {
            std::lock_guard<std::mutex> guard(m_lock);
            return m_closing;
        },
        [self] { self->ReaderLoop(); });
}

bool CDuskerSession::OnReaderThread() const
{
    return m_reader.OnIt();
}

bool CDuskerSession::Online() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_online;
}

bool CDuskerSession::SendAll(const QByteArray& bytes)
{
    // Held for the whole loop: send may take only part of the bytes, and another thread's message
    // must not land in the middle of this one.
    std::lock_guard<std::mutex> guard(m_sendLock);
    const char* p = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        // MSG_NOSIGNAL turns a write to a closed link into an error return; otherwise SIGPIPE
        // could end the process.
        const ssize_t n = ::send(m_fd, p, left, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

int32_t CDuskerSession::Request(uint16_t type, const WireFields& fields, WireFields* answer, int waitMs)
{
    QByteArray payload;
    const int32_t status = RequestRaw(type, fields, answer != nullptr ? &payload : nullptr, waitMs);
    // A negative status is passed on without decoding, and the caller's fields are then left
    // untouched.
    if (answer != nullptr && status >= 0 && !CWireMessage::DecodeFields(payload, *answer))
        return DUSKER_ERR_PROTOCOL;
    return status;
}

int32_t CDuskerSession::RequestRaw(uint16_t type, const WireFields& fields, QByteArray* payload, int waitMs)
{
    return RequestBinary(type, CWireMessage::EncodeFields(fields), payload, waitMs);
}

bool CDuskerSession::Post(uint16_t type, const QByteArray& payload)
{
    CWireMessage message;
    message.type = type;
    message.payload = payload;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_online)
            return false;
        message.sequence = m_nextSequence++;
    }
    return SendAll(message.Encode());
}

int32_t CDuskerSession::RequestBinary(uint16_t type, const QByteArray& request, QByteArray* payload, int waitMs)
{
    CWireMessage message;
    message.type = type;
    message.payload = request;
    // On the reader thread a wait would block the very thread that has to read the answer, so the
    // request is sent without a pending entry and success means only that it went out.
    const bool wait = !OnReaderThread();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_online)
            return m_lostReason;
        message.sequence = m_nextSequence++;
        // Entered before the message is sent. A fast answer could otherwise reach Dispatch first
        // and be dropped as one nobody asked for.
        if (wait)
            m_pending[message.sequence] = SPending();
    }
    if (!SendAll(message.Encode())) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pending.erase(message.sequence);
        return DUSKER_ERR_OFFLINE;
    }
    if (!wait)
        return DUSKER_NOERROR;

    std::unique_lock<std::mutex> lock(m_lock);
    // Ends when the answer is in, when the link goes down or when the time is up. A wait of zero
    // or less becomes 1 ms. The result is false only if the time ran out with the link still up
    // and no answer.
    const bool answered = m_answered.wait_for(lock, std::chrono::milliseconds(std::max(1, waitMs)), [&] {
        auto it = m_pending.find(message.sequence);
        return it == m_pending.end() || it->second.done || !m_online;
    });
    auto it = m_pending.find(message.sequence);
    SPending pending;
    // The entry is removed whatever the outcome, so an answer that comes after a time-out finds
    // nothing to fill in.
    if (it != m_pending.end()) {
        pending = std::move(it->second);
        m_pending.erase(it);
    }
    // An answer that arrived counts even if the link dropped right after it. Without one, a lost
    // link gives m_lostReason and a silent device gives DUSKER_ERR_TIMEOUT.
    if (!pending.done)
        return answered ? m_lostReason : DUSKER_ERR_TIMEOUT;
    if (payload != nullptr)
        *payload = std::move(pending.payload);
    return pending.status;
}

void CDuskerSession::Close()
{
    int fd = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Set together with m_online under one lock, so LinkLost sees a wanted end: it calls no
        // disconnect callbacks and keeps DUSKER_ERR_BAD_HANDLE as the reason for later requests.
        m_closing = true;
        m_online = false;
        m_lostReason = DUSKER_ERR_BAD_HANDLE;
        fd = m_fd;
    }
    // From here on m_lock must be free: woken callers need it to take their results, and the
    // reader takes it in LinkLost before it can end.
    m_connect.Cancel();
    m_answered.notify_all();
    // Wakes a reader or sender blocked on the socket, while the descriptor stays valid for them.
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
    m_reader.End();
}

void CDuskerSession::SetLinkCheck(int idleMs, int boundMs)
{
    g_idleMs = idleMs;
    g_boundMs = boundMs;
}

void CDuskerSession::ReaderLoop()
{
    int32_t reason = DUSKER_ERR_OFFLINE;
    CWireReader reader(m_fd);
    // A device that lost power or cable never closes the link: a quiet link is asked
    // once with a keep-alive, and anything that comes back shows the device is there.
    bool asked = false;
    for (;;) {
        CWireMessage message;
        // With the default times a silent device is given up after 4000 ms of quiet plus 4000 ms
        // for the keep-alive, about 8 seconds. The times are read anew on each pass, so a change
        // applies from the next wait.
        const CWireReader::Result got = reader.Next(message, asked ? g_boundMs.load() : g_idleMs.load());
        if (got == CWireReader::Result::TimedOut) {
            if (asked) {
                reason = DUSKER_ERR_TIMEOUT;
                break;
            }
            asked = true;
            Post(CWireMessage::KeepAlive, QByteArray());
            continue;
        }
        if (got != CWireReader::Result::Message) {
            if (got == CWireReader::Result::Bad)
                reason = DUSKER_ERR_PROTOCOL;
            break;
        }
        asked = false;
        Dispatch(message);
    }
    // A broken peer must see the link end too, not keep sending into it.
    ::shutdown(m_fd, SHUT_RDWR);
    LinkLost(reason);
}

void CDuskerSession::Dispatch(const CWireMessage& message)
{
    if (message.type & CWireMessage::AnswerBit) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_pending.find(message.sequence);
            if (it == m_pending.end())
                return;  // late answer after a time-out, or never asked
            it->second.done = true;
            it->second.status = message.status;
            it->second.payload = message.payload;
        }
        // All callers wait on one condition variable, so all are woken and each checks its own
        // sequence number.
        m_answered.notify_all();
    } else if (message.type == CWireMessage::Frame || message.type == CWireMessage::Progress
               || message.type == CWireMessage::FileData) {
        Dusker_Handle stop = 0;
        bool delivered = false;
        {
            // Held across the delivery, including the file write, so that RemoveTransfer closes
            // the file only when the write is over.
            std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
            delivered = m_transfers.Deliver(message, stop);
        }
        if (stop != 0) {
            WireFields fields;
            fields.insert("stream", QByteArray::number(stop));
            // This runs on the reader thread, so the request is only sent and the wait of 0 is
            // never used.
            Request(CWireMessage::StopGetFile, fields, nullptr, 0);
        }
        // Playback and live frames share one message type. Transfers are tried first, and a handle
        // unknown to them is looked up among the live streams.
        if (!delivered && message.type == CWireMessage::Frame)
            DeliverFrame(message);
    } else if (message.type == CWireMessage::Event) {
        DeliverEvent(message);
    } else if (message.type == CWireMessage::Voice) {
        DeliverVoice(message);
    } else if (message.type == CWireMessage::UpgradeReport) {
        std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
        CDuskerUpgrades::Instance().OnReport(m_id, message.payload);
    }
}

void CDuskerSession::DeliverFrame(const CWireMessage& message)
{
    if (message.payload.size() <= 8)
        return;
    Dusker_Handle stream = 0;
    int32_t kind = 0;
    TakeWords(message.payload, stream, kind);
    // Taken before the lookup: RemoveStream erases the entry and then waits for this lock, so
    // either the lookup finds nothing or the removal waits until the callback is done.
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
    SStream entry;
    std::vector<QByteArray> early;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_streams.find(stream);
        if (it == m_streams.end())
            return;
        entry = it->second;
        if (entry.callback == nullptr) {
            // The device streams from its answer on, and the caller can only set the
            // callback after that answer: its key frame must not be lost meanwhile.
            if (entry.awaitingCallback) {
                std::vector<QByteArray>& kept = m_early[stream];
                // The first blocks are kept and later ones dropped once kMaxEarlyBlocks is
                // reached, since the key frame comes at the start.
                if (kept.size() < kMaxEarlyBlocks)
                    kept.push_back(message.payload);
            }
            return;
        }
        auto held = m_early.find(stream);
        if (held != m_early.end()) {
            // Kept blocks go out when the first frame after SetStreamCallback arrives, ahead of
            // that frame and in their order of arrival. Erasing the entry makes sure they go out
            // only once.
            early.swap(held->second);
            m_early.erase(held);
        }
    }
    // The callback may keep the pointer only while it runs; the payload outlives that.
    auto deliver = [&](const QByteArray& payload) {
        Dusker_Handle handle = 0;
        int32_t blockKind = 0;
        TakeWords(payload, handle, blockKind);
        // The data starts after the two words: a payload of 1032 bytes reaches the callback as
        // 1024 bytes from offset 8.
        entry.callback(stream, blockKind, reinterpret_cast<unsigned char*>(const_cast<char*>(payload.constData())) + 8,
                       static_cast<int32_t>(payload.size() - 8), entry.user);
    };
    for (const QByteArray& payload : early)
        deliver(payload);
    deliver(message.payload);
}

void CDuskerSession::DeliverVoice(const CWireMessage& message)
{
    // Talk id and data kind, then at least one byte of audio.
    if (message.payload.size() <= 8)
        return;
    Dusker_Handle talk = 0;
    int32_t kind = 0;
    TakeWords(message.payload, talk, kind);
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
    STalk entry;
    // Voice of a talk that has ended, or never was, is dropped.
    if (!Lookup(m_talks, talk, entry) || entry.callback == nullptr)
        return;
    entry.callback(talk, const_cast<char*>(message.payload.constData() + 8),
                   static_cast<int32_t>(message.payload.size() - 8), kind, entry.user);
}

void CDuskerSession::DeliverEvent(const CWireMessage& message)
{
    WireFields fields;
    if (!CWireMessage::DecodeFields(message.payload, fields))
        return;
    Dusker_AlarmInfo info{};
    info.channel = CWireMessage::IntField(fields, "channel");
    info.event = CWireMessage::IntField(fields, "event");
    info.status = CWireMessage::IntField(fields, "status");
    info.year = CWireMessage::IntField(fields, "year");
    info.month = CWireMessage::IntField(fields, "month");
    info.day = CWireMessage::IntField(fields, "day");
    info.weekday = CWireMessage::IntField(fields, "weekday");
    info.hour = CWireMessage::IntField(fields, "hour");
    info.minute = CWireMessage::IntField(fields, "minute");
    info.second = CWireMessage::IntField(fields, "second");
    // Cut to one byte less than the array; as info starts zeroed, the serial number always ends in
    // a zero byte.
    const QByteArray serial = fields.value("serial").left(sizeof info.serialNumber - 1);
    memcpy(info.serialNumber, serial.constData(), static_cast<size_t>(serial.size()));

    const CDuskerLibrary::SCallbacks callbacks = CDuskerLibrary::Instance().Callbacks();
    if (callbacks.message == nullptr)
        return;
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
    callbacks.message(m_id, reinterpret_cast<char*>(&info), static_cast<int32_t>(sizeof info),
                      callbacks.messageUser);
}

void CDuskerSession::LinkLost(int32_t reason)
{
    std::vector<Dusker_Handle> streams;
    bool report = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const bool wasClosing = m_closing;
        m_online = false;
        if (!wasClosing)
            m_lostReason = reason == DUSKER_ERR_PROTOCOL ? DUSKER_ERR_PROTOCOL : DUSKER_ERR_OFFLINE;
        // A logout or a failed login is not a loss: no callbacks then.
        report = !wasClosing && m_loggedIn;
        // Handles are copied so that a callback may remove streams while the loop below is
        // running.
        for (const auto& s : m_streams)
            streams.push_back(s.first);
    }
    // Callers still waiting for an answer return now with the reason set above instead of sitting
    // out their full time.
    m_answered.notify_all();
    if (!report)
        return;
    const CDuskerLibrary::SCallbacks callbacks = CDuskerLibrary::Instance().Callbacks();
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
    // Each stream is reported before the login itself, so the login's disconnect callback comes
    // last.
    if (callbacks.subDisconnect != nullptr) {
        for (Dusker_Handle s : streams)
            callbacks.subDisconnect(m_id, s, 0, callbacks.subDisconnectUser);
    }
    if (callbacks.disconnect != nullptr) {
        // The callback takes a writable, zero-terminated string; this copy lives only until the
        // callback returns.
        std::vector<char> address(m_address.begin(), m_address.end());
        address.push_back('\0');
        callbacks.disconnect(m_id, address.data(), m_port, callbacks.disconnectUser);
    }
}

bool CDuskerSession::MarkLoggedIn()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Check and flag share one lock with LinkLost. Either the loss came first and the caller gets
    // false, or it comes later and goes to the callbacks; it is never missed or told twice.
    m_loggedIn = m_online;
    return m_online;
}

void CDuskerSession::AddStream(Dusker_Handle stream)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_streams[stream] = SStream();
}

void CDuskerSession::SetStreamCallback(Dusker_Handle stream, Dusker_RealDataCallBack callback, void* user)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_streams.find(stream);
        if (it == m_streams.end())
            return;
        it->second.callback = callback;
        it->second.user = user;
        // A null callback ends the waiting too: frames are then dropped, not kept.
        it->second.awaitingCallback = false;
        if (callback == nullptr)
            m_early.erase(stream);
    }
    // Only clearing the callback has to wait. When it is replaced, a call to the previous one may
    // still be running on return.
    if (callback == nullptr)
        WaitForCallbacks();
}

void CDuskerSession::RemoveStream(Dusker_Handle stream)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_streams.erase(stream);
        m_early.erase(stream);
    }
    // The entry must be gone before the wait; in the reverse order a new callback could start in
    // between.
    WaitForCallbacks();
}

bool CDuskerSession::RemoveTransfer(Dusker_Handle handle)
{
    int fd = -1;
    if (!m_transfers.Take(handle, fd))
        return false;
    // Deliver works on a copy of the transfer and may still be writing to its file. Closing before
    // this wait could let the descriptor number pass to another file in the middle of a write.
    WaitForCallbacks();
    if (fd >= 0)
        ::close(fd);
    return true;
}

void CDuskerSession::AddTalk(Dusker_Handle talk, Dusker_TalkDataCallBack callback, void* user)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_talks[talk] = STalk{callback, user};
}

void CDuskerSession::RemoveTalk(Dusker_Handle talk)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_talks.erase(talk);
    }
    WaitForCallbacks();
}

bool CDuskerSession::SendOneWay(uint16_t type, const QByteArray& payload)
{
    if (!Online())
        return false;
    // Unlike Post, this takes no number from m_nextSequence; the message keeps its default
    // sequence.
    CWireMessage message;
    message.type = type;
    message.payload = payload;
    return SendAll(message.Encode());
}

// Taking the lock and letting it go is the whole wait. Callers must have released m_lock, because
// the reader takes it while holding this one.
void CDuskerSession::WaitForCallbacks()
{
    // Recursive: from inside a callback this returns at once instead of deadlocking.
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchLock);
}
