#pragma once

#include <QByteArray>
#include <QMap>

#include <cstdint>

using WireFields = QMap<QByteArray, QByteArray>;

// One message of the device simulator's protocol, shared by the device library and
// the simulator. A 20-byte little-endian header (magic "TDW1", type u16, flags u16,
// sequence u32, status i32, payload length u32) and the payload: "key=value\n" text
// for requests and answers, binary for frames.
class CWireMessage
{
public:
    enum Type : uint16_t {
        Login = 1,
        Logout = 2,
        RealPlay = 3,
        StopPlay = 4,
        KeyFrame = 5,
        AlarmChannel = 6,
        Reboot = 7,
        SetTime = 8,
        KeepAlive = 9,     // answered at once; the reader sends it on a quiet link
        Ptz = 0x10,        // channel, command, value1-3, stop
        TalkStart = 0x11,  // talk id
        TalkStop = 0x12,
        Frame = 0x100,   // stream id u32, data kind u32, frame bytes
        Event = 0x101,
        Progress = 0x102,   // stream id u32, total kilobytes i32, done kilobytes i32 (-1: the end)
        FileData = 0x103,   // stream id u32, bytes of the file being downloaded
        TalkData = 0x110,  // one way, client to device: talk id u32, talk packet
        Voice = 0x111,     // one way, device to client: talk id u32, data kind u32, audio frame
        Search = 0x200,
        Modify = 0x201,
        // Recordings: the search answer is binary (CWireRecord), the others text.
        FindFile = 0x300,
        PlayByName = 0x301,
        PlayByTime = 0x302,
        GetFile = 0x303,
        GetFileByTime = 0x304,  // held until a PlayControl continue: the client opens the file first
        PlayControl = 0x305,
        StopPlayback = 0x306,
        StopGetFile = 0x307,
        // Binary payloads (cwirebinary.h): configuration records, the device's own
        // searches, its log and firmware upgrades.
        ConfigGet = 0x400,
        ConfigSet = 0x401,
        DeviceSearchEx = 0x402,
        LogFind = 0x403,
        UpgradeStart = 0x404,
        UpgradeData = 0x405,    // one-way, no answer
        UpgradeReport = 0x406,  // from the device: state, total size, sent size
        AnswerBit = 0x8000
    };
    enum class Parse { Done, NeedMore, Bad };

    static constexpr int kHeaderSize = 20;
    // Bigger than any frame of the test loops; a larger length means a broken peer.
    static constexpr uint32_t kMaxPayload = 4u * 1024u * 1024u;
    static constexpr int kMaxFields = 64;
    static constexpr int kMaxFieldText = 1024;

    uint16_t type = 0;
    uint16_t flags = 0;
    uint32_t sequence = 0;
    int32_t status = 0;
    QByteArray payload;

    QByteArray Encode() const;

    // Reads a header; Bad for a wrong magic or a length above kMaxPayload.
    static Parse ParseHeader(const char* data, int size, CWireMessage& head, uint32_t& length);
    // Takes one whole message off the front of buffer.
    static Parse Take(QByteArray& buffer, CWireMessage& out);

    static QByteArray EncodeFields(const WireFields& fields);
    // False for text that is not well-formed: too many or too long lines, no '='.
    static bool DecodeFields(const QByteArray& text, WireFields& out);
    static int32_t IntField(const WireFields& fields, const char* key, int32_t fallback = 0);

    // Little-endian words of the binary payloads.
    static void AppendLe32(QByteArray& out, uint32_t v);
    static uint32_t Le32(const char* p);
};
