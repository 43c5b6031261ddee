#pragma once

#include "cwiremessage.h"
#include "dusker.h"

#include <map>
#include <mutex>

// The playbacks and downloads of one login: their callbacks and, for a download, the
// file it writes. Deliver runs on the login's reader thread; the session holds its
// dispatch lock around it, so a removal can wait for a callback that is running.
class CDuskerTransfers
{
public:
    enum class Kind { Playback, Download };
    struct STransfer {
        Kind kind = Kind::Playback;
        Dusker_RealDataCallBack data = nullptr;
        void* dataUser = nullptr;
        Dusker_DownloadPosCallBack position = nullptr;
        void* positionUser = nullptr;
        int fd = -1;          // download target, owned here
        bool failed = false;  // a write failed: no more data or progress
    };

    CDuskerTransfers() = default;
    ~CDuskerTransfers();
    CDuskerTransfers(const CDuskerTransfers&) = delete;
    CDuskerTransfers& operator=(const CDuskerTransfers&) = delete;

    void Add(Dusker_Handle handle, const STransfer& transfer);
    bool SetFile(Dusker_Handle handle, int fd);
    bool Has(Dusker_Handle handle, Kind kind) const;
    // Forgets the transfer and hands its file over (-1 for none); false when it was not
    // there. The caller closes the file once no delivery runs any more.
    bool Take(Dusker_Handle handle, int& fd);

    // Frame, progress and file-data messages; false when the message names no transfer.
    // A download whose file cannot be written any more is named in stopAfter.
    bool Deliver(const CWireMessage& message, Dusker_Handle& stopAfter);

private:
    mutable std::mutex m_lock;
    std::map<Dusker_Handle, STransfer> m_transfers;
};
