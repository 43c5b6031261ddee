/*
 * Maps a log entry's type keyword to a sub-type, a status and short texts in the caller's record.
 * TranslateDeviceLog picks the sub-type by comparing the whole keyword, then fills the record
 * itself or hands type and data to the group's helper, which writes through an Output. Some
 * helpers use the keyword's table index unchecked and rely on that earlier choice. Words inside
 * the data are matched by prefix instead. The record is not cleared first, so a field that a
 * branch leaves out keeps what the caller had in it.
 */
#include "devicelogtranslator.h"

#include "fixedtext.h"

#include <algorithm>
#include <cctype>

namespace {

// Borrows the caller's record, so every text goes through PutCut with its limit. The methods can
// be const because they change what log points to, not the Output itself.
struct Output
{
    Kalvo_LogInfo* log;
    // Already clamped to 1..sizeof Info by TranslateDeviceLog, so the cast to size_t cannot turn a
    // negative number into a huge one.
    int infoLimit;

    void Info(const QByteArray& text) const { fixedtext::PutCut(log->Info, size_t(infoLimit), text); }
    void Name(const QByteArray& text) const { fixedtext::PutCut(log->DeviceName, text); }
    void Status(int32_t status) const { log->Status = status; }
    // The name before the first comma, Info after it; without a comma all of it is Info.
    void Split(const QByteArray& data) const
    {
        // Later commas stay in Info: "cam1,a,b" gives Name "cam1" and Info "a,b". Without a comma
        // Name is not written.
        const qsizetype comma = data.indexOf(',');
        if (comma < 0) {
            Info(data);
            return;
        }
        Name(data.left(comma));
        Info(data.mid(comma + 1));
    }
};

// Equal over the shorter of the two lengths, so an empty text matches any word.
bool PrefixMatch(const QByteArray& data, const char* word)
{
    const QByteArrayView w(word);
    // first(n) must stay within both views. "Motion" and "MotionDetect2" both match
    // "MotionDetect".
    const qsizetype n = std::min(data.size(), w.size());
    return QByteArrayView(data).first(n) == w.first(n);
}

// Index of the first word that the data matches by prefix, or -1.
template <size_t N>
int MatchWord(const QByteArray& data, const char* const (&words)[N])
{
    // Table order decides between several matches: the data "Storage" fits three alarm words and
    // yields StorageFailure, the first of them.
    for (size_t i = 0; i < N; ++i)
        if (PrefixMatch(data, words[i]))
            return int(i);
    return -1;
}

// Exact and case-sensitive, unlike MatchWord; -1 means the keyword belongs to another group.
template <size_t N>
int IndexOf(const QByteArray& type, const char* const (&keywords)[N])
{
    for (size_t i = 0; i < N; ++i)
        if (type == keywords[i])
            return int(i);
    return -1;
}

// Reads "%d-%d-%d %d:%d:%d, %d, %c" as scanf would, without its undefined overflow:
// true with the final character when all eight values read.
class Scanner
{
public:
    explicit Scanner(const QByteArray& text) : m_text(text) {}
    // Steps over a signed decimal without computing its value, so a number of any length cannot
    // overflow. A sign without digits fails and leaves m_pos at the sign.
    bool Int()
    {
        SkipSpace();
        qsizetype i = m_pos;
        if (i < m_text.size() && (m_text[i] == '+' || m_text[i] == '-'))
            ++i;
        const qsizetype digits = i;
        while (i < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[i])))
            ++i;
        if (i == digits)
            return false;
        m_pos = i;
        return true;
    }
    // Skips no white space first, as in scanf: "1 -2" fails at the '-'.
    bool Literal(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    bool Char(char* out)
    {
        SkipSpace();
        if (m_pos >= m_text.size())
            return false;
        *out = m_text[m_pos++];
        return true;
    }
    void SkipSpace()
    {
        // The cast matters: isspace and isdigit are undefined for negative values other than EOF,
        // which bytes from 0x80 up become where char is signed.
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }

private:
    // A reference, not a copy: the text must outlive the Scanner.
    const QByteArray& m_text;
    qsizetype m_pos = 0;
};

// The chain stops at the first mismatch, so *mark is written only when the whole pattern fits.
// "1-2-3 4:5:6, 7, A" gives 'A'; Int and Char eat the blanks, and text after the mark is ignored.
bool ReadSearchMark(const QByteArray& data, char* mark)
{
    Scanner s(data);
    return s.Int() && s.Literal('-') && s.Int() && s.Literal('-') && s.Int() && s.Int() && s.Literal(':') &&
           s.Int() && s.Literal(':') && s.Int() && s.Literal(',') && s.Int() && s.Literal(',') && s.Char(mark);
}

// Only membership counts here, not order. A word added needs its own branch or a kPlain entry in
// System, or Status stays unwritten.
constexpr const char* kSystem[] = {"ShutDown", "TimeChanged", "ModifyTime", "RecoverTime", "Upgrade", "Update",
                                   "NTP", "ClearLog", "SetTime", "NatServer", "SaveSystemState", "Reboot"};
// The index is the status, so reordering changes results: DiskOver is 2.
constexpr const char* kStorage[] = {"SetDriverType", "ClearDriver", "DiskOver", "DiskChanged", "StorageDeviceError"};
constexpr const char* kEvents[] = {"EventStart", "EventStop", "EventLatch"};
// The length must agree with the factor 12 in Event, and the first six words are those whose
// trailing text goes to Info.
constexpr const char* kAlarmWords[] = {"LocalAlarm", "AlarmNet", "AlarmManual", "MotionDetect", "LossDetect",
                                       "BlindDetect", "VideoSplit", "StorageFailure", "StorageLowSpace", "NetAbort",
                                       "StorageNotExist", "NetIPConflict"};
constexpr const char* kAccount[] = {"LogIn", "LogOut", "AccountRestore", "AddUser", "DeleteUser", "ModifyUser",
                                    "ModifyPassword", "AddGroup", "DeleteGroup", "ModifyGroup"};
constexpr const char* kFiles[] = {"FileAccessError", "FileSearch", "FileAccess"};

void System(const QByteArray& type, const QByteArray& data, const Output& o)
{
    static constexpr const char* kNatPhrases[] = {"Reboot for update host ip", "Update host ip",
                                                  "Register Status switch"};
    if (type == "ShutDown") {
        o.Status(0);
        // With a '[' the text before it is kept, unless "Abnormal" occurs anywhere in the data and
        // replaces it.
        const qsizetype bracket = data.indexOf('[');
        if (bracket < 0)
            o.Split(data);
        else
            o.Info(data.contains("Abnormal") ? QByteArray("Abnormal") : data.left(bracket));
    } else if (type == "TimeChanged" || type == "ModifyTime") {
        o.Status(type == "TimeChanged" ? 1 : 2);
        o.Info("TimeChanged");
    } else if (type == "RecoverTime") {
        o.Status(3);
        o.Info("RecoverTime");
    } else if (type == "NTP") {
        o.Status(4);
        o.Info("ServerError");
    } else if (type == "Update") {
        o.Status(8);
        o.Info("UpdateFailed");
    } else if (type == "NatServer") {
        o.Status(10);
        // Emptied first, so data that fits no phrase leaves no old name behind. A match gives,
        // say, "&Update host ip"; Info is not written.
        o.Name(QByteArray());
        const int phrase = MatchWord(data, kNatPhrases);
        if (phrase >= 0)
            o.Name(QByteArray("&") + kNatPhrases[phrase]);
    } else {
        static constexpr struct { const char* keyword; int32_t status; } kPlain[] = {
            {"ClearLog", 5}, {"Reboot", 6}, {"Upgrade", 7}, {"SetTime", 9}, {"SaveSystemState", 11}};
        for (const auto& p : kPlain)
            if (type == p.keyword)
                o.Status(p.status);
        o.Info(data);
    }
}

void Storage(const QByteArray& type, const QByteArray& data, const Output& o)
{
    const int index = IndexOf(type, kStorage);
    o.Status(index);
    if (index == 0) {
        const qsizetype comma = data.indexOf(',');
        if (comma >= 0) {
            // The part after the comma is a template: "A,Set %s" gives Name "Set %s" and Info "Set
            // A".
            const QByteArray after = data.mid(comma + 1);
            o.Name(after);
            QByteArray info = after;
            o.Info(info.replace("%s", data.left(comma)));
        }
        return;
    }
    o.Info(type);
}

void Event(const QByteArray& type, const QByteArray& data, const Output& o)
{
    const int kind = IndexOf(type, kEvents);
    const int alarm = MatchWord(data, kAlarmWords);
    if (alarm < 0)
        return;
    // Each event kind takes a block of twelve: EventStop (1) with MotionDetect (3) gives 3 + 12 *
    // 1 = 15. The caller has checked type against kEvents, so kind is not -1.
    o.Status(alarm + 12 * kind);
    // "MotionDetect3" leaves "3". Data shorter than its word leaves an empty text, as mid then
    // starts past the end.
    if (alarm <= 5)
        o.Info(data.mid(qstrlen(kAlarmWords[alarm])));
}

void Record(const QByteArray& data, const Output& o)
{
    static constexpr const char* kRecordWords[] = {"Manual", "Timing", "Close"};
    const qsizetype comma = data.indexOf(',');
    if (comma < 0)
        return;
    // max turns "no match" into 0, the same status as Manual. "Timing,3" gives status 1 and Info
    // "3".
    o.Status(std::max(0, MatchWord(data, kRecordWords)));
    o.Info(data.mid(comma + 1));
}

void LogIn(const QByteArray& data, const Output& o)
{
    const qsizetype comma = data.indexOf(',');
    // The search starts at the first comma itself, so "bob,205" and "bob,x,205" both yield 205.
    const qsizetype mark = comma < 0 ? -1 : data.indexOf(",2", comma);
    if (mark < 0) {
        o.Split(data);
        return;
    }
    o.Name(data.left(comma));
    // Starts on the '2' of the mark, so at least one digit is always taken.
    qsizetype end = mark + 1;
    while (end < data.size() && std::isdigit(static_cast<unsigned char>(data[end])))
        ++end;
    // Longer numbers are none of the codes below.
    const QByteArray digits = data.mid(mark + 1, end - mark - 1);
    const int code = digits.size() <= 4 ? digits.toInt() : 0;
    switch (code) {
    case 203: case 205: o.Info("Userislocked!"); break;
    case 206: o.Info("Ipaddressintheblacklist!"); break;
    case 207: o.Info("Userhaslanded!"); break;
    case 208: o.Info("LogOut"); break;
    default: o.Info(QByteArray()); break;
    }
}

void Account(const QByteArray& type, const QByteArray& data, const Output& o)
{
    // Status of each keyword of kAccount, in its order.
    static constexpr int32_t kStatus[] = {0, 1, 2, 3, 5, 4, 6, 7, 8, 9};
    // Must not be -1, which would read before kStatus; the caller passes only words of kAccount.
    // DeleteUser at index 4 gives 5, ModifyUser at index 5 gives 4.
    const int index = IndexOf(type, kAccount);
    o.Status(kStatus[index]);
    if (type == "LogIn") {
        LogIn(data, o);
    } else if (type == "AccountRestore") {
        o.Info("AccountManual");
    } else if (type == "LogOut") {
        const qsizetype comma = data.indexOf(',');
        if (comma < 0) {
            o.Info(data);
        } else {
            o.Name(data.left(comma));
            o.Info("LogOut");
        }
    } else {
        o.Info(data);
    }
}

void Files(const QByteArray& type, const QByteArray& data, const Output& o)
{
    if (type == "FileAccessError") {
        o.Status(0);
        // '\0' equals none of the letters, so empty data leaves Info unwritten, as an unknown
        // letter does.
        const char first = data.isEmpty() ? '\0' : data[0];
        if (first == 'R')
            o.Info("ReadFileFailed");
        else if (first == 'W')
            o.Info("IWriteFileFailed");
        else if (first == 'D')
            o.Info("DeleteFileFailed");
    } else if (type == "FileSearch") {
        o.Status(1);
        char mark = 0;
        if (!ReadSearchMark(data, &mark)) {
            o.Split(data);
            return;
        }
        switch (mark) {
        case '*': case '?': o.Info("SearchAll"); break;
        case 'A': o.Info("SearchAlarm"); break;
        case 'H': o.Info("SearchHand"); break;
        case 'M': o.Info("SearchDetect"); break;
        default: break;
        }
    } else {
        static constexpr const char* kAccessWords[] = {"Backup", "PlayBack", "Download"};
        o.Status(2);
        if (!data.contains(',')) {
            o.Info(data);
            return;
        }
        // The comma found above means data is not empty, so it cannot match Backup by default.
        // "Download,x" puts "Download" in both texts.
        const int word = MatchWord(data, kAccessWords);
        if (word >= 0) {
            o.Name(kAccessWords[word]);
            o.Info(kAccessWords[word]);
        }
    }
}

}  // namespace

void TranslateDeviceLog(const QByteArray& type, const QByteArray& data, const QByteArray&, Kalvo_LogInfo* out,
                        int infoLimit)
{
    if (!out)
        return;
    // The limit passed on is never zero and never beyond the field, whatever the caller gives: 0
    // becomes 1.
    const Output o{out, std::clamp(infoLimit, 1, int(sizeof out->Info))};
    // The groups share no keyword, so the order of these tests does not matter; a word put in two
    // tables would go to the earlier one.
    if (IndexOf(type, kSystem) >= 0) {
        out->SubLogType = 1;
        System(type, data, o);
    } else if (type == "SaveConfig") {
        out->SubLogType = 2;
        o.Status(0);
        const qsizetype colon = data.indexOf(':');
        if (colon < 0) {
            o.Info(data);
        } else {
            o.Name(data.left(colon));
            // Info keeps the colon, unlike the comma in Split: "Encode:1" gives Name "Encode" and
            // Info ":1".
            o.Info(data.mid(colon));
        }
    } else if (IndexOf(type, kStorage) >= 0) {
        out->SubLogType = 3;
        Storage(type, data, o);
    } else if (IndexOf(type, kEvents) >= 0) {
        out->SubLogType = 4;
        Event(type, data, o);
    } else if (type == "Record") {
        out->SubLogType = 5;
        Record(data, o);
    } else if (IndexOf(type, kAccount) >= 0) {
        out->SubLogType = 6;
        Account(type, data, o);
    } else if (IndexOf(type, kFiles) >= 0) {
        out->SubLogType = 7;
        Files(type, data, o);
    } else {
        out->SubLogType = 8;
        o.Status(0);
        o.Split(data);
    }
}
