#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// The question to the update service, and its wire format (shared with the device
// simulator, which serves it). One TCP connection per question; all integers are
// big-endian, all texts zero-padded 8-bit (UTF-8) fields, each ending in a zero:
//
//   question, client to service, 40 bytes:
//     0  "TVUQ"
//     4  uint32 protocol version, 1
//     8  char[32] installed version text
//   answer, service to client, 1192 bytes, then the service closes:
//     0  "TVUA"
//     4  int32 result: above 0 an update is offered, 0 or below none
//     8  char[32] offered version text (dot-separated numbers)
//    40  char[128] text handed to the updater as its first argument
//   168  char[1024] description of the offered version
//
// The service is found at "Install/UpdateAddress" and "Install/UpdatePort" of the
// application's config.ini (127.0.0.1 and kDefaultPort when absent).
class CUpdateService
{
public:
    static constexpr int kBufferSize = 1184;
    static constexpr int kVersionBytes = 32;
    static constexpr int kUpdaterBytes = 128;
    static constexpr int kDescriptionBytes = 1024;
    static constexpr int kUpdaterOffset = kVersionBytes;
    static constexpr int kDescriptionOffset = kVersionBytes + kUpdaterBytes;
    static constexpr int kQuestionSize = 8 + kVersionBytes;
    static constexpr int kAnswerSize = 8 + kBufferSize;
    static constexpr uint32_t kProtocolVersion = 1;
    static constexpr uint16_t kDefaultPort = 34590;
    static constexpr int kTimeoutMs = 5000;

    CUpdateService() = delete;

    static QByteArray buildQuestion(const QByteArray& installedVersion);
    // false for anything but a whole question of this protocol version.
    static bool parseQuestion(const QByteArray& bytes, QByteArray* installedVersion);
    static QByteArray buildAnswer(int32_t result, const QByteArray& offeredVersion,
                                  const QByteArray& updaterArgument, const QByteArray& description);
    // Copies the three texts of a whole answer into buffer (kBufferSize bytes), each
    // cut to end in a zero; false, with buffer untouched, for anything else.
    static bool parseAnswer(const QByteArray& bytes, int32_t* result, char* buffer);

    // The update question with the library's buffer contract: in, bytes 0 to 31 the
    // installed version text; out, the offered version, the updater text at byte 32
    // and the description at byte 160. Blocks until the answer, at most about
    // 2 x kTimeoutMs. Above 0 an update is offered; 0 or below none; -1 for a null
    // buffer or a service that cannot be asked (buffer then untouched).
    static int checkAppUpdate(char* buffer);
    static int checkAppUpdate(char* buffer, const QString& host, uint16_t port, int timeoutMs = kTimeoutMs);
};
