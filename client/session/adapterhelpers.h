#pragma once

// Helpers the device adapters share.

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace adapters {

bool IsDottedIPv4(const char* text);
// The first IPv4 address of a name (a dotted address gives itself); empty when none
// resolves.
QByteArray ResolveIPv4(const QString& name);
// The stand-in serial of a device that reports none, so that it still gets an id string.
QByteArray DeriveSerialFromMac(const QByteArray& mac);
// A channel count as a device reports it in several parts, summed without overflow and
// kept within what a device can have.
int32_t SumChannels(const int32_t* parts, int count);

}  // namespace adapters
