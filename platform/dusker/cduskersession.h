#pragma once

#include "cduskertransfers.h"
#include "creaderthread.h"
#include "cwireconnect.h"
#include "cwiremessage.h"
#include "dusker.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// One login: the TCP link to a device, its reader thread (which also delivers the
// login's callbacks), the answers awaited by callers and the live streams.
class CDuskerSession : public std::enable_shared_from_this<CDuskerSession>
{
public:
    CDuskerSession(Dusker_Handle id, const std::string& address, int port);
    ~CDuskerSession();
    CDuskerSession(const CDuskerSession&) = delete;
    CDuskerSession& operator=(const CDuskerSession&) = delete;

    Dusker_Handle Id() const { return m_id; }
    const std::string& Address() const { return m_address; }
    int Port() const { return m_port; }

    // How long a quiet link waits before its keep-alive, and for the answer to it.
    static void SetLinkCheck(int idleMs, int boundMs);

    // 0 when connected, else a Dusker error code; a Close from another thread (the
    // library's cleanup) ends the attempt.
    int32_t Connect(int waitMs, int tries);
    void StartReader();
    // The device's status (0 or positive success, negative error) or a local error.
    // From the reader thread the request is only sent: nobody could read the answer.
    int32_t Request(uint16_t type, const WireFields& fields, WireFields* answer, int waitMs);
    // The same with the answer's payload as it came (binary answers).
    int32_t RequestRaw(uint16_t type, const WireFields& fields, QByteArray* payload, int waitMs);
    // The same with binary payloads both ways.
    int32_t RequestBinary(uint16_t type, const QByteArray& payload, QByteArray* answer, int waitMs);
    // Sends a message that gets no answer; false when the link is down.
    bool Post(uint16_t type, const QByteArray& payload);
    // Ends the link; waits for the reader unless called on it.
    void Close();
    bool Online() const;
    // From now on a loss of the link is reported through the disconnect callbacks;
    // false when it was lost already.
    bool MarkLoggedIn();

    void AddStream(Dusker_Handle stream);
    // Returns once no callback of the stream runs any more (except one the caller is in).
    void SetStreamCallback(Dusker_Handle stream, Dusker_RealDataCallBack callback, void* user);
    void RemoveStream(Dusker_Handle stream);

    // Playbacks and downloads: frames, progress and file data go to their callbacks.
    CDuskerTransfers& Transfers() { return m_transfers; }
    // Returns once no callback of the transfer runs any more; closes its file then.
    bool RemoveTransfer(Dusker_Handle handle);

    // Talk: the device's voice reaches the callback from the reader thread until
    // RemoveTalk returns (except a callback the caller is in).
    void AddTalk(Dusker_Handle talk, Dusker_TalkDataCallBack callback, void* user);
    void RemoveTalk(Dusker_Handle talk);
    // One message that the device does not answer; false when the link is down.
    bool SendOneWay(uint16_t type, const QByteArray& payload);

private:
    struct SPending {
        bool done = false;
        int32_t status = 0;
        QByteArray payload;
    };
    struct SStream {
        Dusker_RealDataCallBack callback = nullptr;
        void* user = nullptr;
        // Until the first callback is set, the stream's blocks are kept for it.
        bool awaitingCallback = true;
    };
    struct STalk {
        Dusker_TalkDataCallBack callback = nullptr;
        void* user = nullptr;
    };

    bool SendAll(const QByteArray& bytes);
    void ReaderLoop();
    void Dispatch(const CWireMessage& message);
    void DeliverFrame(const CWireMessage& message);
    void DeliverEvent(const CWireMessage& message);
    void DeliverVoice(const CWireMessage& message);
    void LinkLost(int32_t reason);
    // A copy of the entry of a stream or talk, taken under m_lock.
    template <typename Map>
    bool Lookup(const Map& map, Dusker_Handle handle, typename Map::mapped_type& out) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = map.find(handle);
        if (it == map.end())
            return false;
        out = it->second;
        return true;
    }
    void WaitForCallbacks();
    bool OnReaderThread() const;

    const Dusker_Handle m_id;
    const std::string m_address;
    const int m_port;
    int m_fd = -1;
    CWireConnect m_connect;
    CReaderThread m_reader;

    std::mutex m_sendLock;
    mutable std::mutex m_lock;
    std::condition_variable m_answered;
    std::map<uint32_t, SPending> m_pending;
    uint32_t m_nextSequence = 1;
    bool m_online = false;
    bool m_closing = false;
    bool m_loggedIn = false;
    int32_t m_lostReason = DUSKER_ERR_OFFLINE;
    std::map<Dusker_Handle, SStream> m_streams;
    // Blocks that came between the start answer and the first callback (under m_lock).
    std::map<Dusker_Handle, std::vector<QByteArray>> m_early;
    CDuskerTransfers m_transfers;
    std::map<Dusker_Handle, STalk> m_talks;

    // Held while any callback of this login runs, so that a stop can wait it out.
    std::recursive_mutex m_dispatchLock;
};
