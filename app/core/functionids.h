#pragma once

// The ids that pages and windows pass each other as plain ints (signals, settings,
// the page manager's registry); named here once so no call site carries a number.

// The main window's functions, as the page manager creates and guards them.
namespace FunctionId {
enum : int {
    Home = 0,
    // The home page's "Monitor" button: the first live view that is not open yet.
    FreeLiveView = 1,
    LiveView1 = 2,
    LiveView2 = 3,
    LiveView3 = 4,
    LiveView4 = 5,
    DeviceManager = 6,
    Playback = 7,
    RecordSettings = 8,
    Log = 9,
    TourConfig = 10,
    SystemConfig = 11,
    AlarmInfo = 12,
    DeviceConfig = 13,
    AlarmConfig = 14,
    UserManager = 15,
    AlarmTip = 34,
    Backup = 35,
    Decoder = 36,
    BatchUpgrade = 37,
    RecordPlan = 38,
    Map = 39,
};

constexpr int kLiveViewCount = 4;

// Live view page k (0 to 3) and back; liveViewIndex gives -1 for any other id.
constexpr int liveView(int k) { return LiveView1 + k; }
constexpr int liveViewIndex(int id) { return id >= LiveView1 && id <= LiveView4 ? id - LiveView1 : -1; }
constexpr bool isLiveView(int id) { return liveViewIndex(id) >= 0; }
}  // namespace FunctionId

// The device configuration panel's buttons; each selects one page of the host.
namespace ConfigFunctionId {
enum : int {
    Network = 17,
    EncodeConfig = 18,
    PtzConfig = 19,
    CameraParam = 20,
    // No button carries it: the serial port page is built but never reached.
    SerialPort = 21,
    Abnormality = 22,
    VideoDetect = 23,
    AlarmInput = 24,
    AlarmOutput = 25,
    DiskManager = 26,
    RecordConfig = 27,
    SnapConfig = 28,
    SystemConfig = 29,
    VersionInfo = 30,
    ToolManager = 31,
    ChannelManager = 32,
    Overlay = 33,
};

constexpr int kFirst = Network;
constexpr int kLast = Overlay;
}  // namespace ConfigFunctionId
