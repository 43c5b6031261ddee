/*
 * Turns a numeric configuration type into the library calls that read or save its record, and maps
 * firmware upgrade progress and fish-eye modes to the values the client reports. A get runs from
 * GetByType to BitRateFor for the two bit-rate types and to ReadInto for the others, which fills
 * either the caller's buffer or a zeroed Record that is copied out afterwards. A save checks the
 * type and the buffer size, then ends in a single library call; a raw command leaves earlier,
 * through the device's adapter. Nothing is kept between calls.
 */
#include "configrecords.h"

#include "cdeviceinfomanager.h"
#include "cquorrelinstance.h"
#include "deviceconfigtypes.h"
#include "dusker.h"
#include "isocketinterface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

using namespace DeviceConfig;

namespace configrecords {
namespace {

// A zeroed record of the library's; kept off the stack, the big ones are megabytes.
struct Record
{
    // The trailing parentheses zero the bytes, so whatever a library call leaves unwritten reads
    // as 0 and not as old heap content.
    explicit Record(int32_t size) : bytes(new unsigned char[size_t(size)]()), size(size) {}
    std::unique_ptr<unsigned char[]> bytes;
    int32_t size;
    unsigned char* at(int32_t offset) { return bytes.get() + offset; }
};

// Service types share one pair of library calls and differ only in the kind number passed along,
// which is why ReadInto and SaveByType handle them in their default branch.
bool IsServiceType(int32_t type)
{
    return ServiceKind(type) != kNoServiceKind;
}

// The size that a straight read writes into the caller's buffer.
int32_t StraightSize(int32_t type, int32_t extra)
{
    // The device list has no single size: the extra value is the search protocol here, and the
    // local search fills a record of another length than the other protocols do.
    if (type == kRemoteDeviceList)
        return extra == kLocalSearchProtocol ? kLocalDeviceListSize : kProtocolDeviceListSize;
    return RecordSize(type);
}

// The read of one type into a record the size of the type's (straight types: the
// caller's buffer). Returns the reported result.
int32_t ReadInto(CQuorrelInstance& q, int32_t type, int32_t channel, int32_t extra, unsigned char* r)
{
    // Where a type needs two calls, both write into or around the same record and one result has
    // to stand for the pair. For DDNS and maintenance it is the second call's; the first one's is
    // dropped.
    switch (type) {
    case kAbility: return q.GetSystemFunction(r);
    case kVersion: return q.GetSystemVirsionInfo(r);
    case kNetCommon: case kNetRtsp: return q.GetNetCommonConfigInfo(r);
    case kNetDdns: {
        q.GetNetServiceConfigInfo(r, kDdnsNamesKind);
        return q.GetNetServiceConfigInfo(r + kDdnsProvidersOffset, kDdnsProvidersKind);
    }
    case kWifiList: return q.SearchWifiDevices(r);
    case kDisk: return q.GetDiskInfo(r);
    case kRecordPlan: return q.GetRecordConfigInfo(r, channel);
    case kSnapshotPlan: return q.GetSnapshotConfigInfo(r, channel);
    case kGeneral: return q.GetGeneralConfigInfo(r);
    case kDefaults: return q.GetDefaultSetInfo(r);
    case kEncode: case kEncodeSnapshot: {
        // The general record is read and thrown away; only the encode call's result and data reach
        // the caller.
        Record scratch(kGeneralSize);
        q.GetGeneralConfigInfo(scratch.at(0));
        return q.GetEncodeConfigInfo(r, channel);
    }
    case kOutputMode: {
        // Both halves are read before either result is judged. Display 1 with general 0 reports 1,
        // display 1 with general -3 reports -3, and display 0 reports 0 whatever the general half
        // gave.
        const int32_t display = q.GetDisplayConfigInfo(r);
        const int32_t general = q.GetGeneralConfigInfo(r + kOutputGeneralOffset);
        // A failed display part must not read as success: the page would save its zeros back.
        if (display != 1)
            return display;
        return general == 0 ? 1 : general;
    }
    case kPtz: return q.GetPTZConfigInfo(r);
    case kCameraParam: return q.GetCameraParamInfo(r, channel);
    case kAbnormal: return q.GetAbnormalAlarmConfigInfo(r);
    case kMotion: return q.GetMotionAlarmConfigInfo(r, channel);
    case kShelter: return q.GetShelterAlarmConfigInfo(r, channel);
    case kVideoLoss: return q.GetVideoLossAlarmConfigInfo(r, channel);
    case kAlarmIn: return q.GetAlarmInConfigInfo(r, int16_t(extra), channel);
    case kAlarmOut: return q.GetAlarmOutConfigInfo(r);
    case kUserManager: case kUserManagerRefresh: return q.GetUserManagerConfigInfo(r);
    case kDigitalChannel: {
        Record scratch(kGeneralSize);
        q.GetGeneralConfigInfo(scratch.at(0));
        return q.GetDigChannelInfo(r);
    }
    case kRemoteChannelAbility: return q.GetDigRemoteChannelInfo(r);
    case kRemoteDeviceList:
        return extra == kLocalSearchProtocol ? q.SearchLocalDeviceList(r, kLocalSearchProtocol)
                                             : q.SearchDeviceList(r, extra);
    case kUart: return q.GetUartConfigInfo(r);
    case kMaintain:
        q.GetAutoMaintainConfigInfo(r);
        return q.GetUpgradeConfigInfo(r + kUpgradeInfoOffset);
    case kConfigFile: return q.GetExportConfigInfo(r);
    case kDecoderState: return q.GetDecorderChannelState(r);
    case kChannelMode: return q.GetChannelModeConfigInfo(r);
    default:
        // Service types are told apart by their kind alone. A type with no call of its own yields
        // 0, and the record stays as it was.
        return IsServiceType(type) ? q.GetNetServiceConfigInfo(r, ServiceKind(type)) : 0;
    }
}

// Filters out the types that can only be saved, the user and group edits among them, before a
// Record is allocated. The range test relies on kAddUser to kDeleteGroup being consecutive
// numbers, and RecordSize is asked only about types inside the known range.
bool HasGetCall(int32_t type)
{
    switch (type) {
    case kNetEmailTest: case 12: case 13: case kNetValue: case kRemoteAddress:
        return false;
    default:
        if (type >= kAddUser && type <= kDeleteGroup)
            return false;
        return type >= 0 && type < kFirstUnknown && RecordSize(type) != 0;
    }
}

// Answers the two bit-rate types, which give back a list and not a record. The caller's buffer
// goes to the library as the encode settings to compute from, and the library's result goes out
// through the pointer.
BitRateList BitRateFor(CQuorrelInstance& q, const GetRequest& request, int32_t* result)
{
    BitRateList list{};
    if (request.type == kBitRate) {
        // The option list is optional, but when given it must reach at least to
        // kBitRateMarkerIndex. The marker is passed on only for stream 1; for another stream it
        // stays 0 even if the caller set it.
        const auto* options = static_cast<const int32_t*>(request.input);
        if (options && options[kBitRateMarkerIndex] == 1 && request.stream == 1)
            list[kBitRateMarkerIndex] = 1;
        *result = q.GetCodeStreamValue(request.buffer, request.channel, request.stream, list.data());
    } else {
        // Without a format from the caller, the library gets an all-zero one. The copy also spares
        // the caller's pointer from having to be aligned for the struct.
        Quorrel_VideoFormat format{};
        if (request.input)
            std::memcpy(&format, request.input, sizeof format);
        *result = q.FrameChange(request.buffer, request.channel, format, request.stream, list.data());
    }
    // Set after the call, so the library cannot overwrite it, and set whatever the result was.
    list[kBitRateAnsweredIndex] = 1;
    return list;
}

}  // namespace

// GetByType refuses a short buffer for these types, while for the others it cuts the record to
// fit. A type added here needs a right answer from StraightSize, because ReadInto then writes into
// the caller's memory, and a failed read may leave part of it changed.
bool ReadsStraight(int32_t type)
{
    switch (type) {
    case kNetRtsp: case 3: case kAbnormal: case kDigitalChannel: case kRemoteChannelAbility:
    case kRemoteDeviceList: case kMaintain: case kConfigFile: case kDecoderState: case kChannelMode:
        return true;
    default:
        return false;
    }
}

GetOutcome GetByType(CQuorrelInstance* instance, const GetRequest& request)
{
    // The checks run in a fixed order: a missing buffer reports -1 even when the instance is
    // missing too, and a missing instance alone leaves the default result 0.
    GetOutcome out;
    if (!request.buffer) {
        out.result = -1;
        return out;
    }
    if (!instance)
        return out;
    CQuorrelInstance& q = *instance;
    const int32_t type = request.type;

    // Handled before HasGetCall and the size logic, since the output is the list and not a record
    // copied to the caller.
    if (type == kBitRate || type == kBitRateByFrame) {
        out.list[0] = BitRateFor(q, request, &out.result);
        out.lists = 1;
        return out;
    }
    // An alarm input read needs its input number in the extra value. The default -1 means none was
    // given, so the result stays 0 and the buffer is untouched.
    if (!HasGetCall(type) || (type == kAlarmIn && request.extra == -1))
        return out;

    if (ReadsStraight(type)) {
        // The library writes a whole record: a smaller buffer would be overrun.
        if (request.size < StraightSize(type, request.extra)) {
            out.result = -1;
            return out;
        }
        out.result = ReadInto(q, type, request.channel, request.extra, static_cast<unsigned char*>(request.buffer));
        return out;
    }

    // The library always gets a full-size record, so the caller may pass less: with a 1000-byte
    // record and a 400-byte buffer, the first 400 bytes are copied. A larger buffer keeps its own
    // bytes past the record's end.
    Record record(RecordSize(type));
    out.result = ReadInto(q, type, request.channel, request.extra, record.at(0));
    // A failed read leaves the caller's record as it was, not zeroed.
    if (request.size > 0 && out.result > 0)
        std::memcpy(request.buffer, record.at(0), size_t(std::min(record.size, request.size)));
    if (type == kEncode) {
        // From our copy: the caller's buffer may be smaller than the record.
        for (int32_t stream = 0; stream < 2; ++stream) {
            // One list for each stream, 0 and 1, each cleared and marked before the call. Unlike
            // kBitRate, the marker is set here for both streams without the caller asking.
            BitRateList& list = out.list[stream];
            list.fill(0);
            list[kBitRateMarkerIndex] = 1;
            q.GetCodeStreamValue(record.at(0), request.channel, stream, list.data());
        }
        out.lists = 2;
    }
    return out;
}

// Returns -1 for a missing or short buffer, kResultNotSupported when the type or the device cannot
// take the save, and otherwise what the called library or adapter function returned.
int32_t SaveByType(CQuorrelInstance* instance, int32_t deviceId, int32_t channel, int32_t type, const void* buffer,
                   int32_t size)
{
    if (!buffer)
        return -1;
    if (!instance)
        return kResultNotSupported;
    CQuorrelInstance& q = *instance;
    const auto* caller = static_cast<const unsigned char*>(buffer);

    // A raw command has no record size, so it must leave before the type and size checks below. It
    // uses the login handle of a copied device record, and the size goes to the adapter unchecked
    // against any table.
    if (type == kRawCommand) {
        Kalvo_DeviceInfo device;
        if (!CDeviceInfoManager::GetInstance()->CopyDevice(deviceId, &device))
            return kResultNotSupported;
        ISocketInterFace* adapter = GetSocketInterFace(device.DeviceType, device.Vendor);
        if (!adapter)
            return kResultNotSupported;
        return adapter->SetDeviceConfig(device.LoginHandle, deviceId, kCmdRaw93, channel, buffer, size, false);
    }

    // Types that are read-only or have no save call are refused before the size check, so they
    // report kResultNotSupported even with a short buffer.
    switch (type) {
    case kAbility: case kVersion: case 12: case 13: case kWifiList: case kBitRate: case kBitRateByFrame:
    case kUserManager: case kUserManagerRefresh: case kRemoteChannelAbility: case kRemoteDeviceList:
    case kDecoderState:
        return kResultNotSupported;
    default:
        if (type < 0 || type >= kFirstUnknown || RecordSize(type) <= 0)
            return kResultNotSupported;
        break;
    }
    // A save reads the whole record: a smaller buffer would be read past its end.
    const int32_t recordSize = RecordSize(type);
    if (size < recordSize)
        return -1;

    // Straight from the caller's buffer.
    switch (type) {
    case kDigitalChannel: return q.SaveDigChannelInfo(buffer);
    case kRemoteAddress: return q.ModifyDeviceCommNetInfo(buffer);
    case kConfigFile: return q.SaveImportConfigInfo(buffer);
    case kChannelMode: return q.SaveChannelModeConfigInfo(buffer);
    case kAddUser: return q.AddUserInfo(buffer);
    case kAddGroup: return q.AddGroupInfo(buffer);
    case kModifyUser: return q.ModifyUserInfo(buffer);
    case kModifyGroup: return q.ModifyGroupInfo(buffer);
    case kModifyPassword: return q.ModifyPassword(buffer);
    case kDeleteUser: case kDeleteGroup: {
        // The name is read within the record, terminated or not.
        const int32_t offset = type == kDeleteUser ? kUserNameOffset : kGroupNameOffset;
        const auto* start = reinterpret_cast<const char*>(caller + offset);
        // The string adds the terminator that c_str needs and the record may lack. With a 100-byte
        // record and the name at offset 60, at most 40 characters are read.
        const std::string name(start, strnlen(start, size_t(recordSize - offset)));
        return type == kDeleteUser ? q.DeleteUserInfo(name.c_str()) : q.DeleteGroupInfo(name.c_str());
    }
    default:
        break;
    }

    // The library only reads the record, so the caller's bytes go to it as a private
    // copy would, without copying up to 166 KB on every save. The serial block alone is
    // longer than its record: zeros follow the record there.
    std::unique_ptr<Record> block;
    // Points at the caller's bytes or at the serial block; the block is declared outside the
    // branch so that it lives until the call below has returned.
    const unsigned char* r = caller;
    if (type == kUart) {
        block = std::make_unique<Record>(kUartSaveBlockSize);
        std::memcpy(block->at(0), caller, size_t(recordSize));
        r = block->at(0);
    }
    // Several types save only part of what a get returned. DDNS sends the providers part and not
    // the names before it, RTSP sends its part of the common network record, and output mode sends
    // the display half alone.
    switch (type) {
    case kNetCommon: return q.SaveNetCommonConfigInfo(r);
    case kNetDdns: return q.SaveNetServiceConfigInfo(r + kDdnsProvidersOffset, kDdnsProvidersKind);
    case kNetRtsp: return q.SaveNetServiceConfigInfo(r + kRtspOffset, kRtspKind);
    case kDisk: return q.SetDiskCtlInfo(r);
    case kRecordPlan: return q.SaveRecordConfigInfo(r, channel);
    case kSnapshotPlan: return q.SaveSnapshotConfigInfo(r, channel);
    case kGeneral: return q.SaveGeneralConfigInfo(r);
    case kDefaults: return q.ResumeDefault(r);
    case kEncode: case kEncodeSnapshot: return q.SaveEncodeConfigInfo(r);
    case kOutputMode: return q.SaveDisplayConfigInfo(r);
    case kPtz: return q.SavePTZConfigInfo(r);
    case kCameraParam: return q.SaveCameraParamInfo(r, channel);
    case kAbnormal: return q.SaveAbnormalAlarmConfigInfo(r);
    case kMotion: return q.SaveMotionAlarmConfigInfo(r, channel);
    case kShelter: return q.SaveShelterAlarmConfigInfo(r, channel);
    case kVideoLoss: return q.SaveVideoLossAlarmConfigInfo(r, channel);
    case kAlarmIn: return q.SaveAlarmInConfigInfo(r, 0, channel);
    case kAlarmOut: return q.SaveAlarmOutConfigInfo(r);
    case kUart: return q.SaveUartConfigInfo(r);
    case kMaintain: return q.SaveAutoMaintainConfigInfo(r);
    default:
        return IsServiceType(type) ? q.SaveNetServiceConfigInfo(r, ServiceKind(type)) : kResultNotSupported;
    }
}

}  // namespace configrecords

namespace upgradereport {

// Maps the library's three numbers to one report. Negative totals and sent sizes are markers and
// not byte counts, so the order of the tests decides; a combination that matches none leaves send
// false, and nothing is to be notified.
Report Map(int32_t libraryState, int32_t total, int32_t sent)
{
    Report r;
    // Sets every field of a report except failed, which the two device-error cases add themselves.
    auto set = [&r](int32_t progress, int32_t state, int32_t error, bool close = false) {
        r.send = true;
        r.progress = progress;
        r.state = state;
        r.error = error;
        r.close = close;
    };
    if (libraryState == DUSKER_UPGRADE_DONE) {
        set(100, 1, 0, true);
    } else if (libraryState == DUSKER_UPGRADE_RUNNING) {
        // The sent markers -1 and -2 win over any total. A total of 0 turns sent into the device's
        // error code. Only a positive total gives a percentage: 1250000 of 5000000 bytes is 25.
        // The product is taken in 64 bits, because sent times 100 leaves 32 bits above 21474836.
        if (sent == -1)
            set(100, 6, 0);
        else if (sent == -2)
            set(0, 0, 0);
        else if (total == -1)
            set(sent, 5, 0);
        else if (total == -2)
            set(sent, 3, 0);
        else if (total == 0)
            set(0, 0, sent, true), r.failed = true;
        else if (total > 0)
            set(int32_t(int64_t(sent) * 100 / total), 4, 0);
    } else if (libraryState == DUSKER_UPGRADE_FAILED) {
        // Sent -2 is tested first and leaves the session open. With a nonzero total there is no
        // error code to pass on; with total 0, sent carries it.
        if (sent == -2)
            set(0, 0, 0);
        else if (total != 0)
            set(0, 0, 0, true);
        else
            set(0, 0, sent, true), r.failed = true;
    }
    return r;
}

}  // namespace upgradereport

// Only mode 0 looks at the record's first value: 2 is kept as 2, and anything else becomes 9. For
// an unknown mode nothing is written through the pointer.
bool FishEyeValue(int32_t mode, int32_t firstValue, int32_t* value)
{
    switch (mode) {
    case 0: *value = firstValue == 2 ? 2 : 9; return true;
    case 1: *value = 10; return true;
    case 2: *value = 6; return true;
    case 3: *value = 0; return true;
    case 4: *value = 3; return true;
    default: return false;
    }
}
