#pragma once

#include <QList>
#include <QString>

#include "kalvometatypes.h"

class QComboBox;

// What the administration pages share: the byte limits of the library's 64-byte
// text fields, the characters a device name may not hold and the group list.
namespace admin {

// Stored names are 64-byte fields with a terminating zero.
constexpr int kNameFieldBytes = 64;
constexpr int kMaxGroups = 128;
// The add answers this when the list already holds its 1000 devices.
constexpr int kDeviceListFull = KALVO_REBOOT_NEEDED;

// "<what> Maximum character limit is 64", the parts translated by the caller.
QString LimitText(const QString& what, const QString& limitIs);
// The first of ?\/*"<>|' in the name, or a null character.
QChar ForbiddenNameChar(const QString& name);
// The refusal toast of a device name with one of those characters.
QString ForbiddenNameText(const QString& prefix);
// Up to 128 groups of the library, in its order; empty when none could be read.
QList<Kalvo_DeviceGroupInfo> Groups();
// The popup width that shows the longest group name of this many local bytes.
int GroupPopupWidth(int longestBytes);
// Whether the logged-in account is a cloud account.
bool CloudAccount();

// The logged-in user's own settings file; empty when there is none.
QString LoggedInUserFile();

// The facade's edit, answered as the store took it: the library answers 1 even when
// it kept the old name because another device has that name; that comes back as -12.
int32_t EditDevice(int32_t id, Kalvo_DeviceInfo& record);

}  // namespace admin
