#pragma once

// The most devices the library takes. Pools that serve one device's requests at a time
// are bounded by it, so that no device ever waits for a worker another device holds.
constexpr int kMaxDevices = 1000;
