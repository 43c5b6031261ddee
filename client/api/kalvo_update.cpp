// Export: whether the update service offers a newer client.
#include <cstring>
#include <vector>

#include "appfolder.h"
#include "cinisettings.h"
#include "cloudserver.h"
#include "fixedtext.h"
#include "kalvo_client.h"
#include "librarystate.h"
#include "ordelcloud.h"

namespace {

constexpr int kVersionBytes = 32;
constexpr int kUpdaterOffset = 32;
constexpr int kUpdaterBytes = 128;
constexpr int kDescriptionOffset = 160;
constexpr int kDescriptionBytes = 1024;
// The main program's update check reads the same keys with the same defaults.
constexpr int kDefaultUpdatePort = 34590;
constexpr int kTimeoutMs = 5000;

// Fills the whole field: the text, then zeros; a text as wide as the field keeps no zero.
void CopyWhole(char* field, const char* text, size_t width)
{
    fixedtext::PutWhole(field, width, fixedtext::Bytes(text, width));
}

}  // namespace

extern "C" {

KALVO_API int32_t Kalvo_Client_CheckAppUpdate(char* buffer)
{
    KALVO_REFUSE_UNLESS_RUNNING(KALVO_ERR_NOT_RUNNING);
    if (!buffer)
        return -1;
    const CIniSettings settings(torvik::InApplicationFolder(QStringLiteral("config.ini")));
    const QByteArray host =
        settings.Value(QStringLiteral("Install/UpdateAddress"), QStringLiteral("127.0.0.1")).toString().toLatin1();
    const int port = settings.Value(QStringLiteral("Install/UpdatePort"), kDefaultUpdatePort).toInt();
    OrdelCloud_UpdateAnswer answer{};
    CopyWhole(answer.Version, buffer, kVersionBytes);
    std::vector<char> request(kOrdelCloudUpdateRequestSize, 0);
    std::memcpy(request.data() + 4, "1", 2);
    std::memcpy(request.data() + 68, "2015-06-23-15", 14);
    if (cloudserver::Call(host, port, kTimeoutMs,
                          [&] { return OrdelCloudClient_TestUpdate(&answer, request.data(), 1); }) < 0)
        return -1;
    CopyWhole(buffer + kUpdaterOffset, answer.Updater, kUpdaterBytes);
    CopyWhole(buffer + kDescriptionOffset, answer.Description, kDescriptionBytes);
    CopyWhole(buffer, answer.Version, kVersionBytes);
    return answer.State;
}

}  // extern "C"
