/*
 * Supplies the right keys with their translated texts, gathers the right lists of one group or
 * user out of a raw account record, and checks or wipes text bound for its fixed-width fields. The
 * key and text lists run in parallel, so a position in one is the position in the other.
 */
#include "usermanagerecord.h"

#include <QCoreApplication>

namespace usermanage {

namespace {

QStringList Keys()
{
    QStringList keys = {"Account", "AlarmConfig", "AlarmIO", "AutoMaintain", "Backup", "ChannelTitle",
                        "CommConfig", "CtrlPanel", "DefaultConfig", "DelLog", "EncodeConfig", "GeneralConfig",
                        "ModifyLanguage", "ModifyVideoMode"};
    auto numbered = [&](const char* stem, int from, int to) {
        // Two digits, zero-padded: Monitor with 1 gives Monitor_01.
        for (int i = from; i <= to; ++i)
            keys << QStringLiteral("%1_%2").arg(QLatin1String(stem)).arg(i, 2, 10, QLatin1Char('0'));
    };
    numbered("Monitor", 1, 32);
    keys << "NetConfig" << "OutputConfig" << "PTZControl" << "PtzConfig" << "QueryLog" << "TourConfig" << "Record"
         << "RecordConfig";
    numbered("Replay", 1, 15);
    // Replay_16 comes after Replay_20, so one loop over 1 to 32 would change the order.
    keys << "Replay_17" << "Replay_18" << "Replay_19" << "Replay_20" << "Replay_16";
    numbered("Replay", 21, 32);
    keys << "ShutDown" << "StorageManager" << "SysInfo" << "SysUpgrade" << "Talk_01" << "VideoConfig" << "IPCCamera"
         << "DigitalManager" << "ColorConfig" << "TVadjustConfig" << "AlarmOutConfig" << "Monitor" << "Replay"
         << "ImExport";
    return keys;
}

}  // namespace

RightNameLists DefaultRightNames()
{
    RightNameLists names;
    names.keys = Keys();
    for (const QString& key : names.keys)
        names.texts << QCoreApplication::translate("CUserManagerConfig", key.toLatin1().constData());
    return names;
}

QString RightText(const RightNameLists& names, const QString& key)
{
    // An unknown key gives -1; the size check covers a text list shorter than the key list.
    const int k = names.keys.indexOf(key);
    return k >= 0 && k < names.texts.size() ? names.texts.at(k) : key;
}

QStringList AccountView::groupRights(int g) const
{
    QStringList out;
    for (int r = 0; r < groupRightCount(g); ++r)
        out << groupRight(g, r);
    return out;
}

QStringList AccountView::userRights(int u) const
{
    QStringList out;
    // The stored count is clamped before it bounds the loop, as groupRightCount does for groups.
    const int n = configrecord::clampCount(m_r.i32(userOffset(u) + kUserRightCount), kRightsMax);
    for (int r = 0; r < n; ++r)
        out << m_r.text(userOffset(u) + kUserRights + int64_t(r) * kNameWidth, kNameWidth);
    return out;
}

bool NameAcceptable(const QString& text)
{
    // Trimmed first, so " &x" is refused too; length is left to FitsField.
    const QByteArray bytes = text.trimmed().toLocal8Bit();
    if (bytes.isEmpty() || bytes.front() == '&')
        return false;
    for (char c : bytes)
        if (c == '.' || c == '[' || c == ']' || c == '%' || c == '"' || c == '\\')
            return false;
    return true;
}

bool FitsField(const QString& text)
{
    QByteArray bytes = text.toLocal8Bit();
    // Counts bytes, not characters: 31 fit, 32 leave no room for the NUL.
    const bool fits = bytes.size() < kNameWidth;
    Wipe(bytes);
    return fits;
}

std::shared_ptr<char[]> WipedBuffer(int32_t size)
{
    return configrecord::wipedRecord(size);
}

void Wipe(QByteArray& bytes)
{
    // Overwrite before clear(), which only lets go of the buffer.
    if (!bytes.isEmpty())
        bytes.fill('\0');
    bytes.clear();
}

}  // namespace usermanage
