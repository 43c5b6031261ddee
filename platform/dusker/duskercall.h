#pragma once

// What every exported call shares: the library state, the last error and the look-up
// of a logged-in session.
#include "cduskerlibrary.h"
#include "cduskersession.h"

#include <memory>

namespace duskercall {

inline CDuskerLibrary& Lib()
{
    return CDuskerLibrary::Instance();
}

// Sets the last error and returns the failure value of the caller's type.
template <typename T>
T Fail(int32_t code, T failure)
{
    CDuskerLibrary::SetLastError(code);
    return failure;
}

inline bool Succeed()
{
    CDuskerLibrary::SetLastError(DUSKER_NOERROR);
    return true;
}

// The logged-in session, or null with the last error set.
inline std::shared_ptr<CDuskerSession> OnlineSession(Dusker_Handle login)
{
    if (!Lib().Initialised())
        return Fail(DUSKER_ERR_NOT_INIT, std::shared_ptr<CDuskerSession>());
    std::shared_ptr<CDuskerSession> session = Lib().Session(login);
    if (!session)
        return Fail(DUSKER_ERR_BAD_HANDLE, std::shared_ptr<CDuskerSession>());
    if (!session->Online())
        return Fail(DUSKER_ERR_OFFLINE, std::shared_ptr<CDuskerSession>());
    return session;
}

}  // namespace duskercall
