#pragma once

#include <QByteArray>

#include <cstdint>

// The common record of the per-device sessions that an owner files under a key (talk,
// configuration-library instances). Owners pass -1 for values they do not use.
class CSessionBase
{
public:
    CSessionBase(const QByteArray& key, int32_t id, int32_t channel, int32_t stream)
        : m_key(key)
        , m_id(id)
        , m_channel(channel)
        , m_stream(stream)
    {
    }
    virtual ~CSessionBase() = default;

    QByteArray m_key;
    int32_t m_id;  // device id, or the owner's instance id
    int32_t m_channel;
    int32_t m_stream;
};
