#pragma once

#include <cstdint>

#include "kalvo_client.h"

// Names for the numbers the library's messages and callbacks carry. The numbers are
// fixed: the modules, the device adapters and the callers of kalvo_client.h see them;
// the code reads the names.

// Message codes (word 0). A request (kind 0) is answered with the same code; a few
// codes serve as request and as notification of its outcome.
namespace msgcode {
enum : int32_t {
    // Notifications that reach the upper layer.
    kDeviceLink = 1,           // with a login handle: the device's connection dropped; without: a login ended
    kDeviceAlarm = 2,          // a device reported an alarm
    kVideoOpened = 3,          // a live video was opened, or failed to open
    kAlarmReport = 5,          // an alarm for the caller, re-posted by the alarm handle
    kLiveEvent = 6,
    kPlaybackProgress = 7,     // progress or end of a playback or download
    kDeviceRecordChanged = 8,  // a login changed the device's record: store it
    kRecordFileDone = 10,      // a local recording file was closed
    kLiveChannelEvent = 11,
    kRecordDiskFull = 12,      // no record folder has room
    kLiveVolume = 13,          // the volume of a live channel
    kConfigRead = 16,
    kConfigSaved = 17,
    kBitRateValues = 18,
    kChannelNamesRead = 19,
    kFishEyeMode = 20,
    kEncoderBitRates = 21,
    kRebootResult = 22,
    kClockResult = 23,
    // A channel's event, passed on as (3, 18), (3, 19) and (3, 20).
    kPtzDone = 25,
    kSoundState = 26,          // the live-view module: sound of a channel on or off
    kColorSet = 27,            // the live-view module: colour values of a channel set
    kUpgradeProgress = 28,
    kLoginSessionEnded = 30,   // login module to configure module

    kDeviceGone = 101,         // to the router: close the device's videos and talk

    // Live-view module.
    kCloseVideoByWindow = 152,
    kCloseVideoByChannel = 153,
    kCloseVideoByDevice = 154,
    kStartManualRecord = 157,
    kStopManualRecord = 158,
    kStartPlanRecord = 159,
    kStopPlanRecord = 160,
    kStopAllRecord = 161,
    kStartAlarmRecord = 162,
    kOpenVideo = 166,
    kCapture = 168,
    kOpenSound = 169,
    kCloseSound = 170,
    kSetColor = 171,
    kSetVolume = 172,
    kGetVolume = 173,
    kDisplayRegion = 175,
    kRenderStatus = 176,
    kDeviceOffline = 177,      // the router to the live-view module
    kAttachWindow = 178,       // a live window's new handle takes over its running picture

    // Login module.
    kLoginDevice = 202,
    kLogoutDevice = 204,

    // Configure module.
    kPtzSetPreset = 253,
    kPtzDeletePreset = 254,
    kPtzGotoPreset = 255,
    kPtzAddTourPreset = 257,
    kPtzRemoveTourPreset = 258,
    kPtzClearTour = 259,
    kPtzMove = 260,            // pan and tilt
    kPtzLens = 261,            // zoom, focus, iris
    kPtzTour = 262,            // start or stop a tour
    kReadConfig = 263,
    kSaveConfig = 264,
    kReadBitRates = 265,
    kReadBitRatesByFrame = 266,
    kReadChannelNames = 267,
    kUpgrade = 268,
    kSetFishEye = 269,
    kDropConfigSession = 270,
    kDeviceLog = 272,          // request; as notification one log record
    kDeviceLogState = 273,

    // Device control module.
    kStartTalk = 352,
    kStopTalk = 353,
    kTalkDeviceOffline = 354,  // the router to the device control module
    kReboot = 355,
    kSetClock = 356,

    // Playback module.
    kSearchRecords = 402,      // request; as notification one record-file entry or the end
    kStartPlayback = 403,
    kStopPlayback = 404,
    kPausePlayback = 406,
    kSeekPlayback = 407,
    kPlayFaster = 408,
    kPlaySlower = 409,
    kStepForward = 410,
    kStepBack = 411,
    kPlaybackRegion = 412,
    kPlaybackOpenSound = 413,
    kPlaybackCloseSound = 414,
};
}  // namespace msgcode

// Word positions. Every message has these; each message kind below names the rest.
namespace msgword {
enum : int {
    kCode = 0,
    kKind = 1,
    kId = 2,
    kResult = 3,
    kChannel = 4,
    kDevice = 10,
    kParkedKey = 142,  // the module layer parks a request here while its device logs in
};
// Byte offsets of the two text areas.
constexpr int kText = 56;
constexpr int kText2 = 312;
}  // namespace msgword

// 166: open the live video of a device channel in a window.
namespace openvideo {
enum : int { kStream = 5, kMark = 6, kTourFlag = 7, kWindowHandle = 8, kCaptureAfter = 11, kWindow = 12 };
constexpr int kCapturePath = msgword::kText;
}
// 178: the handle now registered for a live window.
namespace attachwindow {
enum : int { kWindow = 5, kWindowHandle = 8 };
}
// 3: the outcome of 166.
namespace videoopened {
enum : int { kResult = 4, kStream = 5, kWindow = 6, kChannel = 7, kDevice = 13 };
}
// 152: close the live video of a window.
namespace closebywindow {
enum : int { kWindow = 5, kRecording = 6, kWindowHandle = 8, kStreamHandle = 12, kFlag = 13 };
}
// 153: close the live video of a device channel; 154: of every channel of a device.
namespace closebychannel {
enum : int { kStreamHandle = 12 };
}
namespace closebydevice {
enum : int { kLogout = 4 };  // low byte: log the device out after the answer
}
// 157 and 158: manual recording of a window; the folder of 157 in the text area.
namespace manualrecord {
enum : int { kWindow = 142 };
constexpr int kFolder = msgword::kText;
}
// 159: plan recording of a window; the folder in the text area.
namespace planrecord {
enum : int { kWindow = 5 };
constexpr int kFolder = msgword::kText;
}
// 162: alarm recording of a device channel.
namespace alarmrecord {
enum : int { kAlarmKind = 5, kStartTime = 11, kEndTime = 12 };
}
// 168: capture a picture into the path of the text area.
namespace capture {
enum : int { kWindow = 5, kPreviewMark = 6, kPathGiven = 7 };
constexpr int kPath = msgword::kText;
}
// 171: colour values of a window.
namespace setcolor {
enum : int { kBrightness = 5, kContrast = 6, kSaturation = 142, kHue = 2 };
}
// 172 and 173, and the answer 13: volume of a live channel.
namespace volume {
enum : int { kVolume = 5 };
}
// 175 (and 412): display region; the rectangle's words 14, 15, 78, 79.
namespace displayregion {
enum : int { kValue5 = 5, kValue6 = 6, kEnable = 7, kWindowHandle = 8, kByTime = 11,
             kLeft = 14, kTop = 15, kRight = 78, kBottom = 79 };
}
// 413: the sound of a playback window; the window record's state beside it.
namespace playbacksound {
enum : int { kState = 5 };
}
// 176: rendering of windows [first, end) on or off; end -1 for one window.
namespace renderstatus {
enum : int { kFirstWindow = 4, kEndWindow = 5, kFlag = 6 };
}
// 1 and 204: a device's login handle beside its id; 204 carries a logout result.
namespace devicelink {
enum : int { kLoginHandle = 11 };
}
// 2: a device alarm; 5: the alarm re-posted for the caller.
namespace devicealarm {
enum : int { kAlarmKind = 5, kStatus = 6, kTime = 11 };
}
namespace alarmreport {
enum : int { kAlarmKind = 5, kTime = 11, kStatus = 12 };
}
// 10: a local recording file was closed; file name and folder in the text areas.
namespace recordfile {
enum : int { kCut = 5, kWindow = 6, kType = 7, kStartTime = 11, kEndTime = 12 };
constexpr int kFileName = msgword::kText;
constexpr int kFolder = msgword::kText2;
}
// 25, 26, 27: PTZ, manual recording and capture events of a channel.
namespace channelevent {
enum : int { kValue = 5, kValue2 = 6, kExtra = 12 };
}
// 28: firmware upgrade progress.
namespace upgradeprogress {
enum : int { kMode = 4, kProgress = 5, kState = 6, kError = 7, kHandle = 11 };
}
// 268: firmware upgrade from the file in the text area.
namespace upgrade {
enum : int { kOption = 4, kMode = 5 };
constexpr int kFile = msgword::kText;
}
// 263 to 272 and the notifications 16 to 21: configuration records of a device.
// 16: [7] result; 17: [6] result; 18: [6] stream; 19: [4] result; 20: [5] mode, [6]
// result; 21: [5] stream, [6] result. The lists of 18 and 21 travel in the text area.
namespace config {
enum : int { kType = 5, kSize = 6, kExtra = 7, kBuffer = 8, kInput = 9, kRecordCopy = 10, kStart = 11, kEnd = 12 };
enum : int { kReadResult = 7, kSaveResult = 6, kStream = 6, kNamesResult = 4, kListStream = 5, kListResult = 6 };
constexpr int kList = msgword::kText;
}
// 253 to 262: PTZ commands of a window's device channel.
namespace ptz {
enum : int { kCommand = 5, kSpeed = 6, kValue6 = 6, kValue7 = 7, kValue11 = 11, kValue12 = 12 };
}
// 272, 273, 402 as notifications: the operation's words.
namespace devicelog {
enum : int { kValue4 = 4, kValue5 = 5 };
}
namespace recordsearch {
enum : int { kValue4 = 4, kValue11 = 11 };
}

// The (type, code) pairs of the user callback, as the public header names them.
struct CallbackPair
{
    int32_t type;
    int32_t code;
};

constexpr CallbackPair PairOf(int32_t packed)
{
    return {KALVO_CB_PAIR_TYPE(packed), KALVO_CB_PAIR_CODE(packed)};
}

namespace cb {
// Type 1, device events.
inline constexpr CallbackPair kDeviceEdited = PairOf(KALVO_CB_DEVICE_EDITED);
inline constexpr CallbackPair kLoginResult = PairOf(KALVO_CB_LOGIN_RESULT);
inline constexpr CallbackPair kDeviceDropped = PairOf(KALVO_CB_DEVICE_DROPPED);
inline constexpr CallbackPair kTalkStarted = PairOf(KALVO_CB_TALK_STARTED);
inline constexpr CallbackPair kTalkStopped = PairOf(KALVO_CB_TALK_STOPPED);
inline constexpr CallbackPair kRebootResult = PairOf(KALVO_CB_REBOOT_RESULT);
inline constexpr CallbackPair kClockResult = PairOf(KALVO_CB_CLOCK_RESULT);
inline constexpr CallbackPair kDeviceLogRecord = PairOf(KALVO_CB_DEVICE_LOG_RECORD);
inline constexpr CallbackPair kDeviceLogState = PairOf(KALVO_CB_DEVICE_LOG_STATE);
inline constexpr CallbackPair kRecordFileEntry = PairOf(KALVO_CB_RECORD_FILE_ENTRY);
inline constexpr CallbackPair kPlanRecordStarted = PairOf(KALVO_CB_PLAN_RECORD_STARTED);
inline constexpr CallbackPair kPlanRecordStopped = PairOf(KALVO_CB_PLAN_RECORD_STOPPED);
// Type 2, live-view status.
inline constexpr CallbackPair kPlayStatus = PairOf(KALVO_CB_PLAY_STATUS);
inline constexpr CallbackPair kChannelClosed = PairOf(KALVO_CB_CHANNEL_CLOSED);
inline constexpr CallbackPair kClosedByDisconnect = PairOf(KALVO_CB_CLOSED_BY_DISCONNECT);
// Type 3, video, capture, recording, playback, download and operation events.
inline constexpr CallbackPair kWindowOpened = PairOf(KALVO_CB_WINDOW_OPENED);
inline constexpr CallbackPair kWindowClosed = PairOf(KALVO_CB_WINDOW_CLOSED);
inline constexpr CallbackPair kCaptureDone = PairOf(KALVO_CB_CAPTURE_DONE);
inline constexpr CallbackPair kRecordingStarted = PairOf(KALVO_CB_RECORDING_STARTED);
inline constexpr CallbackPair kRecordingStopped = PairOf(KALVO_CB_RECORDING_STOPPED);
inline constexpr CallbackPair kPictureSize = PairOf(KALVO_CB_PICTURE_SIZE);
inline constexpr CallbackPair kPlaybackOpened = PairOf(KALVO_CB_PLAYBACK_OPENED);
inline constexpr CallbackPair kPlaybackClosed = PairOf(KALVO_CB_PLAYBACK_CLOSED);
inline constexpr CallbackPair kDownloadByFileProgress = PairOf(KALVO_CB_DOWNLOAD_BY_FILE_PROGRESS);
inline constexpr CallbackPair kDownloadByTimeProgress = PairOf(KALVO_CB_DOWNLOAD_BY_TIME_PROGRESS);
inline constexpr CallbackPair kDownloadByFileState = PairOf(KALVO_CB_DOWNLOAD_BY_FILE_STATE);
inline constexpr CallbackPair kDownloadByTimeState = PairOf(KALVO_CB_DOWNLOAD_BY_TIME_STATE);
inline constexpr CallbackPair kPlaybackPaused = PairOf(KALVO_CB_PLAYBACK_PAUSED);
inline constexpr CallbackPair kPlaybackStarted = PairOf(KALVO_CB_PLAYBACK_STARTED);
inline constexpr CallbackPair kPlaybackSpeed = PairOf(KALVO_CB_PLAYBACK_SPEED);
inline constexpr CallbackPair kTourStep = PairOf(KALVO_CB_TOUR_STEP);
inline constexpr CallbackPair kPtzDone = PairOf(KALVO_CB_PTZ_DONE);
inline constexpr CallbackPair kManualRecordState = PairOf(KALVO_CB_MANUAL_RECORD_STATE);
inline constexpr CallbackPair kPictureCaptured = PairOf(KALVO_CB_PICTURE_CAPTURED);
inline constexpr CallbackPair kStoresLoaded = PairOf(KALVO_CB_STORES_LOADED);
inline constexpr CallbackPair kViewProjectRemoved = PairOf(KALVO_CB_VIEW_PROJECT_REMOVED);
// Type 4, device configuration and firmware upgrade.
inline constexpr CallbackPair kConfigRead = PairOf(KALVO_CB_CONFIG_READ);
inline constexpr CallbackPair kConfigSaved = PairOf(KALVO_CB_CONFIG_SAVED);
inline constexpr CallbackPair kBitRateValues = PairOf(KALVO_CB_BIT_RATE_VALUES);
inline constexpr CallbackPair kEncoderBitRates = PairOf(KALVO_CB_ENCODER_BIT_RATES);
inline constexpr CallbackPair kChannelNamesRead = PairOf(KALVO_CB_CHANNEL_NAMES_READ);
inline constexpr CallbackPair kFishEyeMode = PairOf(KALVO_CB_FISH_EYE_MODE);
inline constexpr CallbackPair kUpgradeProgress = PairOf(KALVO_CB_UPGRADE_PROGRESS);
// Type 7, local store failures (a text at the fourth value, its length at the third).
inline constexpr CallbackPair kLocalFailure = PairOf(KALVO_CB_LOCAL_FAILURE);
// Type 8, alarms: the code is the alarm kind.
inline constexpr int32_t kAlarmType = KALVO_CB_TYPE_ALARM;
}  // namespace cb
