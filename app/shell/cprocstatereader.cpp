/*
 * Takes processor times, memory and a millisecond clock from /proc, sysconf and the monotonic
 * clock. A file that cannot be opened reads as empty and then fails the parsing. The bool methods
 * write their out-parameters only after every check has passed, so a false return leaves the
 * caller's values as they were.
 */
#include "cprocstatereader.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <time.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const char* path)
{
    QFile file(QString::fromLatin1(path));
    // /proc files report no size: read until the end.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Clock ticks of /proc to 100-nanosecond units.
uint64_t TicksTo100ns(uint64_t ticks)
{
    const long hz = sysconf(_SC_CLK_TCK);
    // At 100 ticks a second one tick is 100000 units, so 250 ticks give 25000000, or 2.5 seconds.
    return hz > 0 ? ticks * (10000000ull / uint64_t(hz)) : 0;
}

}  // namespace

uint32_t CProcStateReader::tickCount()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; callers should use
    // only unsigned differences.
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

int CProcStateReader::processorCount()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

bool CProcStateReader::processTimes(uint64_t& kernel, uint64_t& user)
{
    const QByteArray stat = ReadAll("/proc/self/stat");
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    // Skipping the parenthesis and the space puts field 3 at index 0, so field n is at n - 3:
    // utime at 11, stime at 12.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // After the name: state (3), ... utime (14), stime (15).
    if (fields.size() < 13)
        return false;
    bool okUser = false, okKernel = false;
    const uint64_t utime = fields.at(11).toULongLong(&okUser);
    const uint64_t stime = fields.at(12).toULongLong(&okKernel);
    if (!okUser || !okKernel)
        return false;
    user = TicksTo100ns(utime);
    kernel = TicksTo100ns(stime);
    return true;
}

bool CProcStateReader::systemTimes(uint64_t& idle, uint64_t& kernel, uint64_t& user)
{
    const QByteArray stat = ReadAll("/proc/stat");
    const QByteArray line = stat.left(stat.indexOf('\n'));
    // The space matters: it picks the line of totals, not "cpu0" and its like.
    if (!line.startsWith("cpu "))
        return false;
    // simplified() folds the double space after "cpu", which would otherwise give an empty field
    // and shift the rest.
    const QList<QByteArray> f = line.simplified().split(' ');
    if (f.size() < 8)
        return false;
    uint64_t v[8] = {};
    for (int i = 1; i < 8; ++i) {
        bool ok = false;
        v[i] = f.at(i).toULongLong(&ok);
        if (!ok)
            return false;
    }
    const uint64_t steal = f.size() > 8 ? f.at(8).toULongLong() : 0;
    // user nice system idle iowait irq softirq [steal]
    idle = TicksTo100ns(v[4] + v[5]);
    // Kernel time includes idle, so kernel + user is the whole time and a caller finds the busy
    // part by subtracting idle.
    kernel = TicksTo100ns(v[3] + v[6] + v[7] + steal) + idle;
    user = TicksTo100ns(v[1] + v[2]);
    return true;
}

bool CProcStateReader::workingSet(uint64_t& bytes)
{
    const QList<QByteArray> f = ReadAll("/proc/self/statm").trimmed().split(' ');
    if (f.size() < 2)
        return false;
    bool ok = false;
    // The second number is the resident set in pages: 2560 pages of 4096 bytes give 10485760
    // bytes.
    const uint64_t pages = f.at(1).toULongLong(&ok);
    if (!ok)
        return false;
    bytes = pages * uint64_t(sysconf(_SC_PAGESIZE));
    return true;
}
