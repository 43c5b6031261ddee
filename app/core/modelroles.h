#pragma once

// Item data roles of the shared models; one number means one thing in every model.
// The pages read them by these names, counted from 32 (below Qt's own user roles,
// above its built-in ones). Apart from the model manager, so a page or a delegate that
// reads an item needs no more than this.
namespace modelrole {

constexpr int kBase = 32;

enum Role : int {
    RoleProcessed = kBase + 1,  // alarm rows, column 1: bool; view rows: project id
    RoleViewId = kBase + 1,
    RoleName = kBase + 2,       // tree groups and devices: name; list rows: identity key
    RoleKey = kBase + 2,
    RoleId = kBase + 3,         // group id, device id or channel number
    RoleItemKind = kBase + 4,   // 0 group, 1 device, 2 channel
    RoleSingle = kBase + 5,     // 1 for a single-channel device
    RoleOnline = kBase + 6,     // device items: connected; channel items: device id
    RoleChannelDevice = kBase + 6,
    RoleTreeDeviceType = kBase + 7,
    RoleModelKind = kBase + 8,
    RoleDeviceName = kBase + 9,
    RoleAddress = kBase + 10,
    RolePort = kBase + 11,
    RoleCloudId = kBase + 12,
    RoleMac = kBase + 13,
    RoleVendor = kBase + 14,
    RoleDeviceType = kBase + 15,
    RoleStatus = kBase + 16,
    RoleUnused49 = kBase + 17,  // always -1
    RoleUser = kBase + 18,
    RolePassword = kBase + 19,
    RoleGroupId = kBase + 20,
    RolePlaying = kBase + 21,
    RoleStream = kBase + 30,    // 0 main, 1 sub, 2 none
    RoleMask = kBase + 33,
    RoleGateway = kBase + 34,
    RoleFishEye = kBase + 44,
    RoleFishEyeValue = kBase + 45,
};

}  // namespace modelrole
