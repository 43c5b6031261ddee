/*
 * Builds a recorder's digital-channel record from the other devices of the fleet, and moves such a
 * device to a new address on request. DigitalChannel writes each peer's login, address and port
 * into source entries through Bind, and Readdress reads the address and port back from such a
 * record when a request names no device.
 */
#include "csimconfigchannels.h"
#include "csimdecoder.h"

#include "csimdevice.h"
#include "csimrecordbytes.h"

namespace SimConfigChannels {

using namespace SimRecordBytes;

namespace {

constexpr int32_t kErrParam = -10002;
constexpr int32_t kErrNoDevice = -11300;
constexpr int32_t kErrLogin = -11404;

void Bind(QByteArray& r, int entry, const CSimDevice* peer, int remoteChannel)
{
    // value(0) yields an empty pair when the peer has no users, so user and password are then
    // blank.
    const SSimDeviceConfig& c = peer->Config();
    PutText(r, entry + kEntryUser, 64, c.users.value(0).first.toUtf8());
    PutText(r, entry + kEntryPassword, 64, c.users.value(0).second.toUtf8());
    PutText(r, entry + kEntryAddress, 131, peer->Address().toUtf8());
    Put32(r, entry + 260, c.vendor == 1 ? 1 : 0);
    Put32(r, entry + kEntryPort, peer->Port());
    Put32(r, entry + kEntryChannel, remoteChannel);
    PutText(r, entry + 276, 64, c.name.toUtf8());
    Put32(r, entry + 340, c.deviceType == 2 ? 0 : 1);
}

}  // namespace

QByteArray DigitalChannel(const SimConfigDefaults::SDevice& d, const QList<CSimDevice*>& peers)
{
    const SSimDeviceConfig& c = d.config;
    QByteArray r(kRecordSize, '\0');
    r[1] = 0;
    r[3] = 1;  // decode priority offered
    const int count = std::clamp(c.digital, 0, kMaxChannels);
    Put32(r, 4, count);
    Put32(r, 8, c.analog);
    for (int i = 0; i < 7; ++i)
        Put32(r, 12 + 4 * i, 10 * (i + 1));
    for (int i = 0; i < count; ++i) {
        Put32(r, 40 + 4 * i, 10);
        const int block = kChannels + kChannelSize * i;
        r[block] = 1;
        Put32(r, block + 8, 10);
        r[block + 16] = 1;
        if (peers.isEmpty())
            continue;
        Put32(r, block + kChannelSelected, 1);
        r[block + kEntries] = 1;
        // Peers repeat when there are more channels than peers: with 3 peers, channel 4 gets peer
        // 4 % 3 = 1.
        Bind(r, block + kEntries, peers.at(i % peers.size()), 0);
        if (i == 0 && peers.size() > 1)
            Bind(r, block + kEntries + kEntrySize, peers.at(1), 0);
    }
    // For a type 3 device without peer sources the record built above is dropped and the decoder's
    // own is returned.
    return c.deviceType == 3 && !c.peerSources ? CSimDecoder::FreshRecord(r, c) : r;
}

int32_t Readdress(const QByteArray& request, const QList<CSimDevice*>& peers, const QByteArray& channels)
{
    // The furthest field read below is the password, which ends at 184 + 32 = 216, so one length
    // check covers the reads.
    if (request.size() < 220)
        return kErrParam;
    constexpr int kBlock = 8;
    const QString mac = TextAt(request, kBlock + 109, 35);
    const QString name = TextAt(request, kBlock, 64);
    CSimDevice* target = nullptr;
    // With a duplicate MAC the last peer wins, whereas the name loop below keeps its first match.
    // A name counts only when no MAC matched.
    for (CSimDevice* p : peers)
        if (!mac.isEmpty() && p->Config().mac.compare(mac, Qt::CaseInsensitive) == 0)
            target = p;
    for (CSimDevice* p : peers)
        if (!target && !name.isEmpty() && p->Config().name == name)
            target = p;
    // A change of the channel's own device (type 3) that names none: the channel's source.
    const int channel = Get32(request, 0);
    if (!target && mac.isEmpty() && name.isEmpty() && Get32(request, 4) == 3 && channel >= 0 && channel < kMaxChannels) {
        // Reckoned once the channel is known to be in range: a wild one would overflow.
        const int entry = kChannels + kChannelSize * channel + kEntries;
        // For channel 2 the entry starts at 296 + 2 * 19356 + 20 = 39028. A shorter or empty
        // channel record skips the lookup and ends in kErrNoDevice.
        if (entry + kEntrySize <= channels.size())
            for (CSimDevice* p : peers)
                if (p->Address() == TextAt(channels, entry + kEntryAddress, 131) &&
                    p->Port() == Get32(channels, entry + kEntryPort))
                    target = p;
    }
    if (!target)
        return kErrNoDevice;
    // Checked before the change, so a wrong login leaves the peer's address as it was.
    if (!target->CredentialsMatch(TextAt(request, 152, 32), TextAt(request, 184, 32)))
        return kErrLogin;
    const QString address = Dotted(uint32_t(Get32(request, kBlock + 64)));
    return target->ChangeAddress(address, target->Port());
}

}  // namespace SimConfigChannels
