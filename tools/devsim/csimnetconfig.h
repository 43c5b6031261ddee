#pragma once

#include "csimconfigdefaults.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>

class CSimDevice;

// A simulated device's network side beyond storing records: the network records'
// fuller defaults, the move to the address and port a saved common network record
// gives, and the test mail's answer.
namespace SimNetConfig {

// The network records of a command as the defaults built them, with the accounts,
// providers and addresses a device of the fleet carries.
QByteArray Extend(uint32_t command, int32_t channel, const SimConfigDefaults::SDevice& device, QByteArray record);

// After the device stored its common network record: a new address or TCP port takes
// effect a moment after the answer, which leaves `answerDelayMs` after the save, as on
// a device that restarts its network.
void AfterNetCommonSave(CSimDevice* device, const QByteArray& record, int answerDelayMs = 0);

// The address and TCP port of a common network record taken now: a loopback address is
// listened on; any other takes the device out of reach.
void TakePlace(CSimDevice* device, const QByteArray& record);

// The device's answer to a test mail: 0 or an error code, as MAILTEST set it.
int32_t MailTest(CSimDevice* device);

// MAILTEST <device> ok|fail [code]: true when the command was this one.
bool Control(CSimDevice* device, const QString& command, const QStringList& words, QStringList& out);

}  // namespace SimNetConfig
