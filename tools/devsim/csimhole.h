#pragma once

#include <QString>

// An address and port that answer no handshake, as behind a failed network switch: a
// listener whose queue of one is filled by a connect of its own and never taken, so
// the kernel drops every further handshake and a connect there waits its whole time.
class CSimHole
{
public:
    CSimHole() = default;
    ~CSimHole() { Close(); }
    CSimHole(const CSimHole&) = delete;
    CSimHole& operator=(const CSimHole&) = delete;

    // Empty on success, else why the address cannot be held.
    QString Open(const QString& address, quint16 port);
    void Close();
    bool IsOpen() const { return m_listener >= 0; }

private:
    int m_listener = -1;
    int m_filler = -1;
};
