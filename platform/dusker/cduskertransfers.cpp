/*
 * Routes playback and download messages to the callbacks of their transfer and writes downloaded
 * data to its file. A transfer is added under its handle, may get a file later, and gives the file
 * up again when it is taken out. The table lock is not held during callbacks or file writes, so
 * the caller must hold off closing a taken file until a running Deliver has ended.
 */
#include "cduskertransfers.h"

#include <cerrno>
#include <unistd.h>

namespace {

int32_t Le32(const char* p)
{
    return static_cast<int32_t>(CWireMessage::Le32(p));
}

bool WriteAll(int fd, const char* p, size_t size)
{
    // write may accept only part of the data, so it goes on from where it stopped; a size of 0
    // succeeds without a write.
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

CDuskerTransfers::~CDuskerTransfers()
{
    // Files of transfers that were never taken out still belong to the table and are closed here.
    for (auto& t : m_transfers) {
        if (t.second.fd >= 0)
            ::close(t.second.fd);
    }
}

void CDuskerTransfers::Add(Dusker_Handle handle, const STransfer& transfer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_transfers[handle] = transfer;
}

bool CDuskerTransfers::SetFile(Dusker_Handle handle, int fd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_transfers.find(handle);
    // The transfer is already gone, so the descriptor is not stored and stays with the caller.
    if (it == m_transfers.end())
        return false;
    it->second.fd = fd;
    return true;
}

bool CDuskerTransfers::Has(Dusker_Handle handle, Kind kind) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_transfers.find(handle);
    return it != m_transfers.end() && it->second.kind == kind;
}

bool CDuskerTransfers::Take(Dusker_Handle handle, int& fd)
{
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_transfers.find(handle);
    if (it == m_transfers.end())
        return false;
    // Passes the file to the caller, who has to close it; a negative value means there was none.
    fd = it->second.fd;
    m_transfers.erase(it);
    return true;
}

bool CDuskerTransfers::Deliver(const CWireMessage& message, Dusker_Handle& stopAfter)
{
    stopAfter = 0;
    const QByteArray& payload = message.payload;
    if (payload.size() < 4)
        return false;
    const Dusker_Handle handle = Le32(payload.constData());
    STransfer t;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_transfers.find(handle);
        if (it == m_transfers.end())
            return false;
        // Works on a copy so that the callbacks run without m_lock and may themselves take this
        // transfer out.
        t = it->second;
    }
    // Still reported as delivered, so the session does not look for a live stream with this
    // handle.
    if (t.failed)
        return true;
    const char* p = payload.constData();
    if (message.type == CWireMessage::Frame) {
        // Handle and data kind fill the first 8 bytes: a payload of 1000 bytes gives 992 bytes of
        // data.
        if (t.kind == Kind::Playback && t.data != nullptr && payload.size() > 8)
            t.data(handle, Le32(p + 4), reinterpret_cast<unsigned char*>(const_cast<char*>(p + 8)),
                   static_cast<int32_t>(payload.size() - 8), t.dataUser);
    } else if (message.type == CWireMessage::Progress) {
        if (payload.size() >= 12 && t.position != nullptr)
            t.position(handle, Le32(p + 4), Le32(p + 8), t.positionUser);
    } else if (message.type == CWireMessage::FileData && t.kind == Kind::Download) {
        // File data has only the handle in front and no kind: 4100 bytes carry 4096 bytes of file.
        const size_t size = static_cast<size_t>(payload.size() - 4);
        if (t.fd >= 0 && !WriteAll(t.fd, p + 4, size)) {
            // A file that cannot be written is not finished: no progress from now on.
            std::lock_guard<std::mutex> guard(m_lock);
            // Looked up again because the transfer may have been taken out during the write.
            auto it = m_transfers.find(handle);
            if (it != m_transfers.end())
                it->second.failed = true;
            stopAfter = handle;
            return true;
        }
        if (t.data != nullptr && size > 0)
            t.data(handle, DUSKER_DATA_STREAM, reinterpret_cast<unsigned char*>(const_cast<char*>(p + 4)),
                   static_cast<int32_t>(size), t.dataUser);
    }
    return true;
}
