#pragma once

// The device's own accounts as the user manager page and its dialogs see them: the
// account record with its group and user lists, the set-only request records, and the
// right keys with their display texts. All counts read from a record are kept inside
// the record's arrays.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

#include "configrecord.h"

namespace usermanage {

// _USER_MANAGE_INFO
constexpr int32_t kRecordSize = 721972;
constexpr int32_t kRightCount = 0;
constexpr int32_t kRights = 4;
constexpr int32_t kRightsMax = 200;
constexpr int32_t kNameWidth = 32;
constexpr int32_t kGroupCount = 6404;
constexpr int32_t kGroups = 6408;
constexpr int32_t kGroupsMax = 50;
constexpr int32_t kUserCount = 329808;
constexpr int32_t kUsers = 329812;
constexpr int32_t kUsersMax = 60;

// _USER_GROUP_INFO
constexpr int32_t kGroupSize = 6468;
constexpr int32_t kGroupRightCount = 0;
constexpr int32_t kGroupMemo = 4;
constexpr int32_t kGroupName = 36;
constexpr int32_t kGroupRights = 68;

// _USER_INFO
constexpr int32_t kUserSize = 6536;
constexpr int32_t kUserRightCount = 0;
constexpr int32_t kUserRights = 4;
constexpr int32_t kUserGroupName = 6404;
constexpr int32_t kUserMemo = 6436;
constexpr int32_t kUserName = 6468;
constexpr int32_t kUserPassword = 6500;
constexpr int32_t kUserReserved = 6532;
constexpr int32_t kUserSharable = 6533;

// _CONF_MODIFYUSER and _CONF_MODIFYGROUP: the present name, then the new entry.
constexpr int32_t kOldName = 0;
constexpr int32_t kNewEntry = 32;
constexpr int32_t kModifyUserSize = kNewEntry + kUserSize;
constexpr int32_t kModifyGroupSize = kNewEntry + kGroupSize;

// _CONF_MODIFY_PSW
constexpr int32_t kPasswordRecordSize = 96;
constexpr int32_t kPswUser = 0;
constexpr int32_t kPswOld = 32;
constexpr int32_t kPswNew = 64;

static_assert(kGroups + kGroupsMax * kGroupSize == kUserCount);
static_assert(kUsers + kUsersMax * kUserSize == kRecordSize);
static_assert(configrecord::kSize<ConfigType::kUserManager> == kRecordSize);
static_assert(configrecord::kSize<ConfigType::kModifyUser> == kModifyUserSize);
static_assert(configrecord::kSize<ConfigType::kModifyGroup> == kModifyGroupSize);
static_assert(configrecord::kSize<ConfigType::kModifyPassword> == kPasswordRecordSize);

// The device's rights by key, and the text each is shown under.
struct RightNameLists {
    QStringList keys;
    QStringList texts;
};

// The 100 keys in the page's order, translated in the page's context.
RightNameLists DefaultRightNames();
// The display text of a key: its translation, or the key itself when unknown.
QString RightText(const RightNameLists& names, const QString& key);

// Read access to an account record, every index checked against its count.
class AccountView
{
public:
    AccountView(const char* record) : m_r(const_cast<char*>(record), record ? kRecordSize : 0) {}

    int rightCount() const { return configrecord::clampCount(m_r.i32(kRightCount), kRightsMax); }
    QString right(int i) const { return m_r.text(kRights + int64_t(i) * kNameWidth, kNameWidth); }

    int groupCount() const { return configrecord::clampCount(m_r.i32(kGroupCount), kGroupsMax); }
    static int64_t groupOffset(int g) { return kGroups + int64_t(g) * kGroupSize; }
    QString groupName(int g) const { return m_r.text(groupOffset(g) + kGroupName, kNameWidth); }
    QString groupMemo(int g) const { return m_r.text(groupOffset(g) + kGroupMemo, kNameWidth); }
    int groupRightCount(int g) const { return configrecord::clampCount(m_r.i32(groupOffset(g)), kRightsMax); }
    QString groupRight(int g, int r) const
    {
        return m_r.text(groupOffset(g) + kGroupRights + int64_t(r) * kNameWidth, kNameWidth);
    }
    QStringList groupRights(int g) const;

    int userCount() const { return configrecord::clampCount(m_r.i32(kUserCount), kUsersMax); }
    static int64_t userOffset(int u) { return kUsers + int64_t(u) * kUserSize; }
    QString userName(int u) const { return m_r.text(userOffset(u) + kUserName, kNameWidth); }
    QString userGroup(int u) const { return m_r.text(userOffset(u) + kUserGroupName, kNameWidth); }
    QString userMemo(int u) const { return m_r.text(userOffset(u) + kUserMemo, kNameWidth); }
    QStringList userRights(int u) const;
    uint8_t userReserved(int u) const { return m_r.u8(userOffset(u) + kUserReserved); }
    uint8_t userSharable(int u) const { return m_r.u8(userOffset(u) + kUserSharable); }

private:
    configrecord::RecordView m_r;
};

// A user or group name the device takes: not empty once trimmed, not beginning with
// "&", none of . [ ] % " and backslash.
bool NameAcceptable(const QString& text);
// Whether a text fits a char[32] field in the local 8-bit code page with its NUL.
bool FitsField(const QString& text);

// A zero-filled request buffer that is wiped before it is freed. The request holds it
// too, so it outlives a dialog that lets go of it before the answer.
std::shared_ptr<char[]> WipedBuffer(int32_t size);
// Overwrites a text's bytes, for passwords that were converted on their way out.
void Wipe(QByteArray& bytes);

}  // namespace usermanage
