// The one adapter of each maker, made on first use; the only place that knows every
// adapter class.
#include "isocketinterface.h"

#include <QMutex>

#include <vector>

#include "cdhconnect.h"
#include "chkconnect.h"
#include "convifconnect.h"
#include "cordelconnect.h"

namespace {
QMutex g_adapterLock;
ISocketInterFace* g_adapters[4] = {nullptr, nullptr, nullptr, nullptr};
ISocketInterFace* g_overrides[4] = {nullptr, nullptr, nullptr, nullptr};
}  // namespace

ISocketInterFace* GetSocketInterFace(int32_t, int32_t vendor)
{
    // Under the lock: two module threads asking first at once still share one adapter.
    QMutexLocker lock(&g_adapterLock);
    if (vendor >= 0 && vendor <= 3 && g_overrides[vendor])
        return g_overrides[vendor];
    if (vendor < 0 || vendor > 3)
        return nullptr;
    ISocketInterFace*& adapter = g_adapters[vendor];
    if (!adapter) {
        switch (vendor) {
        case kVendorOwn: adapter = new COrdelConnect; break;
        case kVendorOnvif: adapter = new COnvifConnect; break;
        case kVendorHik: adapter = new CHKConnect; break;
        case kVendorDahua: adapter = new CDHConnect; break;
        }
    }
    return adapter;
}

void ReleaseSocketInterFace(int32_t, int32_t vendor)
{
    if (vendor < 0 || vendor > 3)
        return;
    ISocketInterFace* adapter = nullptr;
    {
        QMutexLocker lock(&g_adapterLock);
        adapter = g_adapters[vendor];
        g_adapters[vendor] = nullptr;
    }
    delete adapter;
}

void ShutDownSocketInterFaces()
{
    std::vector<ISocketInterFace*> adapters;
    {
        QMutexLocker lock(&g_adapterLock);
        for (int vendor = 0; vendor < 4; ++vendor)
            for (ISocketInterFace* adapter : {g_overrides[vendor], g_adapters[vendor]})
                if (adapter)
                    adapters.push_back(adapter);
    }
    // Outside the lock: a module thread that a shut-down wakes may look up its adapter.
    for (ISocketInterFace* adapter : adapters)
        adapter->ShutDown();
}

void SetSocketInterFaceOverrideForTest(int32_t vendor, ISocketInterFace* adapter)
{
    if (vendor < 0 || vendor > 3)
        return;
    QMutexLocker lock(&g_adapterLock);
    g_overrides[vendor] = adapter;
}
