#pragma once

// The ids of the configuration functions: the panel's buttons carry them and the
// host shows a page for each.
enum ConfigFunctionId : int {
    NetWorkConfig = 17,
    EncodeConfig = 18,
    PTZConfig = 19,
    CameraParamConfig = 20,
    UartConfig = 21,
    ExceptionHandlingConfig = 22,
    VideoDetectConfig = 23,
    AlarmInputConfig = 24,
    AlarmOutputConfig = 25,
    DiskManagerConfig = 26,
    RecordConfig = 27,
    SnapConfig = 28,
    SystemConfig = 29,
    VersionInfoConfig = 30,
    ToolManagerConfig = 31,
    ChannelManagerConfig = 32,
    OutputModeConfig = 33,
};
