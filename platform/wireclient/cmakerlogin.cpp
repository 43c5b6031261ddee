/*
 * Turns a connected link into a login whose messages and loss reach it through weak references,
 * and checks login arguments before use.
 */
#include "cmakerlogin.h"

#include <arpa/inet.h>
#include <cstring>

std::shared_ptr<CMakerLogin> CMakerLogin::Connect(const std::shared_ptr<CWireLink>& link, int waitMs, int tries,
                                                  LostHandler onLost, CWireLink::Result* result)
{
    *result = link->Connect(waitMs, tries);
    if (*result != CWireLink::Result::Ok)
        return nullptr;
    auto login = std::make_shared<CMakerLogin>(link);
    // Weak: the link's handlers live as long as the link, which the login holds.
    std::weak_ptr<CMakerLogin> weak = login;
    CWireLink::LostHandler lost;
    if (onLost) {
        // The handle is read when the link goes, not captured here, because it is still 0 at this
        // point. A login already given up reports nothing.
        lost = [weak, address = link->Address(), port = link->Port(), onLost = std::move(onLost)] {
            if (std::shared_ptr<CMakerLogin> l = weak.lock())
                onLost(address, port, l->handle);
        };
    }
    link->Start(
        [weak](const CWireMessage& message) {
            if (std::shared_ptr<CMakerLogin> l = weak.lock())
                l->wire.Deliver(message);
        },
        std::move(lost));
    return login;
}

bool CMakerLogin::Usable(const char* address, int port, const char* userName, const char* password)
{
    // strnlen stops after 64 bytes, so 63 characters pass, 64 fail, and a longer text is not read
    // to its end.
    constexpr size_t kTextMax = 63;
    in_addr dotted{};
    return address != nullptr && userName != nullptr && password != nullptr && port > 0 && port <= 65535
        && strnlen(userName, kTextMax + 1) <= kTextMax && strnlen(password, kTextMax + 1) <= kTextMax
        && inet_pton(AF_INET, address, &dotted) == 1;
}
