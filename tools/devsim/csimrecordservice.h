#pragma once

#include "cwiremessage.h"

#include <QObject>

#include <map>

class CSimConnection;
class CSimDevice;
class CSimTransfer;

// The recording requests of one client link: search, playback and download by name
// and by time, their control and their stop.
class CSimRecordService : public QObject
{
    Q_OBJECT
public:
    CSimRecordService(CSimConnection* link, CSimDevice* device);

    // False when the message is not a recording request.
    bool Handle(const CWireMessage& message, const WireFields& fields);

private:
    void Search(const CWireMessage& message, const WireFields& fields);
    // The status and payload that answer a search request.
    int32_t SearchAnswer(const WireFields& fields, QByteArray& payload);
    int32_t Open(const CWireMessage& message, const WireFields& fields, WireFields& answer);
    int32_t Stop(uint32_t id);

    CSimConnection* m_link;
    CSimDevice* m_device;
    std::map<uint32_t, CSimTransfer*> m_transfers;
};
