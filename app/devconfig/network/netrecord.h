#pragma once

// What the network pages share of their records: the common network record's layout
// (one record, read under two types), its IPv4 words, the full-width text fields of the
// service records and the one port conflict check of the TCP/IP and RTSP pages.
#include <QString>

#include "configrecord.h"

namespace netrecord {

using configrecord::RecordView;

// NET_CONFIG_INFO, read as type 2 (all of it saved) and type 10 (the RTSP block saved).
namespace common {
constexpr int32_t kHasDhcp = 0;
constexpr int32_t kHasOnvif = 2;
constexpr int32_t kIp = 68;
constexpr int32_t kSubmask = 72;
constexpr int32_t kGateway = 76;
constexpr int32_t kHttpPort = 80;
constexpr int32_t kTcpPort = 84;
constexpr int32_t kTransPolicy = 108;
constexpr int32_t kHighSpeedDownload = 112;
constexpr int32_t kMac = 113;
constexpr int32_t kMacWidth = 35;  // up to the DHCP flag
constexpr int32_t kDhcp = 148;
constexpr int32_t kPrimaryDns = 280;
constexpr int32_t kSecondaryDns = 284;
constexpr int32_t kOnvifPort = 512;
constexpr int32_t kRtspEnable = 2568;
constexpr int32_t kRtspPort = 2640;
static_assert(configrecord::kFits<ConfigType::kNetCommon, kRtspPort, 4>);
static_assert(configrecord::kSize<ConfigType::kNetCommon> == configrecord::kSize<ConfigType::kNetRtsp>);
}  // namespace common

// An IPv4 word of a record (network order, first octet first) as dotted text.
QString ipv4(const RecordView& r, int64_t offset);
// The service records' full-width text fields: read up to the first zero or the field's
// end; written as at most the field's width, cut between characters, the rest zeros,
// so a text that fills the field has no terminating zero.
QString fullText(const RecordView& r, int64_t offset, int32_t width);
void setFullText(RecordView& r, int64_t offset, int32_t width, const QString& text);

// Empty when the ports of a common network record may be saved, else the toast, its
// names translated in the page's context.
QString portConflict(const RecordView& r, const char* context);

}  // namespace netrecord
