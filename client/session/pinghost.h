#pragma once

#include <cstddef>
#include <cstdint>

// Whether host (a dotted IPv4 address or a name) answers one ICMP echo request
// within timeoutMs. Uses a raw socket, so it needs the rights for one; without
// them every host answers false. Writes nothing to stdout or stderr; failures other
// than a host's silence go to the library's error log.
//
// Replies are matched by identifier (our process id) and sequence 0 only, so a
// reply to one call may also satisfy a concurrent call to another host.
bool PingHost(const char* host, int timeoutMs);

// Lets tests of the callers run without raw sockets: while a function is set,
// PingHost only calls it. nullptr restores the real ping.
using PingFunction = bool (*)(const char* host, int timeoutMs);
void SetPingFunctionForTest(PingFunction function);

// Building blocks of the real ping, open to unit tests.

constexpr std::size_t kEchoRequestSize = 40;

// The Internet checksum (RFC 1071) over big-endian 16-bit words, an odd last byte
// padded with zero; store it big-endian.
std::uint16_t IcmpChecksum(const void* data, std::size_t length);

// The low 16 bits of the process id.
std::uint16_t EchoIdentifier();

// Type 8, code 0, identifier, sequence 0, 32 bytes of 'E', with its checksum.
void BuildEchoRequest(std::uint8_t (&packet)[kEchoRequestSize], std::uint16_t identifier);

// Whether an IPv4 packet as a raw socket hands it over (header included) answers
// our request: an echo reply, or a time-exceeded message quoting the request, with
// our identifier and sequence 0. Our own request, seen on loopback, does not.
bool IsReplyToEchoRequest(const std::uint8_t* packet, std::size_t length, std::uint16_t identifier);
