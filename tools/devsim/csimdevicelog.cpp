/*
 * Keeps a bounded list of log entries and answers binary queries on it. Add cuts each text to its
 * field width, which is what lets Search copy texts into fixed 160-byte items without a length
 * check. Search walks the list from the asked position, filters by category and time span, and
 * stops at a full answer; Fill feeds Add from a table of samples.
 */
#include "csimdevicelog.h"

#include <QTimeZone>

#include <cstring>

namespace {

// The order is type, data, user, while the stored entry has type, user, data; both are filled by
// position, so they must not be mixed up.
struct SSample {
    const char* type;
    const char* data;
    const char* user;
};

// What a recorder's log usually holds, one of each log type and then some.
constexpr SSample kSamples[] = {
    {"LogIn", "admin,device", "admin"},
    {"SaveConfig", "admin:Encode", "admin"},
    {"EventStart", "MotionDetect1", "System"},
    {"EventStop", "MotionDetect1", "System"},
    {"Record", "Manual,1", "admin"},
    {"FileSearch", "2024-1-15 10:11:12, 1, A", "admin"},
    {"DiskChanged", "0", "System"},
    {"ModifyTime", "", "admin"},
    {"Reboot", "", "System"},
    {"LogOut", "admin,device", "admin"},
};

void PutLe32(char* p, int32_t v)
{
    // Copying bytes lets p sit at any offset, aligned or not.
    memcpy(p, &v, 4);
}

int32_t GetLe32(const char* p)
{
    int32_t v = 0;
    memcpy(&v, p, 4);
    return v;
}

// year, month, day, weekday, hour, minute, second, flag
QDateTime ReadTime(const char* p)
{
    // The weekday and flag are not read. An impossible date such as month 13 gives an invalid
    // result, which Search tests for; a bad time on a valid date becomes midnight.
    const QDate date(GetLe32(p), GetLe32(p + 4), GetLe32(p + 8));
    const QTime time(GetLe32(p + 16), GetLe32(p + 20), GetLe32(p + 24));
    return QDateTime(date, time);
}

void WriteTime(char* p, const QDateTime& t)
{
    PutLe32(p, t.date().year());
    PutLe32(p + 4, t.date().month());
    PutLe32(p + 8, t.date().day());
    // Qt counts Monday as 1 to Sunday as 7; the remainder turns Sunday into 0.
    PutLe32(p + 12, t.date().dayOfWeek() % 7);
    PutLe32(p + 16, t.time().hour());
    PutLe32(p + 20, t.time().minute());
    PutLe32(p + 24, t.time().second());
}

}  // namespace

int CSimDeviceLog::Category(const QByteArray& type)
{
    static const QList<QList<QByteArray>> kinds = {
        {"ShutDown", "TimeChanged", "ModifyTime", "RecoverTime", "Upgrade", "Update", "NTP", "ClearLog",
         "SetTime", "NatServer", "SaveSystemState", "Reboot"},
        {"SaveConfig"},
        {"SetDriverType", "ClearDriver", "DiskOver", "DiskChanged", "StorageDeviceError"},
        {"EventStart", "EventStop", "EventLatch"},
        {"Record"},
        {"LogIn", "LogOut", "AccountRestore", "AddUser", "DeleteUser", "ModifyUser", "ModifyPassword", "AddGroup",
         "DeleteGroup", "ModifyGroup"},
        {"FileAccessError", "FileSearch", "FileAccess"}};
    for (int i = 0; i < kinds.size(); ++i) {
        // Keywords must match exactly, case included. The list's place gives the number: "Record"
        // is in the fifth list, so 5.
        if (kinds[i].contains(type))
            return i + 1;
    }
    return 8;
}

void CSimDeviceLog::Add(const QByteArray& type, const QByteArray& data, const QByteArray& user,
                        const QDateTime& time)
{
    if (m_entries.size() >= kMaxEntries)
        m_entries.removeFirst();
    m_entries.append({type.left(24), user.left(32), data.left(68), time});
}

void CSimDeviceLog::Fill(int count, const QDateTime& start, int stepSeconds)
{
    for (int i = 0; i < count; ++i) {
        const SSample& s = kSamples[i % std::size(kSamples)];
        // The product is widened first: 100000 steps of 86400 seconds would overflow an int.
        Add(s.type, s.data, s.user, start.addSecs(qint64(i) * stepSeconds));
    }
}

bool CSimDeviceLog::Search(const QByteArray& query, QByteArray& answer) const
{
    if (query.size() != kQuerySize)
        return false;
    const char* q = query.constData();
    const int32_t type = GetLe32(q);
    // With base 1000, position 1005 starts at index 5; positions below the base start at 0.
    const qint64 position = std::max<qint64>(0, qint64(GetLe32(q + 4)) - m_positionBase);
    const QDateTime begin = ReadTime(q + 8);
    const QDateTime end = ReadTime(q + 40);

    answer = QByteArray(kAnswerSize, '\0');
    int count = 0;
    for (qint64 i = position; i < m_entries.size() && count < kPerAnswer; ++i) {
        const SEntry& e = m_entries[i];
        // Type 0 matches every category and both time limits are inclusive. An invalid limit
        // matches nothing, which still counts as an answered query with count 0.
        if ((type != 0 && Category(e.type) != type) || !begin.isValid() || !end.isValid() || e.time < begin
            || e.time > end)
            continue;
        // The third item starts at 4 + 160 * 2 = 324. The zero fill above ends shorter texts and
        // leaves the time's flag at 0.
        char* item = answer.data() + 4 + 160 * count;
        memcpy(item, e.type.constData(), static_cast<size_t>(e.type.size()));
        memcpy(item + 24, e.user.constData(), static_cast<size_t>(e.user.size()));
        memcpy(item + 56, e.data.constData(), static_cast<size_t>(e.data.size()));
        WriteTime(item + 124, e.time);
        // The position is cut to 32 bits: base 4294967295 with index 1 reports 0.
        PutLe32(item + 156, int32_t(uint32_t(quint64(m_positionBase + i))));
        ++count;
    }
    PutLe32(answer.data(), count);
    return true;
}
