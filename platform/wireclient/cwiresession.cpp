/*
 * Routes each message by the id in its first four bytes; the lock guards only the map and is
 * released before a route runs.
 */
#include "cwiresession.h"

#include "cmakerwire.h"

void CWireSession::AddRoute(uint32_t id, Route route)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_routes[id] = std::make_shared<Route>(std::move(route));
}

void CWireSession::RemoveRoute(uint32_t id)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_routes.erase(id);
    }
    // Waited for without the lock, since a running handler may need it.
    m_link->WaitForHandlers();
}

bool CWireSession::HasRoute(uint32_t id) const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_routes.count(id) != 0;
}

void CWireSession::Deliver(const CWireMessage& message)
{
    if (message.payload.size() < 4)
        return;
    std::shared_ptr<Route> route;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_routes.find(makerwire::GetLe32(message.payload, 0));
        if (it == m_routes.end())
            return;
        // This copy keeps the route alive if it is removed meanwhile.
        route = it->second;
    }
    (*route)(message);
}
