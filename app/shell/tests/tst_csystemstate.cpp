/*
 * Checks the CPU and memory labels of CSystemState against a fake ISystemStateReader whose answers
 * come from a Figures struct on the test's stack. Building the widget takes the starting readings;
 * a typical test then changes the figures, calls refresh() and compares the label texts. The
 * percentages come from the difference between two readings, so time counted before construction
 * has no effect. The last test passes no reader and waits for figures of the running process.
 */
#include <QLabel>
#include <QTest>

#include "csystemstate.h"
#include "isystemstatereader.h"

namespace {

// Figures the test sets before each refresh.
struct Figures
{
    uint32_t tick = 0;
    int processors = 4;
    bool processOk = true;
    uint64_t kernel = 0, user = 0;          // 100 ns
    bool systemOk = true;
    // sysKernel includes the idle time, so the busy share is (sysKernel + sysUser - idle) /
    // (sysKernel + sysUser).
    uint64_t idle = 0, sysKernel = 0, sysUser = 0;
    bool memoryOk = true;
    uint64_t bytes = 0;
};

// Borrows the Figures, which must outlive it. The tests declare them before the CSystemState that
// takes the reader, so they are destroyed after it.
class TestReader : public ISystemStateReader
{
public:
    explicit TestReader(Figures* f) : m_f(f) {}
    uint32_t tickCount() override { return m_f->tick; }
    int processorCount() override { return m_f->processors; }
    // The values are written even when the result is false, so a widget that ignored the result
    // would show them.
    bool processTimes(uint64_t& k, uint64_t& u) override { k = m_f->kernel; u = m_f->user; return m_f->processOk; }
    bool systemTimes(uint64_t& i, uint64_t& k, uint64_t& u) override
    {
        i = m_f->idle;
        k = m_f->sysKernel;
        u = m_f->sysUser;
        return m_f->systemOk;
    }
    bool workingSet(uint64_t& b) override { b = m_f->bytes; return m_f->memoryOk; }

private:
    Figures* m_f;
};

constexpr uint64_t kMs = 10000;  // 100-ns units in a millisecond

}  // namespace

// The three figures from a reading source the test controls.
class TestCSystemState : public QObject
{
    Q_OBJECT
private slots:
    void oneFullCoreOfFourIsAQuarter();
    void memoryInWholeMegabytes_data();
    void memoryInWholeMegabytes();
    void noTimePassedKeepsTheLabels();
    void unreadableFiguresKeepCpuAndEmptyMemory();
    void systemTimesWrappingLow32BitsStayInRange();
    void realReaderGivesFiguresOfThisProcess();
};

void TestCSystemState::oneFullCoreOfFourIsAQuarter()
{
    Figures f;
    f.tick = 100000;
    f.kernel = 300 * kMs;
    f.user = 700 * kMs;
    f.sysKernel = 1000 * kMs;
    f.idle = 500 * kMs;
    CSystemState state(std::make_unique<TestReader>(&f), "Torvik");
    QCOMPARE(state.size(), QSize(210, 65));
    QVERIFY(state.findChild<QLabel*>() != nullptr);
    QStringList captions;
    for (QLabel* l : state.findChildren<QLabel*>()) {
        captions << l->text();
        QCOMPARE(l->height(), 18);
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(Qt::black));
    }
    QVERIFY(captions.contains("CPU State: Torvik "));
    QVERIFY(captions.contains("ALL CPU State: "));
    QVERIFY(captions.contains("Memory State: "));

    // One second later: a full second of CPU on one of four processors; the
    // machine was busy 3 of 4 units.
    f.tick += 1000;
    // 1000 ms of CPU over 1000 ms times 4 processors gives 25 %.
    f.user += 1000 * kMs;
    f.sysKernel += 2000 * kMs;  // of which 1000 idle
    f.idle += 1000 * kMs;
    // Kernel and user time grow by 4000 ms together, 1000 of them idle: 3000 of 4000 is 75 %.
    f.sysUser += 2000 * kMs;
    f.bytes = 153ull << 20;
    state.refresh();
    QCOMPARE(state.programCpuText(), QString("   25%"));
    QCOMPARE(state.systemCpuText(), QString("   75%"));
    QCOMPARE(state.memoryText(), QString("   153MB"));

    // More than 100 % of the program (a reading glitch) shows 0.
    f.tick += 1000;
    // 9000 ms of CPU within 1000 ms on one processor would be 900 %.
    f.user += 9000 * kMs;
    f.processors = 1;
    state.refresh();
    QCOMPARE(state.programCpuText(), QString("   0%"));
}

void TestCSystemState::memoryInWholeMegabytes_data()
{
    // QFETCH needs the exact type of the column, so the rows cast to qulonglong too.
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<QString>("text");
    // One byte short of 2^20: the megabytes are cut off, not rounded up.
    QTest::newRow("just below one") << qulonglong(1048575) << "   0MB";
    QTest::newRow("one") << qulonglong(1048576) << "   1MB";
    QTest::newRow("large") << qulonglong(5ull << 30) << "   5120MB";
}

void TestCSystemState::memoryInWholeMegabytes()
{
    QFETCH(qulonglong, bytes);
    QFETCH(QString, text);
    Figures f;
    f.bytes = bytes;
    CSystemState state(std::make_unique<TestReader>(&f), "Torvik");
    state.refresh();
    QCOMPARE(state.memoryText(), text);
}

void TestCSystemState::noTimePassedKeepsTheLabels()
{
    Figures f;
    f.tick = 5000;
    CSystemState state(std::make_unique<TestReader>(&f), "Torvik");
    f.tick += 1000;
    // 500 ms of 4 times 1000 ms is 12.5 %, shown as 12 because the fraction is dropped.
    f.user += 500 * kMs;
    f.sysKernel += 400 * kMs;
    f.sysUser += 600 * kMs;
    state.refresh();
    QCOMPARE(state.programCpuText(), QString("   12%"));
    QCOMPARE(state.systemCpuText(), QString("   100%"));
    // Same tick and unchanged system times: nothing to divide by.
    f.user += 100 * kMs;
    state.refresh();
    QCOMPARE(state.programCpuText(), QString("   12%"));
    QCOMPARE(state.systemCpuText(), QString("   100%"));
    // No processor reported: no division either.
    f.tick += 1000;
    f.processors = 0;
    state.refresh();
    QCOMPARE(state.programCpuText(), QString("   12%"));
}

void TestCSystemState::unreadableFiguresKeepCpuAndEmptyMemory()
{
    Figures f;
    f.processOk = false;
    f.memoryOk = false;
    CSystemState state(std::make_unique<TestReader>(&f), "Torvik");
    f.tick += 1000;
    f.sysKernel += 1000 * kMs;
    f.idle += 1000 * kMs;
    state.refresh();
    QCOMPARE(state.programCpuText(), QString());
    QCOMPARE(state.memoryText(), QString());
    QCOMPARE(state.systemCpuText(), QString("   0%"));
    f.processOk = true;
    f.memoryOk = true;
    f.bytes = 3 << 20;
    f.tick += 1000;
    // The 20 % is 200 ms over the 1000 ms since the failed refresh. Counted from construction it
    // would be 200 of 2000 ms, or 10 %, so a failed reading must still move the start of the
    // interval.
    f.user += 200 * kMs;
    f.processors = 1;
    state.refresh();
    QCOMPARE(state.programCpuText(), QString("   20%"));
    f.processOk = false;
    f.memoryOk = false;
    f.tick += 1000;
    state.refresh();
    QCOMPARE(state.programCpuText(), QString("   20%"));
    QCOMPARE(state.memoryText(), QString());
}

void TestCSystemState::systemTimesWrappingLow32BitsStayInRange()
{
    Figures f;
    f.idle = 0xFFFFFF00ull;
    f.sysKernel = 0xFFFFFFF0ull;
    f.sysUser = 0x7FFFFFFFull;
    f.tick = 0xFFFFFF00u;  // the tick count wraps too
    CSystemState state(std::make_unique<TestReader>(&f), "Torvik");
    // Idle and kernel time now pass 2^32. The differences are 0x400 + 0x200 = 1536 units in total
    // and 0x200 = 512 idle, so 1024 of 1536 gives 66 %.
    f.idle += 0x200;
    f.sysKernel += 0x400;
    f.sysUser += 0x200;
    // Wraps round to 0x100, but the unsigned 32-bit difference is still 0x200, which is 512 ms;
    // 128 ms of CPU in that time is 25 %.
    f.tick += 0x200;
    f.user += 128 * kMs;
    f.processors = 1;
    state.refresh();
    QCOMPARE(state.systemCpuText(), QString("   66%"));
    QCOMPARE(state.programCpuText(), QString("   25%"));
}

void TestCSystemState::realReaderGivesFiguresOfThisProcess()
{
    // Without a reader the widget falls back on real figures. The test never calls refresh(), so
    // the text can only appear if the widget refreshes itself.
    CSystemState state(nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(state.memoryText().endsWith("MB"), 3000);
    // Strips the three leading blanks and the "MB" to leave the number.
    QVERIFY(state.memoryText().mid(3).chopped(2).toInt() > 0);
    QVERIFY(state.programCpuText().endsWith('%'));
    QVERIFY(state.systemCpuText().endsWith('%'));
}

QTEST_MAIN(TestCSystemState)
#include "tst_csystemstate.moc"
