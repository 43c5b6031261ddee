/*
 * Answers the configuration, search, log and upgrade requests of one simulated device, and the
 * control commands with which a test steers those answers. Handle passes a request to its handler,
 * which decodes it, records it with the device, looks for a fault set for that kind of request and
 * then answers. Records live in m_blobs: Blob creates one from the defaults when it is first
 * needed, Read adds what is computed at the moment of asking, and Write stores data or carries out
 * the action a command stands for. Faults, delays, the upgrade script and running upgrades are
 * shared state that Reset clears. Delayed work remembers m_generation and does nothing once Reset
 * has raised it.
 */
#include "csimconfigstore.h"
#include "csimdecoder.h"

#include "csimconfigchannels.h"
#include "csimconfigdefaults.h"
#include "csimconfigstorage.h"
#include "csimconfigtransfer.h"
#include "csimconnection.h"
#include "csimdevice.h"
#include "csimnetconfig.h"
#include "cwirebinary.h"
#include "cwiremessage.h"
#include "deviceconfigtypes.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTimer>

#include <cstring>
#include <utility>

using namespace DeviceConfig;

namespace {

// This limit, 268435456, also keeps the byte counts of an uploaded file within int32_t, to which
// the progress reports convert them.
constexpr uint32_t kMaxUpgradeSize = 256u * 1024u * 1024u;
constexpr int kReportSpacingMs = 10;
constexpr int kRestartAfterDoneMs = 100;
constexpr int32_t kErrParam = -10002;
constexpr int32_t kErrNotOffered = -11001;
constexpr int32_t kErrFormat = -11202;
constexpr int32_t kErrValue = -11404;
// Goes out for data that was accepted but takes effect only after a restart, so this status does
// not mean that the save was lost.
constexpr int32_t kErrRebootNeeded = -11400;

// Reads 0 when the four bytes do not lie wholly inside the array, so a short record looks like one
// with zero fields. The bytes are copied because the offset need not be aligned.
int32_t Le32(const QByteArray& b, int offset)
{
    int32_t v = 0;
    if (offset >= 0 && offset + 4 <= b.size())
        memcpy(&v, b.constData() + offset, 4);
    return v;
}

// Leaves the array unchanged when the word would not fit; it does not grow it.
void SetLe32(QByteArray& b, int offset, int32_t v)
{
    if (offset >= 0 && offset + 4 <= b.size())
        memcpy(b.data() + offset, &v, 4);
}

// A zero-terminated text of a field (at most its width).
QByteArray FieldText(const QByteArray& b, int offset, int width)
{
    // A field filled to its full width has no terminator, and then the whole width is the text.
    const QByteArray field = b.mid(offset, width);
    const qsizetype end = field.indexOf('\0');
    return end < 0 ? field : field.left(end);
}

// Where a command's record is kept: aliases share one record, and a record of the
// whole device is kept once whatever channel is asked for.
QPair<uint32_t, int32_t> StorageKey(uint32_t command, int32_t channel)
{
    // Keys must be made here and not by hand: with the raw command number an alias would get a
    // second record that drifts away from the first.
    if (command == kCmdDiskControl)
        command = kCmdDisk;
    if (command == kCmdAlarmInNetwork)
        command = kCmdAlarmIn;
    // Channel -1 marks the single record of the whole device, so asking for channel 0 or 5 of such
    // a command finds the same entry.
    return {command, CommandRecord(command, channel).perChannel ? channel : -1};
}

QString CommandName(uint32_t command)
{
    const char* name = CommandRecord(command).name;
    return name ? QString::fromLatin1(name) : QStringLiteral("Unknown");
}

// User and group lists of _USER_MANAGE_INFO.
constexpr int kGroupCount = 6404;
constexpr int kGroups = 6408;
// Groups and users are packed lists: entry i starts at the list's start + i * size, and the used
// entries come first, as many as the count word says.
constexpr int kGroupSize = 6468;
constexpr int kGroupMax = SimUserTable::kGroupLimit;
constexpr int kUserCount = SimUserTable::kUserCount;
constexpr int kUsers = SimUserTable::kUsers;
constexpr int kUserSize = SimUserTable::kUserSize;
constexpr int kUserMax = SimUserTable::kUserLimit;

// Index of the entry of that name in a list, or -1.
int FindEntry(const QByteArray& record, int countOffset, int first, int size, int nameOffset, const QByteArray& name)
{
    // The count is read from record bytes that a test can overwrite, so it is clamped before it
    // drives the loop.
    const int count = std::clamp(Le32(record, countOffset), 0, 64);
    for (int i = 0; i < count; ++i) {
        if (FieldText(record, first + i * size + nameOffset, kNameSize) == name)
            return i;
    }
    return -1;
}

// Closes the gap by moving the later entries down one place and clears the slot that becomes free.
// With 5 entries and index 1, entries 2 to 4 move to 1 to 3 and slot 4 is zeroed. The index must
// come from a successful FindEntry, since it is not checked here.
void RemoveEntry(QByteArray& record, int countOffset, int first, int size, int index)
{
    const int count = Le32(record, countOffset);
    char* base = record.data() + first;
    memmove(base + index * size, base + (index + 1) * size, static_cast<size_t>((count - index - 1) * size));
    memset(base + (count - 1) * size, 0, static_cast<size_t>(size));
    SetLe32(record, countOffset, count - 1);
}

// Matches words of the form key=number. Base 0 lets the number be written in decimal or as 0x hex;
// a different key and an unreadable number both give false.
bool ParseKeyValue(const QString& word, const QString& key, int64_t& out)
{
    if (!word.startsWith(key + '='))
        return false;
    bool ok = false;
    out = word.mid(key.size() + 1).toLongLong(&ok, 0);
    return ok;
}

}  // namespace

// The device is the QObject parent, so it owns the store and deletes it.
CSimConfigStore::CSimConfigStore(CSimDevice* device) : QObject(device), m_device(device) {}

// Must name the same types as the switch in Handle, which drops a type it does not know without an
// answer.
bool CSimConfigStore::Handles(uint16_t type)
{
    switch (type) {
    case CWireMessage::ConfigGet:
    case CWireMessage::ConfigSet:
    case CWireMessage::DeviceSearchEx:
    case CWireMessage::LogFind:
    case CWireMessage::UpgradeStart:
    case CWireMessage::UpgradeData:
        return true;
    default:
        return false;
    }
}

// Drops everything that belongs to the running session. The stored records and the log are not
// touched, so saved settings outlive it.
void CSimConfigStore::Reset()
{
    for (SFault& f : m_faults)
        f = SFault();
    m_script.clear();
    m_upgrades.clear();
    // Answers and reports still waiting on a timer compare their own number with this one and are
    // dropped when it differs.
    ++m_generation;
    m_saveDelayMs = 0;
    m_readDelayMs = 0;
    m_rebootNeeded = false;
    // A network record saved while a reboot was pending takes effect now. The exchange clears the
    // flag at the same time, so the move is made once for each such save.
    if (std::exchange(m_moveAtRestart, false))
        if (const QByteArray* net = Blob(kCmdNetCommon, -1))
            SimNetConfig::TakePlace(m_device, *net);
}

// Gives the fault set for this kind of request if its filters match, otherwise nullptr. A negative
// command means no filter, but channels need INT64_MIN for that, because -1 is itself a channel
// number a request can carry.
const CSimConfigStore::SFault* CSimConfigStore::FaultFor(Op op, uint32_t command, int32_t channel) const
{
    const SFault& f = m_faults[static_cast<int>(op)];
    if (f.mode == Mode::Off || (f.command >= 0 && f.command != command)
        || (f.channel != INT64_MIN && f.channel != channel))
        return nullptr;
    return &f;
}

void CSimConfigStore::Handle(CSimConnection* connection, const CWireMessage& message)
{
    switch (message.type) {
    case CWireMessage::ConfigGet: HandleGet(connection, message); break;
    case CWireMessage::ConfigSet: HandleSet(connection, message); break;
    case CWireMessage::DeviceSearchEx: HandleSearch(connection, message); break;
    case CWireMessage::LogFind: HandleLog(connection, message); break;
    case CWireMessage::UpgradeStart: HandleUpgradeStart(connection, message); break;
    case CWireMessage::UpgradeData: HandleUpgradeData(connection, message); break;
    default: break;
    }
}

// Returns the stored record for editing in place, creating it from the defaults at first use, or
// nullptr when the command has no record. A created record is not rebuilt when the device's
// configuration changes later; only erasing it from m_blobs brings the defaults back. Use the
// pointer before the next call that may insert or erase records.
QByteArray* CSimConfigStore::Blob(uint32_t command, int32_t channel)
{
    const QPair<uint32_t, int32_t> key = StorageKey(command, channel);
    auto it = m_blobs.find(key);
    if (it != m_blobs.end())
        return &it.value();
    SimConfigDefaults::SDevice device;
    device.config = m_device->Config();
    device.port = m_device->Port();
    device.channelNames = SimConfigDefaults::ChannelNames(device.config);
    // The digital channel record depends on the other devices of the fleet, which the general
    // defaults do not get, so it has its own builder. Both use the key's command, so an alias gets
    // the defaults of the record it shares.
    const QByteArray record = key.first == kCmdDigitalChannel
                                  ? SimConfigChannels::DigitalChannel(device, m_device->Peers())
                                  : SimConfigDefaults::Record(key.first, key.second, device);
    if (record.isEmpty())
        return nullptr;
    return &m_blobs.insert(key, record).value();
}

// Returns a copy of what the device would answer for a command, empty when it offers nothing.
// Callers may damage the copy, as HandleGet does for faults, without changing the stored record.
QByteArray CSimConfigStore::Read(uint32_t command, int32_t channel)
{
    // Parts of other records: the RTSP service is part of the network record, the
    // channel names are the display record's.
    if (command == kCmdNetService && channel == kRtspKind) {
        const QByteArray* net = Blob(kCmdNetCommon, -1);
        return net ? net->mid(kRtspOffset, kRtspSize) : QByteArray();
    }
    if (command == kCmdChannelName) {
        const QByteArray* display = Blob(kCmdDisplay, -1);
        return display ? display->mid(23056, kChannelNameSize) : QByteArray();
    }
    if (command == kCmdLocalDeviceSearch || command == kCmdProtocolSearchOwn)
        return DeviceList(command);
    // A record a test has put in place stands for the export.
    if (command == kCmdConfigFile && !m_blobs.contains(StorageKey(command, channel)))
        return SimConfigTransfer::Export(m_blobs, m_device->Config().name);
    QByteArray* blob = Blob(command, channel);
    if (!blob)
        return QByteArray();
    // A decoder tells its outputs' states, unless a test has put a record in place.
    if (command == kCmdDecoderState && !m_statePlaced)
        if (const CSimDecoder* decoder = CSimDecoder::Of(m_device))
            return decoder->StateRecord(*blob);
    // The stored record itself is updated, so its clock fields hold the time of the last read.
    // Word 3 of the seven is written as 0, and Write skips the same word when it takes the clock
    // from a save.
    if (command == kCmdGeneral) {
        // The device's clock as it runs now.
        const QDateTime now = m_device->Now();
        const int32_t clock[7] = {now.date().year(), now.date().month(), now.date().day(), 0,
                                  now.time().hour(), now.time().minute(), now.time().second()};
        for (int i = 0; i < 7; ++i)
            SetLe32(*blob, 8620 + 4 * i, clock[i]);
    }
    return *blob;
}

// Carries out a save and returns the status to answer with. Commands that are actions or touch
// another record return from the switch; the others leave it and reach the common code below,
// which replaces the whole record. HandleSet has already compared the data's length with the
// command's record size, except for commands that take any size.
int32_t CSimConfigStore::Write(uint32_t command, int32_t channel, const QByteArray& data)
{
    switch (command) {
    case kCmdAddUser:
    case kCmdAddGroup:
    case kCmdModifyUser:
    case kCmdModifyGroup:
    case kCmdModifyPassword:
    case kCmdDeleteUser:
    case kCmdDeleteGroup:
        return UserOperation(command, data);
    case kCmdDefaults:
        ResumeDefaults(data);
        return 0;
    case kCmdRemoteAddress: {
        // The device's channel assignment is passed along, so that the address change can be
        // judged against it; an empty array stands for none.
        const QByteArray* channels = Blob(kCmdDigitalChannel, -1);
        return SimConfigChannels::Readdress(data, m_device->Peers(), channels ? *channels : QByteArray());
    }
    case kCmdConfigFile:
        // Import puts the file's records straight into m_blobs. Success is answered with the
        // reboot code and not with 0.
        return SimConfigTransfer::Import(data, m_blobs) ? kErrRebootNeeded : kErrFormat;
    case kCmdNetService:
        if (channel == kRtspKind) {
            QByteArray* net = Blob(kCmdNetCommon, -1);
            memcpy(net->data() + kRtspOffset, data.constData(), kRtspSize);
            return 0;
        }
        // Nothing is stored for this one; the outcome of the mail test is the answer.
        if (channel == 1006)
            return SimNetConfig::MailTest(m_device);
        if (channel == kNetValueKind)
            return 0;  // a value to apply: nothing is kept
        break;
    case kCmdNetCommon:
        if (QByteArray* net = Blob(command, channel)) {
            *net = data;
            // With a reboot pending the new record is kept but the device stays where it is until
            // Reset. Without one the flag becomes false, which also cancels a move left over from
            // an earlier save, and the change is applied at once.
            m_moveAtRestart = m_rebootNeeded;
            if (m_rebootNeeded)
                return kErrRebootNeeded;
            SimNetConfig::AfterNetCommonSave(m_device, data, m_saveDelayMs);
            return 0;
        }
        break;
    case kCmdGeneral: {
        const QDateTime clock(QDate(Le32(data, 8620), Le32(data, 8624), Le32(data, 8628)),
                              QTime(Le32(data, 8636), Le32(data, 8640), Le32(data, 8644)));
        // An impossible date or time leaves the device's clock running as before, but the rest of
        // the record is still stored by the common code below.
        if (clock.isValid())
            m_device->SetClock(clock);
        break;
    }
    case kCmdRaw93:
        // Stored directly, without asking Blob for a default first, so data of any length is
        // taken, even none. HandleGet lets an empty record of this command through for the same
        // reason.
        m_blobs.insert(StorageKey(command, channel), data);
        return 0;
    case kCmdDiskControl:
        // The request is not stored; its operation block changes the disk record, and the next
        // read of either disk command shows the result.
        return SimStorage::Operate(*Blob(kCmdDisk, -1), data);
    default:
        break;
    }
    // Blob is asked first even though its content is replaced, because a nullptr tells that the
    // device does not offer the command.
    QByteArray* blob = Blob(command, channel);
    if (!blob)
        return kErrNotOffered;
    *blob = data;
    // A decoder acts on its channel assignment as soon as it is stored.
    if (command == kCmdDigitalChannel && CSimDecoder::Of(m_device))
        CSimDecoder::Of(m_device)->Apply(data);
    return 0;
}

// Edits the user and group lists inside the user record and keeps the device's own accounts in
// step. The two must change together: the record is what a client reads back, while the accounts
// hold the passwords, which the list leaves blank. Each case checks everything before its first
// write, so a refusal changes nothing.
int32_t CSimConfigStore::UserOperation(uint32_t command, const QByteArray& data)
{
    QByteArray& record = *Blob(kCmdUserManager, -1);
    switch (command) {
    case kCmdAddUser: {
        const QByteArray name = FieldText(data, kUserNameOffset, kNameSize);
        const int count = Le32(record, kUserCount);
        // An empty name, a name already in the list and a full list are all refused with the same
        // code.
        if (name.isEmpty() || FindEntry(record, kUserCount, kUsers, kUserSize, kUserNameOffset, name) >= 0
            || count >= kUserMax)
            return kErrValue;
        // The device keeps the account; its list never shows the password.
        QByteArray entry = data.left(kUserSize);
        // The password is blanked in the copy only; AddUser below still reads it from the request.
        memset(entry.data() + 6500, 0, kNameSize);
        memcpy(record.data() + kUsers + count * kUserSize, entry.constData(), kUserSize);
        SetLe32(record, kUserCount, count + 1);
        m_device->AddUser(QString::fromUtf8(name), QString::fromUtf8(FieldText(data, 6500, kNameSize)));
        return 0;
    }
    case kCmdAddGroup: {
        const QByteArray name = FieldText(data, kGroupNameOffset, kNameSize);
        const int count = Le32(record, kGroupCount);
        if (name.isEmpty() || FindEntry(record, kGroupCount, kGroups, kGroupSize, kGroupNameOffset, name) >= 0
            || count >= kGroupMax)
            return kErrValue;
        // The new group goes into the first unused slot, and the count is raised after it.
        memcpy(record.data() + kGroups + count * kGroupSize, data.constData(), kGroupSize);
        SetLe32(record, kGroupCount, count + 1);
        return 0;
    }
    case kCmdModifyUser: {
        // The account by its present name, then the new rights, group, memo and name.
        const QByteArray name = FieldText(data, 0, kNameSize);
        // The request is the present name in its first 32 bytes followed by a user entry, so a
        // field of that entry lies 32 bytes further on: the group at 6404 is read from 6436, and
        // the byte at 6533 from 6565.
        const QByteArray newName = FieldText(data, 32 + kUserNameOffset, kNameSize);
        const int i = FindEntry(record, kUserCount, kUsers, kUserSize, kUserNameOffset, name);
        // The last administrator may be edited, but not moved out of the group \"admin\", since
        // nobody would be left to manage the device.
        if (i < 0 || (SimUserTable::IsLastAdmin(record, i) && FieldText(data, 32 + 6404, kNameSize) != "admin"))
            return kErrValue;
        // A name is one account's: none empty, none taken from another.
        if (newName.isEmpty()
            || (newName != name && FindEntry(record, kUserCount, kUsers, kUserSize, kUserNameOffset, newName) >= 0))
            return kErrValue;
        char* entry = record.data() + kUsers + i * kUserSize;
        // The rights end at 4 + 200 * 32 = 6404, exactly where the group begins, so the two copies
        // join up.
        memcpy(entry, data.constData() + 32, 4 + 200 * 32);        // rights
        memcpy(entry + 6404, data.constData() + 6436, 3 * kNameSize);  // group, memo, name
        entry[6533] = data[6565];
        // The account must follow the list, otherwise the user would be listed under the new name
        // but known to the device under the old one.
        m_device->RenameUser(QString::fromUtf8(name), QString::fromUtf8(newName));
        return 0;
    }
    case kCmdModifyGroup: {
        const int i = FindEntry(record, kGroupCount, kGroups, kGroupSize, kGroupNameOffset, FieldText(data, 0, kNameSize));
        if (i < 0)
            return kErrValue;
        // The entry is replaced as a whole, its name included, so this is also how a group is
        // renamed.
        memcpy(record.data() + kGroups + i * kGroupSize, data.constData() + 32, kGroupSize);
        return 0;
    }
    // Only the device's accounts are involved: the list holds no password that would have to
    // change with them.
    case kCmdModifyPassword:
        return m_device->ChangePassword(QString::fromUtf8(FieldText(data, 0, kNameSize)),
                                        QString::fromUtf8(FieldText(data, 32, kNameSize)),
                                        QString::fromUtf8(FieldText(data, 64, kNameSize)))
            ? 0
            : -11301;
    case kCmdDeleteUser: {
        const QByteArray name = FieldText(data, 0, kNameSize);
        const int i = FindEntry(record, kUserCount, kUsers, kUserSize, kUserNameOffset, name);
        // As with a change of group, the last administrator cannot be removed.
        if (i < 0 || SimUserTable::IsLastAdmin(record, i))
            return kErrValue;
        RemoveEntry(record, kUserCount, kUsers, kUserSize, i);
        m_device->RemoveUser(QString::fromUtf8(name));
        return 0;
    }
    case kCmdDeleteGroup: {
        const int i = FindEntry(record, kGroupCount, kGroups, kGroupSize, kGroupNameOffset, FieldText(data, 0, kNameSize));
        if (i < 0)
            return kErrValue;
        RemoveEntry(record, kGroupCount, kGroups, kGroupSize, i);
        return 0;
    }
    default:
        return kErrNotOffered;
    }
}

// Puts groups of settings back by erasing their records; Blob builds them anew from the defaults
// when they are next needed.
void CSimConfigStore::ResumeDefaults(const QByteArray& choice)
{
    // Byte 3 onwards: which groups of settings go back to the defaults.
    static const QList<QList<uint32_t>> groups = {
        {kCmdGeneral},
        {kCmdEncode},
        {kCmdRecordPlan, kCmdSnapshotPlan},
        {kCmdNetService},
        {kCmdNetCommon},
        {kCmdAlarmIn, kCmdAlarmOut, kCmdMotion, kCmdShelter, kCmdVideoLoss, kCmdAbnormal},
        {kCmdUart, kCmdPtz},
        {kCmdUserManager},
        {kCmdDisplay},
        {kCmdCameraParam}};
    // The position in the list is the protocol here: byte 3 + g selects group g, so byte 7 selects
    // group 4, the network record. Reordering the groups would reset the wrong settings. A choice
    // too short to reach a group leaves that group alone.
    for (int g = 0; g < groups.size(); ++g) {
        if (3 + g >= choice.size() || choice[3 + g] == 0)
            continue;
        for (auto it = m_blobs.begin(); it != m_blobs.end();) {
            // Only the command is compared, so the records of every channel go. The lists must
            // therefore name the command that StorageKey keeps, not an alias such as
            // kCmdAlarmInNetwork.
            if (groups[g].contains(it.key().first))
                it = m_blobs.erase(it);
            else
                ++it;
        }
    }
}

QByteArray CSimConfigStore::DeviceList(uint32_t command) const
{
    // What the device "finds" on its network: the other devices of the fleet, by kind.
    const bool local = command == kCmdLocalDeviceSearch;
    // The two layouts differ: the local list is bare entries from offset 0, while the protocol
    // list begins with a count word and has its entries from offset 4. Unused entries stay zero in
    // both.
    QByteArray list(local ? kLocalDeviceListSize : kProtocolDeviceListSize, '\0');
    int count = 0;
    for (const CSimDevice* peer : m_device->Peers()) {
        const SSimDeviceConfig& c = peer->Config();
        // Two of the searches pick one vendor value; the remaining ones take every peer.
        const bool wanted = command == kCmdProtocolSearchOwn ? c.vendor == 0
            : command == kCmdSearchOnvif                     ? c.vendor == 1
                                                             : true;
        const int capacity = local ? kLocalDeviceListSize / kLocalDeviceEntry : kProtocolDeviceMax;
        // Peers beyond the capacity are left out, so the entry offset below stays inside the list.
        if (!wanted || count >= capacity)
            continue;
        const int e = local ? kLocalDeviceEntry * count : 4 + kProtocolDeviceEntry * count;
        // At most 63 bytes of the 64 before the address word are used, which leaves a zero to end
        // the name. The MAC text is cut to 31 in the same way.
        const QByteArray name = c.name.toUtf8().left(63);
        memcpy(list.data() + e, name.constData(), static_cast<size_t>(name.size()));
        SetLe32(list, e + 64, static_cast<int32_t>(SimConfigDefaults::Ipv4Word(c.address)));
        SetLe32(list, e + 68, static_cast<int32_t>(SimConfigDefaults::Ipv4Word("255.255.255.0")));
        const QByteArray mac = c.mac.toUtf8().left(31);
        if (local) {
            SetLe32(list, e + 76, 80);
            SetLe32(list, e + 80, peer->Port());
            SetLe32(list, e + 96, c.vendor == 1 ? 1 : 0);
            memcpy(list.data() + e + 109, mac.constData(), static_cast<size_t>(mac.size()));
        } else {
            SetLe32(list, e + 240, peer->Port());
            SetLe32(list, e + 256, c.vendor == 1 ? 1 : 0);
            memcpy(list.data() + e + 269, mac.constData(), static_cast<size_t>(mac.size()));
            memcpy(list.data() + e + 109, mac.constData(), static_cast<size_t>(mac.size()));  // the network block's
        }
        ++count;
    }
    if (!local)
        SetLe32(list, 0, count);
    return list;
}

// Deals with the two faults that replace an answer altogether and tells the caller to stop. The
// other modes return false, because the handler has to build its normal answer before it can spoil
// it.
bool CSimConfigStore::Intercepted(const SFault* fault, CSimConnection* connection, const CWireMessage& message)
{
    if (fault && fault->mode == Mode::Stall)
        return true;  // no answer at all
    if (fault && fault->mode == Mode::Fail) {
        connection->Answer(message, fault->code);
        return true;
    }
    return false;
}

void CSimConfigStore::HandleGet(CSimConnection* connection, const CWireMessage& message)
{
    WireBinary::SConfigHead head;
    if (!WireBinary::TakeConfigHead(message.payload, head)) {
        connection->Answer(message, kErrParam);
        return;
    }
    // Recorded before the fault is applied, so a test can see that a request arrived even if it
    // gets no answer.
    m_device->Record(QStringLiteral("ConfigGet command=%1 name=%2 channel=%3 size=%4")
                         .arg(head.command).arg(CommandName(head.command)).arg(head.channel).arg(head.size));
    const SFault* fault = FaultFor(Op::Get, head.command, head.channel);
    if (Intercepted(fault, connection, message))
        return;
    QByteArray record = Read(head.command, head.channel);
    if (record.isEmpty() && head.command != kCmdRaw93) {
        connection->Answer(message, kErrNotOffered);
        return;
    }
    // Each mode spoils the answer differently: too long by 100 bytes, cut to half (10408 bytes
    // become 5204), or the right length with random content. The status stays 0, so only the
    // payload is wrong.
    if (fault && fault->mode == Mode::Long)
        record += QByteArray(100, '\x7e');
    else if (fault && fault->mode == Mode::Short)
        record.truncate(record.size() / 2);
    else if (fault && fault->mode == Mode::Garbage)
        for (char& c : record)
            c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    // The read delay holds back successful answers only; the errors above go out at once.
    AnswerLate(connection, message, m_readDelayMs, 0, record);
}

void CSimConfigStore::HandleSet(CSimConnection* connection, const CWireMessage& message)
{
    WireBinary::SConfigHead head;
    // The size in the head must equal the bytes that really follow it, otherwise nothing is
    // recorded or stored.
    if (!WireBinary::TakeConfigHead(message.payload, head)
        || head.size != static_cast<uint32_t>(message.payload.size() - WireBinary::kConfigHeadSize)) {
        connection->Answer(message, kErrParam);
        return;
    }
    m_device->Record(QStringLiteral("ConfigSet command=%1 name=%2 channel=%3 size=%4")
                         .arg(head.command).arg(CommandName(head.command)).arg(head.channel).arg(head.size));
    const SFault* fault = FaultFor(Op::Save, head.command, head.channel);
    if (fault && fault->mode == Mode::Stall)
        return;
    // Not done through Intercepted, which answers at once: a failed save has to wait for the save
    // delay like any other.
    if (fault && fault->mode == Mode::Fail) {
        AnswerSave(connection, message, fault->code);
        return;
    }
    const int32_t expected = CommandRecord(head.command, head.channel).size;
    // A size of 0 means that the command cannot be saved, and kAnySize that its length is not
    // checked.
    if (expected == 0) {
        AnswerSave(connection, message, kErrNotOffered);
        return;
    }
    if (expected != kAnySize && static_cast<int32_t>(head.size) != expected) {
        AnswerSave(connection, message, kErrFormat);
        return;
    }
    // Write runs right away and only its answer is delayed, so another request can already read
    // the new data while the sender still waits.
    AnswerSave(connection, message, Write(head.command, head.channel, message.payload.mid(WireBinary::kConfigHeadSize)));
}

void CSimConfigStore::AnswerSave(CSimConnection* connection, const CWireMessage& message, int32_t status)
{
    AnswerLate(connection, message, m_saveDelayMs, status);
}

// Answers now, or after a delay without blocking the other requests. The timer may fire when the
// connection is gone or the device has been reset, so it holds a QPointer and the generation
// number and gives up if either no longer holds.
void CSimConfigStore::AnswerLate(CSimConnection* connection, const CWireMessage& message, int delayMs,
                                 int32_t status, const QByteArray& payload)
{
    if (delayMs <= 0) {
        connection->Answer(message, status, payload);
        return;
    }
    CWireMessage request = message;
    request.payload.clear();  // an answer names its request by type and sequence
    const QPointer<CSimConnection> target(connection);
    const int generation = m_generation;
    QTimer::singleShot(delayMs, this, [this, target, request, status, payload, generation] {
        if (target && generation == m_generation)
            target->Answer(request, status, payload);
    });
}

void CSimConfigStore::HandleSearch(CSimConnection* connection, const CWireMessage& message)
{
    // A payload that is not exactly one word counts as kind 0.
    const int32_t kind = message.payload.size() == 4 ? Le32(message.payload, 0) : 0;
    m_device->Record(QStringLiteral("DeviceSearchEx kind=%1").arg(kind));
    const SFault* fault = FaultFor(Op::Search);
    if (Intercepted(fault, connection, message))
        return;
    uint32_t command = 0;
    switch (kind) {
    case kSearchOnvif: command = kCmdSearchOnvif; break;
    case kSearchMac: command = kCmdSearchMac; break;
    case kSearchAll: command = kCmdSearchAll; break;
    default: break;
    }
    if (command == 0) {
        connection->Answer(message, kErrParam);
        return;
    }
    connection->Answer(message, 0, DeviceList(command));
}

void CSimConfigStore::HandleLog(CSimConnection* connection, const CWireMessage& message)
{
    QByteArray answer;
    // A request the log cannot read is refused before it is recorded and before a fault is
    // considered.
    if (!m_log.Search(message.payload, answer)) {
        connection->Answer(message, kErrParam);
        return;
    }
    m_device->Record(QStringLiteral("LogFind type=%1 position=%2")
                         .arg(Le32(message.payload, 0)).arg(Le32(message.payload, 4)));
    const SFault* fault = FaultFor(Op::Log);
    if (Intercepted(fault, connection, message))
        return;
    if (fault && fault->mode == Mode::Malformed) {
        // More entries promised than the answer holds.
        SetLe32(answer, 0, 300);
        answer.truncate(4 + 160 * 10 + 37);
    }
    connection->Answer(message, 0, answer);
}

void CSimConfigStore::HandleUpgradeStart(CSimConnection* connection, const CWireMessage& message)
{
    WireBinary::SUpgradeStart start;
    if (!WireBinary::TakeUpgradeStart(message.payload, start)) {
        connection->Answer(message, kErrParam);
        return;
    }
    m_device->Record(QStringLiteral("UpgradeStart kind=%1 type=%2 total=%3 name=%4")
                         .arg(start.kind).arg(start.type).arg(start.total).arg(QString::fromUtf8(start.name)));
    const SFault* fault = FaultFor(Op::Upgrade);
    // Only failure is handled before the checks. A stalled upgrade is still registered and
    // answered, and falls silent after that.
    if (fault && fault->mode == Mode::Fail) {
        connection->Answer(message, fault->code);
        return;
    }
    // Kind 0 is a file sent by the client and needs a size from 1 byte to the limit; for kind 1
    // the size is not looked at. A connection can have one upgrade at a time.
    if ((start.kind != 0 && start.kind != 1) || (start.kind == 0 && (start.total == 0 || start.total > kMaxUpgradeSize))
        || m_upgrades.contains(connection)) {
        connection->Answer(message, kErrParam);
        return;
    }
    SUpgrade upgrade;
    upgrade.kind = start.kind;
    upgrade.total = start.total;
    m_upgrades.insert(connection, upgrade);
    // The map is keyed by the connection's address, which a later connection could get again, so
    // the entry has to go when the connection does.
    connect(connection, &QObject::destroyed, this, [this, connection] { m_upgrades.remove(connection); });
    // The answer goes out before any report, so the client knows that the upgrade was accepted
    // when progress arrives.
    connection->Answer(message, 0);
    if (fault && fault->mode == Mode::Stall)
        return;
    if (start.kind == 1) {
        // The device fetches the firmware itself: download, then the flash.
        RunReports(connection, m_script.isEmpty()
                                   ? QList<SReport>{{2, -2, 0}, {2, -2, 50}, {2, -2, 100}, {2, -1, 50}, {2, -1, 100},
                                                    {2, 100, -1}, {1, 0, 0}}
                                   : m_script);
    }
}

void CSimConfigStore::HandleUpgradeData(CSimConnection* connection, const CWireMessage& message)
{
    auto it = m_upgrades.find(connection);
    // Data without a running upload is dropped without an answer: none was started, it is already
    // complete, or the device fetches the firmware itself.
    if (it == m_upgrades.end() || it->finished || it->kind != 0)
        return;
    SUpgrade& upgrade = it.value();
    // Counts no further than the announced total, so with 100 bytes missing a packet of 4096 adds
    // 100. The unsigned subtraction relies on this.
    upgrade.received += std::min<uint32_t>(static_cast<uint32_t>(message.payload.size()), upgrade.total - upgrade.received);
    const bool complete = upgrade.received >= upgrade.total;
    const SFault* fault = FaultFor(Op::Upgrade);
    // The bytes have been counted, but the upload is not marked as finished, so neither reports
    // nor a restart follow.
    if (fault && fault->mode == Mode::Stall)
        return;
    // A tenth of the file at a time, as sent; a script replaces every report.
    if (m_script.isEmpty() && (complete || upgrade.received - upgrade.reported >= upgrade.total / 10)) {
        upgrade.reported = upgrade.received;
        SendReport(connection, {2, static_cast<int32_t>(upgrade.total), static_cast<int32_t>(upgrade.received)});
    }
    if (!complete)
        return;
    // Set before the closing reports start, so late data cannot start them a second time.
    upgrade.finished = true;
    m_device->Record(QStringLiteral("UpgradeReceived bytes=%1").arg(upgrade.received));
    RunReports(connection, m_script.isEmpty() ? QList<SReport>{{2, -1, 50}, {2, -1, 100}, {2, 100, -1}, {1, 0, 0}}
                                              : m_script);
}

void CSimConfigStore::SendReport(CSimConnection* connection, const SReport& report)
{
    CWireMessage message;
    message.type = CWireMessage::UpgradeReport;
    message.payload = WireBinary::PutUpgradeReport({report.state, report.total, report.sent});
    connection->WriteMessage(message);
}

// Sends the reports one by one: each timer sends the first and passes the rest to a new call, so
// seven reports take about 70 ms. The list is a copy, and a new UPGRADESCRIPT does not disturb a
// sequence already running.
void CSimConfigStore::RunReports(CSimConnection* connection, QList<SReport> reports)
{
    if (reports.isEmpty())
        return;
    const QPointer<CSimConnection> target(connection);
    const int generation = m_generation;
    QTimer::singleShot(kReportSpacingMs, this, [this, target, reports, generation]() mutable {
        if (!target || generation != m_generation)
            return;
        const SReport report = reports.takeFirst();
        SendReport(target, report);
        // States 1 and 3 end the upgrade, and the connection may start another one. After state 3
        // the rest of a script is still sent, while state 1 drops it and leads to the restart.
        if (report.state == 1 || report.state == 3)
            m_upgrades.remove(target.data());
        if (report.state == 1) {
            // Done: the device restarts with its new firmware.
            QTimer::singleShot(kRestartAfterDoneMs, m_device, &CSimDevice::Restart);
            return;
        }
        RunReports(target, reports);
    });
}

// Runs a control command of a test. It returns true when the command was recognised, even if the
// reply in out is an error, and false when nobody here knows it. The arguments start at words[2],
// after the command and the device.
bool CSimConfigStore::Control(const QString& command, const QStringList& words, QStringList& out)
{
    // Gives false for a missing word as well as for an unreadable one, so a single test covers
    // both. Base 0 also accepts 0x numbers.
    auto number = [&](int index, int64_t& value) {
        bool ok = false;
        value = index < words.size() ? words[index].toLongLong(&ok, 0) : 0;
        return ok;
    };
    int64_t cmd = 0, channel = 0, offset = 0, length = 0;
    if (SimNetConfig::Control(m_device, command, words, out))
        return true;
    if (command == "BLOB") {
        if (!number(2, cmd) || !number(3, channel))
            return out = QStringList{"ERR usage: BLOB <device> <command> <channel> [offset length]"}, true;
        // Goes through Read, so a test sees what a client would get, with the computed parts
        // included. A command without a record shows up as size 0 and not as an error.
        const QByteArray record = Read(static_cast<uint32_t>(cmd), static_cast<int32_t>(channel));
        if (words.size() > 4) {
            if (!number(4, offset) || !number(5, length) || offset < 0 || length < 0 || offset + length > record.size())
                return out = QStringList{"ERR bad range"}, true;
            out = QStringList{"HEX " + QString::fromLatin1(record.mid(offset, length).toHex()), "OK"};
            return true;
        }
        out = QStringList{QStringLiteral("BLOB size=%1 md5=%2")
                              .arg(record.size())
                              .arg(QString::fromLatin1(QCryptographicHash::hash(record, QCryptographicHash::Md5).toHex())),
                          "OK"};
        return true;
    }
    if (command == "BLOBSET") {
        // Works on the stored record and not on Read's copy, so the bytes stay for later reads.
        QByteArray* blob = number(2, cmd) && number(3, channel) ? Blob(static_cast<uint32_t>(cmd), static_cast<int32_t>(channel)) : nullptr;
        const QByteArray bytes = QByteArray::fromHex(words.value(5).toLatin1());
        // The bytes must fit into the record as it is; a test can overwrite but not lengthen it.
        if (!blob || !number(4, offset) || offset < 0 || bytes.isEmpty() || offset + bytes.size() > blob->size())
            return out = QStringList{"ERR usage: BLOBSET <device> <command> <channel> <offset> <hex>"}, true;
        memcpy(blob->data() + offset, bytes.constData(), static_cast<size_t>(bytes.size()));
        // From now on Read returns this record instead of asking the decoder for its outputs'
        // states, until BLOBRESET.
        m_statePlaced = m_statePlaced || cmd == kCmdDecoderState;
        return out = QStringList{"OK"}, true;
    }
    if (command == "BLOBRESET") {
        // Removes the records of all commands and channels; each is built from the defaults again
        // at its next use.
        m_blobs.clear();
        m_statePlaced = false;
        return out = QStringList{"OK"}, true;
    }
    if (command == "FAULT")
        return FaultCommand(words, out);
    if (command == "UPGRADESCRIPT") {
        const QString usage = QStringLiteral("ERR usage: UPGRADESCRIPT <device> off|state:total:sent...");
        QList<SReport> script;
        const bool off = words.size() == 3 && words[2].compare("off", Qt::CaseInsensitive) == 0;
        for (int i = 2; i < words.size() && !off; ++i) {
            const QStringList parts = words[i].split(':');
            bool a = false, b = false, c = false;
            if (parts.size() == 3)
                script.append({parts[0].toInt(&a), parts[1].toInt(&b), parts[2].toInt(&c)});
            // A word without exactly three parts leaves the flags false and ends here as well. The
            // script in use is replaced only after all words have been read, so a mistake does not
            // change it.
            if (!a || !b || !c)
                return out = QStringList{usage}, true;
        }
        if (!off && script.isEmpty())
            return out = QStringList{usage}, true;
        // With \"off\" the list is empty, which brings back the built-in reports.
        m_script = script;
        return out = QStringList{"OK"}, true;
    }
    return LogCommand(command, words, out);
}

bool CSimConfigStore::FaultCommand(const QStringList& words, QStringList& out)
{
    static const QHash<QString, Op> ops = {
        {"get", Op::Get}, {"save", Op::Save}, {"log", Op::Log}, {"upgrade", Op::Upgrade}, {"search", Op::Search}};
    static const QHash<QString, Mode> modes = {{"off", Mode::Off},     {"fail", Mode::Fail},
                                               {"stall", Mode::Stall}, {"long", Mode::Long},
                                               {"short", Mode::Short}, {"garbage", Mode::Garbage},
                                               {"malformed", Mode::Malformed}};
    const QString usage = QStringLiteral("ERR usage: FAULT <device> off | <get|save|log|upgrade|search> "
                                         "<off|fail|stall|long|short|garbage|malformed> [code=n] [cmd=n] [ch=n]");
    // The short form clears the faults of all kinds; \"off\" after a kind clears just that one.
    if (words.value(2).compare("off", Qt::CaseInsensitive) == 0 && words.size() == 3) {
        for (SFault& f : m_faults)
            f = SFault();
        return out = QStringList{"OK"}, true;
    }
    const auto op = ops.find(words.value(2).toLower());
    const auto mode = modes.find(words.value(3).toLower());
    if (op == ops.end() || mode == modes.end())
        return out = QStringList{usage}, true;
    SFault fault;
    fault.mode = mode.value();
    // The options may come in any order. For example, \"get fail code=-11001 ch=2\" refuses reads
    // of channel 2 and leaves the others alone. An unknown word returns before the fault is
    // stored, so the previous one stays in force.
    for (int i = 4; i < words.size(); ++i) {
        int64_t v = 0;
        if (ParseKeyValue(words[i], "code", v))
            fault.code = static_cast<int32_t>(v);
        else if (ParseKeyValue(words[i], "cmd", v))
            fault.command = v;
        else if (ParseKeyValue(words[i], "ch", v))
            fault.channel = v;
        else
            return out = QStringList{usage}, true;
    }
    // Each kind of request has one slot, so a new fault replaces the old one and does not add to
    // it.
    m_faults[static_cast<int>(op.value())] = fault;
    return out = QStringList{"OK"}, true;
}

bool CSimConfigStore::LogCommand(const QString& command, const QStringList& words, QStringList& out)
{
    // Texts are percent-encoded, so that they can hold blanks, commas and percent signs;
    // "-" stands for an empty text.
    auto text = [&](int index) {
        // A missing word gives an empty text too, which makes the trailing arguments optional. A
        // text that is really a single dash has to be written as %2D.
        const QString word = words.value(index);
        return word == "-" ? QByteArray() : QByteArray::fromPercentEncoding(word.toUtf8());
    };
    if (command == "LOGADD") {
        if (words.size() < 3)
            return out = QStringList{"ERR usage: LOGADD <device> <type> [data] [user] [yyyy-MM-ddTHH:mm:ss]"}, true;
        // Without a time of its own the entry gets the device's clock, which a test or a client
        // may have set.
        QDateTime time = m_device->Now();
        if (words.size() > 5) {
            time = QDateTime::fromString(words[5], Qt::ISODate);
            if (!time.isValid())
                return out = QStringList{"ERR bad time"}, true;
        }
        m_log.Add(text(2), text(3), text(4), time);
        return out = QStringList{"OK"}, true;
    }
    if (command == "LOGFILL") {
        bool ok = false;
        const int count = words.value(2).toInt(&ok);
        int step = 60;
        // The step is read inside the condition by the comma operator, and only when that word is
        // there; otherwise it stays 60.
        if (!ok || count < 0 || count > 100000 || (words.size() > 4 && (step = words[4].toInt(&ok), !ok)))
            return out = QStringList{"ERR usage: LOGFILL <device> <count> [yyyy-MM-ddTHH:mm:ss] [step seconds]"}, true;
        // Starts far enough back for the entries to lead up to the present: 1440 of them at 60
        // seconds begin 24 hours ago. The product is made in 64 bits because count and step
        // together can exceed an int.
        QDateTime start = m_device->Now().addSecs(-qint64(count) * step);
        if (words.size() > 3) {
            start = QDateTime::fromString(words[3], Qt::ISODate);
            if (!start.isValid())
                return out = QStringList{"ERR bad time"}, true;
        }
        m_log.Fill(count, start, step);
        return out = QStringList{"OK"}, true;
    }
    if (command == "LOGPOSITION") {
        bool ok = false;
        const qint64 base = words.value(2).toLongLong(&ok);
        // The base is limited to the range of int32_t, the width in which a log request carries
        // its position.
        if (!ok || base < INT32_MIN || base > INT32_MAX)
            return out = QStringList{"ERR usage: LOGPOSITION <device> <position of the first entry>"}, true;
        m_log.SetPositionBase(base);
        return out = QStringList{"OK"}, true;
    }
    if (command == "LOGCLEAR") {
        m_log.Clear();
        return out = QStringList{"OK"}, true;
    }
    if (command == "LOGSIZE")
        return out = QStringList{QStringLiteral("LOG size=%1").arg(m_log.Size()), "OK"}, true;
    return false;
}
