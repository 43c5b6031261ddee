/*
 * Computes a device's recording catalogue and its bytes from the configuration, with nothing
 * stored. Recording derives one entry from channel, day and index; Day, Search and Find list or
 * match such entries, and File and Span turn them into a CSimMedia. That class maps frame numbers
 * onto a repeating test loop and stamps each frame with its time, so equal requests name the same
 * frames. The rate, stalls and search failure are separate state that Control sets and Reset
 * clears; the catalogue does not depend on them.
 */
#include "csimrecordings.h"

#include <QCryptographicHash>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Where frame k of a recording lies in time, to the millisecond.
QDateTime FrameTime(const SSimRecording& r, int k, int fps)
{
    return r.start.addMSecs(qint64(k) * 1000 / fps);
}

// First frame at or after t.
int FrameAt(const SSimRecording& r, const QDateTime& t, int fps)
{
    const qint64 ms = r.start.msecsTo(t);
    if (ms <= 0)
        return 0;
    // Rounds up, so a time between two frames gives the later one: at 25 fps, 1 ms gives (25 +
    // 999) / 1000 = 1, the frame at 40 ms, and exactly 40 ms gives 1 as well. The result is capped
    // at the frame count, so a time past the end serves as an end index.
    const qint64 k = (ms * fps + 999) / 1000;
    return int(std::min<qint64>(k, qint64(r.seconds) * fps));
}

qint64 Epoch(const QDateTime& t)
{
    return t.toSecsSinceEpoch();
}

}  // namespace

// The order of the tests decides when there are several marks: "RA" is 3 and "MA" is 2.
int SSimRecording::TypeOf(const QString& marks)
{
    if (marks.contains('R'))
        return 3;
    if (marks.contains('M'))
        return 2;
    if (marks.contains('H'))
        return 4;
    if (marks.contains('A'))
        return 1;
    return 3;
}

int SSimRecording::Type() const
{
    return TypeOf(marks);
}

CSimMedia::CSimMedia(const QList<SPart>& parts, std::shared_ptr<const CTestPattern::Loop> loop,
                     const SSimDeviceConfig& c)
    : m_parts(parts), m_loop(std::move(loop)), m_fps(c.fps), m_width(c.mainWidth), m_height(c.mainHeight),
      m_h265(c.h265)
{
    // Without a loop the media has no frames at all, and the divisions by the loop's size below
    // are never reached.
    if (!m_loop || m_loop->empty()) {
        m_parts.clear();
        return;
    }
    // Bytes of the loop's first m frames, so that sizes need no walk over every frame.
    std::vector<qint64> prefix(m_loop->size() + 1, 0);
    for (size_t i = 0; i < m_loop->size(); ++i)
        prefix[i + 1] = prefix[i] + CTestPattern::HeadSize((*m_loop)[i]) + (*m_loop)[i].data.size();
    const qint64 n = qint64(m_loop->size());
    // Whole rounds of the loop plus the rest: with 50 frames in the loop, upTo(120) is 2 *
    // prefix[50] + prefix[20]. The total matches what Frame returns only while Stamp yields
    // HeadSize bytes plus the frame's data.
    auto upTo = [&](qint64 m) { return (m / n) * prefix[n] + prefix[m % n]; };
    for (const SPart& p : m_parts) {
        m_frames += p.last - p.first;
        m_bytes += upTo(p.last) - upTo(p.first);
    }
}

QByteArray CSimMedia::Frame(int index) const
{
    for (const SPart& p : m_parts) {
        const int count = p.last - p.first;
        if (index >= count) {
            index -= count;
            continue;
        }
        // The loop is indexed by the frame's place in its recording, not in this media, so a span
        // cut from the middle picks the same loop frames and times as the whole file.
        const int k = p.first + index;
        const CTestPattern::SFrame& f = (*m_loop)[size_t(k) % m_loop->size()];
        return CTestPattern::Stamp(f, FrameTime(p.recording, k, m_fps), m_fps, m_width, m_height, m_h265);
    }
    return QByteArray();
}

int CSimMedia::KeyAt(double seconds) const
{
    if (seconds <= 0)
        return 0;
    int k = std::min(m_frames, int(seconds * m_fps));
    if (k >= m_frames)
        return m_frames;
    // Walk back to a key frame of the part that holds frame k.
    int base = 0;
    for (const SPart& p : m_parts) {
        const int count = p.last - p.first;
        if (k < base + count) {
            int local = p.first + (k - base);
            // The walk stops at the part's first frame whether or not that is a key frame, so it
            // never crosses into the recording before.
            while (local > p.first && !(*m_loop)[size_t(local) % m_loop->size()].key)
                --local;
            return base + (local - p.first);
        }
        base += count;
    }
    return m_frames;
}

// Stamps and hashes every frame in order on each call, so the cost grows with the length; Bytes()
// needs no such walk.
QByteArray CSimMedia::Md5Hex() const
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    for (int i = 0; i < m_frames; ++i)
        hash.addData(Frame(i));
    return hash.result().toHex();
}

CSimRecordings::CSimRecordings(const SSimDeviceConfig& config) : m_config(config)
{
}

std::shared_ptr<const CTestPattern::Loop> CSimRecordings::Loop() const
{
    return CTestPattern::Get(m_config.mainWidth, m_config.mainHeight, m_config.fps, m_config.h265);
}

// With recordDays 3 the oldest day is today minus 3. Today counts only with recordToday, and Day
// and Search still leave out its unfinished recordings.
bool CSimRecordings::HasDay(int channel, const QDate& day) const
{
    const QDate today = QDate::currentDate();
    return channel >= 0 && channel < Channels() && day.isValid()
        && (day < today || (day == today && m_config.recordToday)) && day >= today.addDays(-m_config.recordDays);
}

// Recordings start at even steps from midnight and take their marks in rotation: with 24 files a
// day, index 5 starts at 05:00. At 600 seconds and marks "RA", channel 0 gives
// /ch01/<day>/050000-051000[R][A].h264. The ending is the same for H.265, and Find's pattern
// depends on this form. recordFiles must be at least 1 and recordMarks not empty.
SSimRecording CSimRecordings::Recording(int channel, const QDate& day, int index) const
{
    SSimRecording r;
    r.channel = channel;
    r.start = QDateTime(day, QTime(0, 0)).addSecs(qint64(index) * (86400 / m_config.recordFiles));
    r.seconds = m_config.recordSeconds;
    r.marks = m_config.recordMarks[index % m_config.recordMarks.size()];
    QByteArray marks;
    for (QChar c : r.marks)
        marks += '[' + QByteArray(1, char(c.toLatin1())) + ']';
    r.name = QStringLiteral("/ch%1/%2/%3-%4")
                 .arg(channel + 1, 2, 10, QLatin1Char('0'))
                 .arg(day.toString("yyyyMMdd"), r.start.toString("HHmmss"), r.End().toString("HHmmss"))
                 .toLatin1()
        + marks + ".h264";
    return r;
}

QList<SSimRecording> CSimRecordings::Day(int channel, const QDate& day) const
{
    QList<SSimRecording> out;
    if (!HasDay(channel, day))
        return out;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < m_config.recordFiles; ++i) {
        SSimRecording r = Recording(channel, day, i);
        if (r.End() > now)
            break;  // today's recordings that have not ended yet
        out.append(std::move(r));
    }
    return out;
}

QList<SSimRecording> CSimRecordings::Search(int channel, int type, const QDateTime& begin,
                                            const QDateTime& end, int limit) const
{
    QList<SSimRecording> out;
    if (!begin.isValid() || !end.isValid() || end <= begin || limit < 1)
        return out;
    const QDate today = QDate::currentDate();
    // Both ends are cut to the days that can hold recordings, so a span of many years does not
    // loop over empty days.
    QDate first = std::max(begin.date(), today.addDays(-m_config.recordDays));
    const QDate last = std::min(end.date(), m_config.recordToday ? today : today.addDays(-1));
    const QDateTime now = QDateTime::currentDateTime();
    const int step = 86400 / m_config.recordFiles;
    // A client pages through a long span one small answer at a time, so each answer
    // builds only the recordings from its begin on, never the whole span before it.
    for (QDate d = first; d <= last; d = d.addDays(1)) {
        if (!HasDay(channel, d))
            continue;
        const QDateTime midnight(d, QTime(0, 0));
        // Skips recordings that end before begin. With a step of 3600, a length of 600 and begin
        // at 05:05, this is 18300 - 600 = 17700, so i starts at 4; number 4 ended at 04:10 and
        // fails the overlap test below, and number 5 is the first hit.
        const qint64 into = midnight.secsTo(begin) - m_config.recordSeconds;
        int i = into <= 0 ? 0 : int(std::min<qint64>(into / step, m_config.recordFiles));
        for (; i < m_config.recordFiles; ++i) {
            // Starts only grow from here on, so nothing later can overlap either.
            if (midnight.addSecs(qint64(i) * step) >= end)
                return out;
            if (type != 0 && SSimRecording::TypeOf(m_config.recordMarks[i % m_config.recordMarks.size()]) != type)
                continue;
            SSimRecording r = Recording(channel, d, i);
            if (r.End() > now)
                return out;
            if (r.End() > begin && r.start < end) {
                out.append(std::move(r));
                if (out.size() >= limit)
                    return out;
            }
        }
    }
    return out;
}

// The pattern only yields channel and day; the full name must then equal one in that day's list,
// so altered times or marks are not found. Channel 00 becomes -1, which HasDay refuses.
bool CSimRecordings::Find(const QByteArray& name, SSimRecording& out) const
{
    static const QRegularExpression form("^/ch(\\d\\d)/(\\d{8})/(\\d{6})-\\d{6}(\\[[RMAH]\\])*\\.h264$");
    const QRegularExpressionMatch m = form.match(QString::fromLatin1(name));
    if (!m.hasMatch())
        return false;
    const QDate day = QDate::fromString(m.captured(2), "yyyyMMdd");
    for (const SSimRecording& r : Day(m.captured(1).toInt() - 1, day)) {
        if (r.name == name) {
            out = r;
            return true;
        }
    }
    return false;
}

CSimMedia CSimRecordings::File(const SSimRecording& recording) const
{
    CSimMedia::SPart part;
    part.recording = recording;
    part.last = recording.seconds * m_config.fps;
    return CSimMedia({part}, Loop(), m_config);
}

CSimMedia CSimRecordings::Span(int channel, const QDateTime& begin, const QDateTime& end) const
{
    QList<CSimMedia::SPart> parts;
    for (const SSimRecording& r : Search(channel, 0, begin, end)) {
        CSimMedia::SPart part;
        part.recording = r;
        // Both ends round the same way, so of two spans that meet at one instant, each frame falls
        // into exactly one.
        part.first = FrameAt(r, begin, m_config.fps);
        part.last = FrameAt(r, end, m_config.fps);
        // An overlap shorter than a frame's duration may hold no frame and adds no part.
        if (part.last > part.first)
            parts.append(part);
    }
    return CSimMedia(parts, Loop(), m_config);
}

// Values below -1 become -1, the mark for stalling at once.
void CSimRecordings::SetStall(int channel, bool on, qint64 shortOfEnd)
{
    if (on)
        m_stalls.insert(channel, std::max<qint64>(-1, shortOfEnd));
    else
        m_stalls.remove(channel);
}

void CSimRecordings::Reset()
{
    m_rate = 1.0;
    m_stalls.clear();
    m_searchFailure = 0;
}

// Arguments start at words[2]. A usage error still returns true, because the command was
// recognised; false means it belongs elsewhere.
bool CSimRecordings::Control(const QString& command, const QStringList& words, QStringList& answer)
{
    auto number = [&](int index, qint64& out) {
        bool ok = false;
        out = index < words.size() ? words[index].toLongLong(&ok) : 0;
        return ok;
    };
    qint64 channel = 0;
    if (command == "RATE") {
        const QString rate = words.value(2).toLower();
        bool ok = false;
        // "max" is stored as 0, a value that a typed factor may not have.
        const double factor = rate == "real" ? 1.0 : rate == "max" ? 0.0 : rate.toDouble(&ok);
        if (rate.isEmpty() || (rate != "real" && rate != "max" && (!ok || factor <= 0 || factor > 1000))) {
            answer = QStringList{"ERR usage: RATE <device> real|max|<factor>"};
            return true;
        }
        SetRate(factor);
    } else if (command == "STALLREC") {
        const QString sw = words.value(3).toLower();
        qint64 shortOfEnd = -1;
        if (!number(2, channel) || (sw != "on" && sw != "off")
            || (words.size() > 4 && (sw != "on" || !number(4, shortOfEnd) || shortOfEnd < 0))) {
            answer = QStringList{"ERR usage: STALLREC <device> <channel> on [<bytes short of a Dahua download's end>]|off"};
            return true;
        }
        SetStall(int(channel), sw == "on", shortOfEnd);
    } else if (command == "FAILSEARCH") {
        const QString sw = words.value(2).toLower();
        qint64 status = -11300;
        if ((sw != "on" && sw != "off") || (words.size() > 3 && (!number(3, status) || status >= 0))) {
            answer = QStringList{"ERR usage: FAILSEARCH <device> on|off [negative status]"};
            return true;
        }
        // 0 stands for no failure, which is why a given status must be negative; "off" ignores it.
        SetSearchFailure(sw == "on" ? int32_t(status) : 0);
    } else if (command == "CATALOG") {
        const QDate day = QDate::fromString(words.value(3), "yyyy-MM-dd");
        if (!number(2, channel) || !day.isValid()) {
            answer = QStringList{"ERR usage: CATALOG <device> <channel> <yyyy-MM-dd>"};
            return true;
        }
        // A channel or day without recordings is no error: the answer is then just OK.
        answer.clear();
        for (const SSimRecording& r : Day(int(channel), day))
            answer << QStringLiteral("FILE %1 %2 %3 %4 %5")
                          .arg(Epoch(r.start)).arg(Epoch(r.End())).arg(File(r).Bytes()).arg(r.Type())
                          .arg(QString::fromLatin1(r.name));
    } else if (command == "DIGEST") {
        SSimRecording r;
        if (!Find(words.value(2).toLatin1(), r)) {
            answer = QStringList{"ERR usage: DIGEST <device> <recording name>"};
            return true;
        }
        const CSimMedia media = File(r);
        answer = QStringList{QStringLiteral("DIGEST %1 %2").arg(QString::fromLatin1(media.Md5Hex())).arg(media.Bytes())};
    } else if (command == "SPANDIGEST") {
        qint64 begin = 0, end = 0;
        if (!number(2, channel) || !number(3, begin) || !number(4, end)) {
            answer = QStringList{"ERR usage: SPANDIGEST <device> <channel> <start> <end> (seconds since 1970)"};
            return true;
        }
        const CSimMedia media = Span(int(channel), QDateTime::fromSecsSinceEpoch(begin),
                                     QDateTime::fromSecsSinceEpoch(end));
        answer = QStringList{QStringLiteral("DIGEST %1 %2").arg(QString::fromLatin1(media.Md5Hex())).arg(media.Bytes())};
    } else {
        return false;
    }
    answer << "OK";
    return true;
}
