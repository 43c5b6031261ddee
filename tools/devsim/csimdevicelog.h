#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>

// The log a simulated device keeps: entries with a type keyword, a user and a data
// text, searched by log type, time span and position, 128 entries per answer.
class CSimDeviceLog
{
public:
    static constexpr int kPerAnswer = 128;
    static constexpr int kAnswerSize = 4 + kPerAnswer * 160;
    static constexpr int kQuerySize = 72;

    // Texts longer than their fields (24, 32 and 68 bytes) are cut; one that fills its
    // field exactly is stored without a terminating zero, as a device may send it.
    void Add(const QByteArray& type, const QByteArray& data, const QByteArray& user, const QDateTime& time);
    // count entries of the usual kinds, one every step seconds from start.
    void Fill(int count, const QDateTime& start, int stepSeconds);
    void Clear() { m_entries.clear(); m_positionBase = 0; }
    // The log position the first entry reports (others follow by one, wrapping as a
    // 32-bit value would); a query's position counts from it.
    void SetPositionBase(qint64 base) { m_positionBase = base; }
    int Size() const { return static_cast<int>(m_entries.size()); }

    // The answer to a 72-byte query: a count and up to 128 entries of 160 bytes.
    // False for a query of another size.
    bool Search(const QByteArray& query, QByteArray& answer) const;
    // The log type (1 to 7) of a keyword; 8 for any other.
    static int Category(const QByteArray& type);

private:
    struct SEntry {
        QByteArray type;
        QByteArray user;
        QByteArray data;
        QDateTime time;
    };

    static constexpr int kMaxEntries = 100000;
    QList<SEntry> m_entries;
    qint64 m_positionBase = 0;
};
