/*
 * Builds the fixed-layout binary records of a simulated device from its fleet settings. Record
 * picks a builder by command, and most builders fill a zeroed CRecord at byte offsets, so a field
 * nobody writes reads as 0. The two network records pass through SimNetConfig::Extend after they
 * are built, and the disk record comes from SimStorage. Channels gives the builders one capped
 * channel count, while WholeWeek and Linkage write blocks that recur at different offsets. The
 * builders here keep no state between calls.
 */
#include "csimconfigdefaults.h"
#include "csimconfigstorage.h"
#include "csimnetconfig.h"

#include "deviceconfigtypes.h"

#include <QDateTime>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTimeZone>

#include <cstring>

using namespace DeviceConfig;

namespace SimConfigDefaults {

namespace {

// A zeroed record with writers at byte offsets; a write outside the record is dropped.
class CRecord
{
public:
    explicit CRecord(int size) : m_bytes(size, '\0') {}

    void U8(int offset, int value)
    {
        if (offset >= 0 && offset < m_bytes.size())
            m_bytes[offset] = static_cast<char>(value);
    }
    void I32(int offset, int32_t value)
    {
        // All four bytes must fit or nothing is written. The value is copied in the machine's own
        // byte order.
        if (offset >= 0 && offset + 4 <= m_bytes.size())
            memcpy(m_bytes.data() + offset, &value, 4);
    }
    // Zero-terminated inside its field.
    void Text(int offset, int width, const QByteArray& text)
    {
        // At most width - 1 bytes are copied, and the terminator is the zero already in the
        // record. A second, shorter text written to the same field would therefore leave the tail
        // of the first. Empty text writes nothing.
        const int n = std::min<int>(width - 1, static_cast<int>(text.size()));
        if (offset >= 0 && n > 0 && offset + n < m_bytes.size())
            memcpy(m_bytes.data() + offset, text.constData(), static_cast<size_t>(n));
    }
    void Ip(int offset, const QString& dotted) { I32(offset, static_cast<int32_t>(Ipv4Word(dotted))); }
    void Fill(int offset, int count, int value)
    {
        for (int i = 0; i < count; ++i)
            U8(offset + i, value);
    }
    QByteArray Bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

int Channels(const SSimDeviceConfig& c)
{
    // The cap of 64 matches the channel slots in the records below, so loops bounded by this count
    // stay inside their tables.
    return std::min(64, c.analog + c.digital);
}

QByteArray Latin(const QString& text)
{
    // The result is UTF-8 despite the function's name, so a letter outside ASCII takes more than
    // one byte of a field's width.
    return text.toUtf8();
}

QString Gateway(const QString& address)
{
    const int dot = address.lastIndexOf('.');
    return dot < 0 ? address : address.left(dot) + QStringLiteral(".1");
}

// The resolution index of a picture size, by pixel count; CIF when none matches.
int ResolutionIndex(int width, int height)
{
    // Comparing the product makes orientation irrelevant: 1080 x 1920 gives index 14 just as 1920
    // x 1080 does.
    switch (width * height) {
    case 704 * 576: return 0;
    case 352 * 288: return 3;
    case 176 * 144: return 4;
    case 640 * 480: return 5;
    case 320 * 240: return 6;
    case 1280 * 720: return 11;
    case 1920 * 1080: return 14;
    default: return 3;
    }
}

// The extra-stream resolutions that may go with each main-stream resolution.
constexpr int32_t kCompatibleExtra[32] = {27, 26, 28, 24, 16, 96, 64, 128, 256, 512, 27, 27, 27, 27, 2075, 2075,
                                          2075, 2075, 27, 3097, 2075, 0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0};

// A week of TIME_SECTION blocks: the first section of every day covers the day.
void WholeWeek(CRecord& r, int offset)
{
    for (int day = 0; day < 7; ++day) {
        // Days lie 168 bytes apart, so a week takes 7 * 168 = 1176 bytes. Just the enable word and
        // the closing hour are written, which relies on the rest of the block being zero.
        const int s = offset + day * 168;
        r.I32(s, 1);
        r.I32(s + 16, 24);
    }
}

// ALARM_LINKAGE_INFO at offset: recording of the given channel, 10 s delays, a
// message on screen and a log line; the period covers the whole week.
void Linkage(CRecord& r, int offset, int channel, int channels)
{
    // A channel of -1 or one past the device's count leaves both recording bytes clear, while the
    // rest of the block is still filled. The limit of 128 keeps the per-channel bytes below the
    // word at offset + 128.
    if (channel >= 0 && channel < std::min(channels, 128)) {
        r.U8(offset + channel, 1);
        r.U8(offset + 2340, 1);
    }
    r.I32(offset + 128, 10);
    r.I32(offset + 644, 2);
    r.I32(offset + 648, 10);
    WholeWeek(r, offset + 1164);
    r.U8(offset + 2344, 1);
    r.U8(offset + 2345, 1);
    r.U8(offset + 2352, 1);
}

// The head of the motion, masking and video loss records: every linkage offered,
// the channel and alarm output counts.
void DetectHead(CRecord& r, const SSimDeviceConfig& c)
{
    r.Fill(0, 6, 1);
    r.I32(8, c.analog);
    r.I32(12, c.digital);
    r.I32(16, c.alarmOut);
}

QByteArray Ability()
{
    CRecord r(150);
    r.Fill(0, 150, 1);
    return r.Bytes();
}

QByteArray Version(const SDevice& d)
{
    const SSimDeviceConfig& c = d.config;
    CRecord r(kVersionFilled);
    r.Text(0, 64, Latin(c.version));
    r.I32(64, c.analog);
    r.I32(68, c.digital);
    r.I32(72, c.alarmIn);
    r.I32(76, c.alarmOut);
    r.I32(80, 3600);
    r.U8(84, 1);
    // The same day as the "build 20240115" text in RemoteChannelAbility, so change the two
    // together.
    const int32_t build[7] = {2024, 1, 15, 0, 10, 30, 0};
    for (int i = 0; i < 7; ++i)
        r.I32(88 + 4 * i, build[i]);
    r.I32(120, 1);
    r.Text(124, 256, "Connected");
    r.Text(380, 128, Latin(c.serial));
    r.Text(508, 128, Latin(c.model));
    return r.Bytes();
}

QByteArray NetCommon(const SDevice& d)
{
    const SSimDeviceConfig& c = d.config;
    CRecord r(2980);
    r.U8(0, 1);
    r.U8(2, 1);
    r.Ip(68, c.address);
    r.Ip(72, "255.255.255.0");
    r.Ip(76, Gateway(c.address));
    r.I32(80, 80);
    // The port comes from the SDevice, whereas the address just above comes from its
    // configuration.
    r.I32(84, d.port);
    r.Text(113, 32, Latin(c.mac));
    r.Ip(280, Gateway(c.address));
    r.I32(512, 8899);
    r.U8(kRtspOffset, 1);
    r.I32(2640, 554);
    return r.Bytes();
}

QByteArray NetService(int32_t kind, const SDevice& d)
{
    const SSimDeviceConfig& c = d.config;
    // A kind without a known size yields an empty record. A kind that has a size but no case below
    // yields a zeroed record of that size.
    const int32_t size = ServiceRecordSize(kind);
    if (size <= 0)
        return QByteArray();
    CRecord r(size);
    switch (kind) {
    case 22:  // DAS
        r.Text(1, 64, "127.0.0.1");
        r.I32(68, 9500);
        r.Text(72, 64, "das");
        r.Text(200, 64, Latin(c.serial));
        break;
    case 25:  // cloud
        r.U8(0, 1);
        r.I32(4, 1280);
        break;
    case 3:  // e-mail
        r.Text(4, 64, "127.0.0.1");
        r.I32(72, 25);
        r.Text(76, 64, "alarm");
        r.Text(209, 64, Latin(c.id.toLower() + "@localhost"));
        r.Text(273, 32, "none");
        r.Text(593, 64, Latin(c.name + " alarm"));
        break;
    case 12:  // FTP
        r.Text(4, 64, "127.0.0.1");
        r.I32(72, 21);
        r.Text(76, 64, "ftp");
        r.U8(204, 1);
        r.Text(208, 260, "/");
        r.I32(468, 128);
        break;
    case kDdnsNamesKind:
        r.I32(0, 2);
        r.Text(4, 64, "Provider1");
        r.Text(68, 64, "Provider2");
        break;
    case kDdnsProvidersKind:
        // Two rows, 336 bytes apart, to go with the count of 2 and the two provider names in the
        // kDdnsNamesKind record.
        for (int i = 0; i < 2; ++i) {
            r.Text(336 * i + 66, 64, Latin(QStringLiteral("%1.ddns.local").arg(c.id.toLower())));
            r.Text(336 * i + 204, 64, "ddns");
        }
        break;
    case 6:  // PPPoE
        r.Text(76, 64, "pppoe");
        break;
    default:
        break;
    }
    return r.Bytes();
}

QByteArray Disk()
{
    return SimStorage::DiskArray();
}

QByteArray RecordPlan()
{
    CRecord r(1372);
    r.U8(0, 1);
    r.U8(1, 1);  // SD and USB storage offered, SD on
    r.U8(2, 1);
    r.U8(1370, 1);
    r.I32(8, 5);
    r.I32(16, 60);
    r.I32(20, 2);
    // The week runs from 24 to 24 + 1176 = 1200, exactly where the per-day words begin. Those are
    // 24 bytes apart and end at 1368, short of the flag at 1370.
    WholeWeek(r, 24);
    for (int day = 0; day < 7; ++day)
        r.I32(1200 + 24 * day, 1);
    return r.Bytes();
}

QByteArray SnapshotPlan()
{
    CRecord r(1356);
    r.I32(0, 1);
    r.I32(8, 0);
    WholeWeek(r, 12);
    return r.Bytes();
}

QByteArray General()
{
    CRecord r(kGeneralSize);
    r.U8(0, 1);
    // UTC+01:00, whatever zone the simulator's machine is in.
    r.I32(220, -60);
    // One name the client has no id for.
    const char* languages[] = {"English", "German", "French", "Latvian", "Dutch"};
    // This count must equal the number of names in the array and the bound of the loop below.
    r.I32(228, 5);
    for (int i = 0; i < 5; ++i)
        r.Text(232 + 64 * i, 64, languages[i]);
    // A language id, not a position in the list above, where German has index 1.
    r.I32(8740, 8);   // German
    r.I32(8752, 1);   // 12-hour clock
    r.I32(8756, 1);   // daylight saving on
    // The number of video standard names that follow, each in a 64-byte field.
    r.I32(8424, 2);
    r.Text(8428, 64, "PAL");
    r.Text(8492, 64, "NTSC");
    r.I32(8656, 1);
    r.I32(8732, 10);
    r.I32(8748, 1);
    const int32_t dstBegin[6] = {2024, 3, 5, 0, 2, 0};
    const int32_t dstEnd[6] = {2024, 10, 5, 0, 3, 0};
    // Begin and end are six words each: the begin block fills 8764 to 8787 and the end block
    // starts right behind it at 8788.
    for (int i = 0; i < 6; ++i) {
        r.I32(8764 + 4 * i, dstBegin[i]);
        r.I32(8788 + 4 * i, dstEnd[i]);
    }
    return r.Bytes();
}

QByteArray Defaults()
{
    CRecord r(14);
    r.Fill(0, 3, 1);
    return r.Bytes();
}

QByteArray Encode(const SSimDeviceConfig& c)
{
    CRecord r(RecordSize(kEncode));
    const int channels = Channels(c);
    const int main = ResolutionIndex(c.mainWidth, c.mainHeight);
    const int extra = ResolutionIndex(c.subWidth, c.subHeight);
    const int compression = c.h265 ? 8 : 7;
    r.I32(12, channels);
    r.I32(24, 25);
    r.I32(28, 25);
    // The product is formed in 64 bits and then capped, because it outgrows an int32: 20 channels
    // give 2,073,600,000, which fits, but 21 give 2,177,280,000, which is stored as INT32_MAX.
    r.I32(1252640, static_cast<int32_t>(std::min<int64_t>(INT32_MAX, int64_t(channels) * 2073600 * 25 * 2)));
    for (int ch = 0; ch < kEncodeChannels; ++ch) {
        // A row of 32 words, indexed by main-stream resolution, takes 128 bytes, which is the
        // distance between channels.
        for (int res = 0; res < 32; ++res)
            r.I32(1254348 + 128 * ch + 4 * res, kCompatibleExtra[res]);
        r.I32(3913324 + 24 * ch, 3);
        r.I32(3913324 + 24 * ch + 4, 40);
        // The tables above are filled for each channel slot, but stream settings just for channels
        // the device has. The blocks of the others stay zero.
        if (ch >= channels)
            continue;
        const int block = kEncodeChannelBlocks + kEncodeChannelBlockSize * ch;
        for (int stream = 0; stream < 2; ++stream) {
            // The main stream sits at the start of the channel's block and the extra stream
            // kEncodeExtraArea bytes further on, with the same layout.
            const int area = block + (stream == 0 ? 0 : kEncodeExtraArea);
            r.I32(area, compression);
            r.I32(area + 4, stream == 0 ? main : extra);
            r.I32(area + 12, 4);
            r.I32(area + 16, std::min(25, c.fps));
            r.I32(area + 20, stream == 0 ? 512 : 128);
            r.I32(area + 24, 2);
            r.U8(area + 40, 1);
        }
    }
    r.I32(3914860, 7);
    r.I32(3914864, 2);
    // Marks resolutions by index. Adding the configured one keeps it on offer even when it is not
    // in the fixed list, and a repeat just writes the same 1 again. An extra stream of 640 x 480
    // has index 5, so the loop below marks 3915012 + 20 = 3915032.
    for (int res : {0, 3, 11, 14, main})
        r.I32(3914884 + 4 * res, 1);
    for (int res : {0, 1, 3, 4, extra})
        r.I32(3915012 + 4 * res, 1);
    // The same two values that compression takes above, 7 without and 8 with h265, so the codec in
    // use is among those marked.
    for (int k : {7, 8}) {
        r.I32(3915140 + 4 * k, 1);
        r.I32(3915176 + 4 * k, 1);
    }
    return r.Bytes();
}

QByteArray Display(const SDevice& d)
{
    const SSimDeviceConfig& c = d.config;
    CRecord r(kDisplaySize);
    r.I32(8, c.analog);
    r.I32(12, c.digital);
    for (int ch = 0; ch < 64; ++ch) {
        const QByteArray name = Latin(d.channelNames.value(ch));
        // Only channels the device has get a display entry, but the name table below covers 64.
        // The entries end at 16 + 64 * 360 = 23056, where that table starts.
        if (ch < Channels(c)) {
            const int entry = 16 + 360 * ch;
            r.U8(entry + 224 + 25, 1);    // title shown, top left
            r.I32(entry + 252 + 8, 6000);  // time shown, top right
            r.U8(entry + 252 + 25, 1);
            r.Text(entry + 280, 80, name);
        }
        r.Text(23056 + kChannelNameEntry * ch, kChannelNameEntry, name);
    }
    r.I32(27152, 200);
    r.U8(27158, 1);
    r.U8(27159, 1);
    return r.Bytes();
}

QByteArray Ptz(const SSimDeviceConfig& c)
{
    CRecord r(17172);
    for (int ch = 0; ch < Channels(c); ++ch) {
        // 64 entries of 60 bytes from 3084 end at 6924, the offset of the protocol count below. A
        // larger channel count would run into it.
        const int e = 3084 + 60 * ch;
        r.Text(e, 32, "PELCOD");
        r.I32(e + 32, ch + 1);
        r.I32(e + 44, 8);
        r.I32(e + 48, 1);
        r.I32(e + 56, 9600);
    }
    const char* protocols[] = {"NONE", "PELCOD", "PELCOP"};
    r.I32(6924, 3);
    for (int i = 0; i < 3; ++i)
        r.Text(6928 + 32 * i, 32, protocols[i]);
    return r.Bytes();
}

QByteArray CameraParam()
{
    CRecord r(23288);
    r.U8(2, 1);
    r.U8(4, 1);
    r.I32(8, 50);
    // scene, day/night, AE reference, iris, backlight, exposure, time limits, AGC,
    // flip, mirror, anti flashing, slow shutter, IR-cut, DNC, AE sensitivity, NT levels, IR swap
    const int32_t block[20] = {0, 0, 50, 0, 0, 0, 100, 40000, 50, 1, 0, 0, 0, 0, 1, 30, 5, 3, 3, 0};
    for (int i = 0; i < 20; ++i)
        r.I32(16904 + 4 * i, block[i]);
    // The last value equals the upper time limit in the block above, 40000.
    const int32_t levels[3] = {1000, 10000, 40000};
    r.I32(22280, 3);
    for (int i = 0; i < 3; ++i)
        r.I32(22284 + 4 * i, levels[i]);
    r.I32(22460, 50);
    return r.Bytes();
}

QByteArray Abnormal()
{
    CRecord r(12828);
    r.Fill(0, 12, 1);
    // Enable and screen tip of each event: storage missing, low space, failure, IP conflict, network abort.
    const int enables[5][2] = {{16, 2365}, {5140, 7493}, {2572, 4921}, {10272, 12621}, {7716, 10065}};
    for (const auto& e : enables) {
        r.U8(e[0], 1);
        r.U8(e[1], 1);
    }
    // This extra word follows the low space event's enable byte. It puts that event's screen tip
    // 2353 bytes after its enable byte, against 2349 for the other four, which is why the offsets
    // are listed in pairs instead of being computed.
    r.I32(5144, 10);
    return r.Bytes();
}

QByteArray Motion(int channel, const SSimDeviceConfig& c)
{
    CRecord r(2720);
    DetectHead(r, c);
    r.I32(20, 18);
    r.I32(24, 22);
    r.U8(28, 1);
    r.I32(32, 3);
    // One word per row with the low 22 bits set, (1 << 22) - 1 = 4194303, so the whole grid of 18
    // rows by 22 columns announced above is selected.
    for (int row = 0; row < 18; ++row)
        r.I32(36 + 4 * row, (1 << 22) - 1);
    Linkage(r, 164, channel, Channels(c));
    r.U8(2716, 1);
    return r.Bytes();
}

QByteArray Shelter(int channel, const SSimDeviceConfig& c)
{
    CRecord r(2580);
    DetectHead(r, c);
    r.I32(24, 3);
    Linkage(r, 28, channel, Channels(c));
    return r.Bytes();
}

QByteArray VideoLoss(int channel, const SSimDeviceConfig& c)
{
    CRecord r(2576);
    DetectHead(r, c);
    r.U8(20, 1);
    Linkage(r, 24, channel, Channels(c));
    return r.Bytes();
}

QByteArray AlarmIn(int channel, const SSimDeviceConfig& c)
{
    CRecord r(166432);
    for (int b : {0, 2, 4, 5, 8, 9, 10, 11})
        r.U8(b, 1);
    r.I32(12, c.alarmIn);
    r.I32(16, c.digital);
    r.I32(20, c.analog);
    r.I32(24, c.alarmOut);
    const int channels = Channels(c);
    auto entry = [&](int offset, bool enabled, int recordChannel) {
        r.U8(offset, enabled ? 1 : 0);
        r.I32(offset + 4, 1);
        Linkage(r, offset + 8, recordChannel, channels);
    };
    // Digital channels are numbered after the analog ones, so with 4 analog channels entry 0
    // records channel 4. The table of 64 entries ends at 28 + 64 * 2560 = 163868, where the entry
    // for the requested input starts.
    for (int k = 0; k < std::min(64, c.digital); ++k)
        entry(28 + 2560 * k, true, c.analog + k);
    // The input is wrapped onto the channels: input 5 on a device with 4 channels records channel
    // 1. Without channels, -1 avoids a division by zero and makes Linkage skip the recording
    // bytes. An input the device does not have is still described, but disabled.
    entry(163868, channel >= 0 && channel < c.alarmIn, channels > 0 ? std::max(0, channel) % channels : -1);
    return r.Bytes();
}

QByteArray AlarmOut(const SSimDeviceConfig& c)
{
    CRecord r(528);
    r.I32(12, std::min(64, c.alarmOut));
    return r.Bytes();
}

// Rights of the device's list, in the device's own order: the hundred keys its
// firmware knows.
QStringList Rights()
{
    QStringList rights = {"ShutDown", "ChannelTitle", "RecordConfig", "Backup", "StorageManager", "Account",
                          "SysInfo", "QueryLog", "DelLog", "SysUpgrade", "AutoMaintain", "GeneralConfig",
                          "EncodeConfig", "AlarmConfig", "NetConfig", "PTZControl", "PtzConfig", "Record",
                          "AlarmIO", "CommConfig", "CtrlPanel", "DefaultConfig", "ModifyLanguage", "ModifyVideoMode",
                          "OutputConfig", "TourConfig", "Talk_01", "VideoConfig", "IPCCamera", "DigitalManager",
                          "ColorConfig", "TVadjustConfig", "AlarmOutConfig", "Monitor", "Replay", "ImExport"};
    // 32 pairs add 64 keys to the 36 above, which makes the hundred. Numbers are padded to two
    // digits, as in Monitor_01.
    for (int i = 1; i <= 32; ++i) {
        rights << QStringLiteral("Monitor_%1").arg(i, 2, 10, QChar('0'))
               << QStringLiteral("Replay_%1").arg(i, 2, 10, QChar('0'));
    }
    return rights;
}

QByteArray UserManager(const SSimDeviceConfig& c)
{
    CRecord r(721972);
    const QStringList rights = Rights();
    r.I32(0, static_cast<int32_t>(rights.size()));
    for (int i = 0; i < rights.size(); ++i)
        r.Text(4 + 32 * i, 32, Latin(rights[i]));
    // Two groups: everything, and watching and playback only.
    const QStringList viewer = rights.filter(QRegularExpression("^(Monitor|Replay)_"));
    // The pattern for viewer needs the underscore, so the bare Monitor and Replay keys are left
    // out and 64 remain.
    const QList<QPair<QString, QStringList>> groups = {{"admin", rights}, {"user", viewer}};
    r.I32(6404, 2);
    for (int g = 0; g < groups.size(); ++g) {
        // A group has 68 bytes of head and room for 200 rights of 32 bytes, 6468 in all. The
        // rights list at the start of the record has the same room: 4 + 200 * 32 = 6404, where the
        // group count stands.
        const int e = 6408 + 6468 * g;
        r.I32(e, static_cast<int32_t>(groups[g].second.size()));
        r.Text(e + 4, 32, Latin(groups[g].first + " group"));
        r.Text(e + 36, 32, Latin(groups[g].first));
        for (int i = 0; i < groups[g].second.size(); ++i)
            r.Text(e + 68 + 32 * i, 32, Latin(groups[g].second[i]));
    }
    // The fleet's accounts; the device never hands out a password.
    const int users = std::min<int>(60, static_cast<int>(c.users.size()));
    // 60 entries of 6536 bytes from 329812 end exactly at the record's size, 721972. Without the
    // cap the count could promise entries that CRecord drops.
    r.I32(329808, users);
    for (int u = 0; u < users; ++u) {
        const int e = 329812 + 6536 * u;
        // Position decides the role: the first configured user is the administrator with the full
        // list, and each later one is a viewer.
        const QStringList& granted = u == 0 ? rights : viewer;
        r.I32(e, static_cast<int32_t>(granted.size()));
        for (int i = 0; i < granted.size(); ++i)
            r.Text(e + 4 + 32 * i, 32, Latin(granted[i]));
        r.Text(e + 6404, 32, u == 0 ? "admin" : "user");
        r.Text(e + 6436, 32, Latin(c.users[u].first + "'s account"));
        r.Text(e + 6468, 32, Latin(c.users[u].first));
        r.U8(e + 6532, u == 0 ? 1 : 0);
    }
    return r.Bytes();
}

QByteArray RemoteChannelAbility(const SSimDeviceConfig& c)
{
    CRecord r(216);
    r.Text(0, 64, Latin(c.version + " build 20240115"));
    r.Fill(64, 5, 1);
    // Has to follow the Fill, which sets this byte along with its neighbours.
    r.U8(66, 0);  // no NAT: a found device keeps the protocol it was found by
    r.Ip(136, c.address);
    r.Ip(140, "255.255.255.0");
    r.Ip(144, Gateway(c.address));
    return r.Bytes();
}

QByteArray Uart()
{
    CRecord r(3256);
    r.Text(0, 32, "General");
    r.I32(36, 8);
    r.I32(40, 1);
    r.I32(48, 9600);
    return r.Bytes();
}

QByteArray AutoMaintain()
{
    CRecord r(kAutoMaintainSize);
    r.U8(0, 1);
    r.I32(4, 1);
    r.I32(8, 2);
    r.I32(12, 30);
    r.U8(16, 1);
    return r.Bytes();
}

QByteArray UpgradeInfo(const SSimDeviceConfig& c)
{
    CRecord r(kUpgradeInfoSize);  // record offsets minus 96
    r.Text(0, 64, Latin(c.model + "-HW1"));
    r.I32(64, 2024);
    r.I32(68, 1);
    r.I32(72, 15);
    r.I32(96, 1);
    r.U8(100, 1);
    // A newer firmware on offer.
    r.I32(104, 1);
    r.Text(108, 128, Latin(c.model + "_V4.3.0.2.R"));
    r.Text(236, 16, "2024-06-01");
    return r.Bytes();
}

QByteArray ConfigFile(const SDevice& d)
{
    const SSimDeviceConfig& c = d.config;
    CRecord r(65604);
    const QByteArray data = Latin(QStringLiteral("[Device]\nname=%1\nserial=%2\nmodel=%3\nversion=%4\n"
                                                 "channels=%5\n")
                                      .arg(c.name, c.serial, c.model, c.version)
                                      .arg(Channels(c)));
    // The text's length in bytes. The text area starts at 68 and its 65536 bytes reach the end of
    // the record.
    r.I32(0, static_cast<int32_t>(data.size()));
    r.Text(4, 64, Latin(c.id + ".cfg"));
    r.Text(68, 65536, data);
    return r.Bytes();
}

QByteArray DecoderState(const SDevice& d)
{
    const SSimDeviceConfig& c = d.config;
    CRecord r(13696);
    for (int i = 0; i < std::min(64, c.digital); ++i) {
        // 64 entries of 214 bytes make up the whole record, 13696. Entry 0 is the first digital
        // channel, hence the shift by the analog count in the name lookup.
        const int e = 214 * i;
        r.Text(e, 64, Latin(d.channelNames.value(c.analog + i)));
        r.Text(e + 64, 50, "1920x1080");
        r.Text(e + 114, 50, Latin(QStringLiteral("%1x%2").arg(c.mainWidth).arg(c.mainHeight)));
        r.Text(e + 164, 50, "Connected");
    }
    return r.Bytes();
}

QByteArray ChannelMode(const SSimDeviceConfig& c)
{
    CRecord r(2188);
    r.U8(0, 1);
    r.I32(132, 2);
    // Mode 0: 1080P network channels beside AHD-H virtual ones; mode 1 at 720P.
    const int modes[2][2] = {{3, 3}, {2, 2}};
    for (int m = 0; m < 2; ++m) {
        // Each mode has two tables of byte counters, the second 32 bytes after the first. The
        // values in modes choose which counter of each table is set.
        const int e = 136 + 64 * m;
        r.U8(e + modes[m][0], c.digital);
        r.U8(e + 32 + modes[m][1], c.analog);
        r.U8(e + 6, Channels(c));
        r.U8(e + 32 + 6, std::min(4, Channels(c)));
    }
    return r.Bytes();
}

QByteArray ChannelName(const SDevice& d)
{
    CRecord r(kChannelNameSize);
    for (int ch = 0; ch < 64; ++ch)
        r.Text(kChannelNameEntry * ch, kChannelNameEntry, Latin(d.channelNames.value(ch)));
    return r.Bytes();
}

}  // namespace

uint32_t Ipv4Word(const QString& dotted)
{
    const quint32 host = QHostAddress(dotted).toIPv4Address();
    // First octet in the lowest-addressed byte, on a little-endian wire.
    return ((host >> 24) & 0xff) | ((host >> 8) & 0xff00) | ((host << 8) & 0xff0000) | ((host << 24) & 0xff000000u);
}

QStringList ChannelNames(const SSimDeviceConfig& config)
{
    // Configured names come first, cut at 64, and the rest are numbered by position: two names on
    // a four-channel device are followed by CAM03 and CAM04. A blank name in the list is kept
    // blank.
    QStringList names = config.channelNames.mid(0, 64);
    for (int ch = static_cast<int>(names.size()); ch < Channels(config); ++ch)
        names << QStringLiteral("CAM%1").arg(ch + 1, 2, 10, QChar('0'));
    return names;
}

QByteArray Record(uint32_t command, int32_t channel, const SDevice& d)
{
    const SSimDeviceConfig& c = d.config;
    // An empty result means that there is no record for the command, or for the service kind.
    switch (command) {
    case kCmdAbility: return Ability();
    case kCmdVersion: return Version(d);
    case kCmdNetCommon: return SimNetConfig::Extend(command, channel, d, NetCommon(d));
    // For this command the channel argument carries the service kind, not a camera channel.
    case kCmdNetService: return SimNetConfig::Extend(command, channel, d, NetService(channel, d));
    case kCmdDisk:
    case kCmdDiskControl: return Disk();
    case kCmdRecordPlan: return RecordPlan();
    case kCmdSnapshotPlan: return SnapshotPlan();
    case kCmdGeneral: return General();
    case kCmdDefaults: return Defaults();
    case kCmdEncode: return Encode(c);
    case kCmdDisplay: return Display(d);
    case kCmdPtz: return Ptz(c);
    case kCmdCameraParam: return CameraParam();
    case kCmdAbnormal: return Abnormal();
    case kCmdMotion: return Motion(channel, c);
    case kCmdShelter: return Shelter(channel, c);
    case kCmdVideoLoss: return VideoLoss(channel, c);
    case kCmdAlarmIn:
    case kCmdAlarmInNetwork: return AlarmIn(channel, c);
    case kCmdAlarmOut: return AlarmOut(c);
    case kCmdUserManager: return UserManager(c);
    case kCmdRemoteChannelAbility: return RemoteChannelAbility(c);
    case kCmdUart: return Uart();
    case kCmdAutoMaintain: return AutoMaintain();
    case kCmdUpgradeInfo: return UpgradeInfo(c);
    case kCmdConfigFile: return ConfigFile(d);
    case kCmdDecoderState: return DecoderState(d);
    case kCmdChannelMode: return ChannelMode(c);
    case kCmdWifiList: return QByteArray(4484, '\0');
    case kCmdChannelName: return ChannelName(d);
    case kCmdFishEye: {
        CRecord r(64);
        r.I32(0, 1);
        return r.Bytes();
    }
    default:
        return QByteArray();
    }
}

}  // namespace SimConfigDefaults
