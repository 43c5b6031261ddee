#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>

// The cloud account service's wire format, shared by the cloud client and the device
// simulator. One request per TCP connection: the client sends one frame, the service
// answers with one frame and closes. All integers big-endian.
//
//   frame:   uint32 payload length (1 .. kMaxPayload), payload
//   payload: int32 head, uint16 field count (at most kMaxFields),
//            then per field uint16 length and its bytes
//
// A request's head is the operation, an answer's head the result: 1 or more success
// (for kList the number of devices), else a cloud result code. Fields:
//   kList    user, password                     -> 4 per device: serial, name, login user, login password
//   kAdd     user, password, cloud id, name, address, port, login user, login password
//   kChange  user, password, serial, name, login user, login password
//   kDelete  user, password, cloud id
class COrdelCloudWire
{
public:
    enum Operation : int32_t { kList = 1, kAdd = 2, kChange = 3, kDelete = 4 };
    enum Result : int32_t {
        kOk = 1,
        kBadArguments = -1,
        kNoConnection = -2,
        kMalformed = -3,
        kTimeout = -12,
        kUnknownUser = -21,
        kWrongPassword = -22,
        kNoSuchDevice = -40,
        kDeviceExists = -41,
    };
    static constexpr int kMaxPayload = 64 * 1024;
    static constexpr int kMaxFields = kMaxPayload / 2;  // each field takes 2 bytes at least
    static constexpr int kDeviceFields = 4;

    COrdelCloudWire() = delete;

    // Empty when the fields do not fit one frame.
    static QByteArray BuildFrame(int32_t head, const QList<QByteArray>& fields);
    // Takes one whole frame off the front of buffer: 1 taken, 0 more bytes needed,
    // -1 malformed (the stream cannot be trusted any further).
    static int TakeFrame(QByteArray& buffer, int32_t* head, QList<QByteArray>* fields);
};
