#include "isocketinterface.h"

#include <QMutex>

#include "cordelconnect.h"

ISocketInterFace::~ISocketInterFace() = default;

namespace {
QMutex g_adapterLock;
ISocketInterFace* g_adapters[4] = {nullptr, nullptr, nullptr, nullptr};
}  // namespace

ISocketInterFace* GetSocketInterFace(int32_t, int32_t vendor)
{
    QMutexLocker lock(&g_adapterLock);
    switch (vendor) {
    case kVendorOwn:
        if (!g_adapters[kVendorOwn])
            g_adapters[kVendorOwn] = new COrdelConnect;
        return g_adapters[kVendorOwn];
    default:
        // Adapters of the other makers come with their sessions.
        return nullptr;
    }
}

void ReleaseSocketInterFace(int32_t, int32_t vendor)
{
    if (vendor != kVendorOwn && vendor != kVendorOnvif && vendor != kVendorDahua)
        return;
    ISocketInterFace* adapter = nullptr;
    {
        QMutexLocker lock(&g_adapterLock);
        adapter = g_adapters[vendor];
        g_adapters[vendor] = nullptr;
    }
    delete adapter;
}
