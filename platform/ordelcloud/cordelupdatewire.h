#pragma once

#include <QByteArray>

#include <cstdint>

// The update service's wire format, shared by the cloud client and the device
// simulator. One TCP connection per question; integers big-endian, texts
// zero-padded 8-bit (UTF-8) fields that each end in a zero:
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
class COrdelUpdateWire
{
public:
    static constexpr int kVersionBytes = 32;
    static constexpr int kUpdaterBytes = 128;
    static constexpr int kDescriptionBytes = 1024;
    static constexpr int kQuestionSize = 8 + kVersionBytes;
    static constexpr int kAnswerSize = 8 + kVersionBytes + kUpdaterBytes + kDescriptionBytes;
    static constexpr uint32_t kProtocolVersion = 1;

    COrdelUpdateWire() = delete;

    // Texts too long for their field are cut so that the field still ends in a zero.
    static QByteArray BuildQuestion(const QByteArray& installedVersion);
    // false for anything but a whole question of this protocol version.
    static bool ParseQuestion(const QByteArray& bytes, QByteArray* installedVersion);
    static QByteArray BuildAnswer(int32_t result, const QByteArray& offeredVersion, const QByteArray& updaterArgument,
                                  const QByteArray& description);
    // false for anything but a whole answer; the texts stop at their first zero.
    static bool ParseAnswer(const QByteArray& bytes, int32_t* result, QByteArray* offeredVersion,
                            QByteArray* updaterArgument, QByteArray* description);
};
