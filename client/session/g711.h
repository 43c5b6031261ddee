#pragma once

#include <cstdint>

// Encodes lengthBytes / 2 signed 16-bit little-endian samples to G.711 A-law, one
// byte per sample; an odd last byte is ignored. Writes the count of output bytes to
// *outCount (when given) and returns 1. Returns -1 and encodes nothing when samples
// or output is null although there is a sample to encode. Allocation-free, reentrant.
int EncodeALaw(const uint8_t* samples, uint8_t* output, int lengthBytes, int* outCount);
