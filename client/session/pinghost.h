#pragma once

#include <cstddef>
#include <cstdint>

// Whether host (a dotted IPv4 address or a name) answers one ICMP echo request
// within timeoutMs. Uses a raw socket, so it needs the rights for one; without
// them every host answers false. Writes nothing to stdout or stderr; failures other
// than a host's silence go to the library's error log.
//
// Calls side by side are told apart: each sends its own sequence number and
// takes a reply only from the host it pinged.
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

// A sequence number no other call of this process is using (wraps after 65536).
std::uint16_t NextEchoSequence();

// Type 8, code 0, identifier, sequence, 32 bytes of 'E', with its checksum.
void BuildEchoRequest(std::uint8_t (&packet)[kEchoRequestSize], std::uint16_t identifier,
                      std::uint16_t sequence);

// Whether an IPv4 packet as a raw socket hands it over (header included) answers
// our request to destination (network byte order): an echo reply sent by
// destination, or a time-exceeded message quoting a request to destination, with
// our identifier and sequence. Our own request, seen on loopback, does not.
bool IsReplyToEchoRequest(const std::uint8_t* packet, std::size_t length, std::uint16_t identifier,
                          std::uint16_t sequence, std::uint32_t destination);
