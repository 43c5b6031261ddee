#pragma once

#include <cstdint>

// One device maker's way of talking to devices. The operations come with the
// adapters; the factory hands out one adapter per vendor code.
class ISocketInterFace
{
public:
    virtual ~ISocketInterFace();
};

// Vendor codes of the device record.
enum VendorCode : int32_t { kVendorOwn = 0, kVendorOnvif = 1, kVendorHik = 2, kVendorDahua = 3 };

// The adapter of a vendor code, created on first use; null for a code without one.
ISocketInterFace* GetSocketInterFace(int32_t ignored, int32_t vendor);
// Deletes the adapter of vendor 0, 1 or 3; other codes do nothing.
void ReleaseSocketInterFace(int32_t ignored, int32_t vendor);
