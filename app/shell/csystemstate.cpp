/*
 * Turns the reader's running totals into three label texts, once a second. Both constructors
 * choose a reader and then call build, which makes the labels, takes the first readings and starts
 * the timer. Each refresh subtracts the previous readings from the new ones and stores the new
 * ones for next time. The figures are therefore averages since the last refresh, and calling
 * refresh by hand shortens the next interval.
 */
#include "csystemstate.h"

#include <QGridLayout>
#include <QLabel>
#include <QTimerEvent>

#include "cappversioninfo.h"
#include "cprocstatereader.h"

CSystemState::CSystemState(QWidget* parent)
    : QWidget(parent)
    , m_reader(std::make_unique<CProcStateReader>())
{
    build(CAppVersionInfo::instance()->installedVersion().appName);
}

CSystemState::CSystemState(std::unique_ptr<ISystemStateReader> reader, const QString& appName, QWidget* parent)
    : QWidget(parent)
    , m_reader(std::move(reader))
{
    build(appName);
}

CSystemState::~CSystemState() = default;

void CSystemState::build(const QString& appName)
{
    setFixedSize(210, 65);
    m_programCpu = new QLabel(this);
    m_systemCpu = new QLabel(this);
    m_memory = new QLabel(this);
    auto* cpuCaption = new QLabel(tr("CPU State: ") + appName + QLatin1Char(' '), this);
    auto* allCaption = new QLabel(tr("ALL CPU State: "), this);
    auto* memoryCaption = new QLabel(tr("Memory State: "), this);

    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, Qt::black);
    for (QLabel* l : {cpuCaption, m_programCpu, allCaption, m_systemCpu, memoryCaption, m_memory}) {
        l->setFixedHeight(18);
        l->setPalette(black);
    }
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->addWidget(cpuCaption, 0, 0);
    grid->addWidget(m_programCpu, 0, 1);
    grid->addWidget(allCaption, 1, 0);
    grid->addWidget(m_systemCpu, 1, 1);
    grid->addWidget(memoryCaption, 2, 0);
    grid->addWidget(m_memory, 2, 1);

    m_processors = 0;
    // These readings are what the first refresh subtracts from; without them its figures would
    // cover all the time since start-up instead of the last second.
    m_lastTick = m_reader->tickCount();
    m_reader->systemTimes(m_lastIdle, m_lastKernel, m_lastUser);
    uint64_t kernel = 0, user = 0;
    // 10000 units of 100 nanoseconds make a millisecond, the unit of tickCount.
    m_lastProgramTime = m_reader->processTimes(kernel, user) ? (kernel + user) / 10000 : 0;
    m_timerId = startTimer(1000);
}

void CSystemState::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_timerId)
        refresh();
}

void CSystemState::refresh()
{
    m_programCpu->setText(programCpu());
    m_systemCpu->setText(systemCpu());
    m_memory->setText(memory());
}

QString CSystemState::programCpuText() const { return m_programCpu->text(); }
QString CSystemState::systemCpuText() const { return m_systemCpu->text(); }
QString CSystemState::memoryText() const { return m_memory->text(); }

QString CSystemState::programCpu()
{
    m_processors = m_reader->processorCount();
    const uint32_t now = m_reader->tickCount();
    // Unsigned subtraction stays right when the 32-bit tick count wraps between two refreshes.
    const uint32_t elapsed = now - m_lastTick;
    m_lastTick = now;
    uint64_t kernel = 0, user = 0;
    if (!m_reader->processTimes(kernel, user))
        return m_programCpu->text();
    const uint64_t t = (kernel + user) / 10000;
    const uint64_t used = t - m_lastProgramTime;
    m_lastProgramTime = t;
    // No time passed, or no processor reported: nothing to divide by; keep the figure.
    if (elapsed == 0 || m_processors < 1)
        return m_programCpu->text();
    // The share is of all processors together: 500 ms used in 1000 ms on 4 processors gives 50 /
    // 4, shown as 12%.
    uint64_t figure = (used * 100 / elapsed) / uint64_t(m_processors);
    // A figure over 100, such as one from a total that went backwards and wrapped, is shown as 0;
    // systemCpu keeps its old text instead.
    if (figure > 100)
        figure = 0;
    return QStringLiteral("   %1%").arg(figure);
}

QString CSystemState::systemCpu()
{
    uint64_t idle = 0, kernel = 0, user = 0;
    if (!m_reader->systemTimes(idle, kernel, user))
        return m_systemCpu->text();
    const uint64_t di = idle - m_lastIdle;
    const uint64_t dk = kernel - m_lastKernel;
    const uint64_t du = user - m_lastUser;
    m_lastIdle = idle;
    m_lastKernel = kernel;
    m_lastUser = user;
    // The kernel part already contains idle. With di 300, dk 350 and du 50 the total is 400, of
    // which 100 was busy: 25%.
    const uint64_t total = dk + du;
    // The counters have not moved since the last reading, so there is nothing to divide by.
    if (total == 0)
        return m_systemCpu->text();
    const uint64_t figure = (total - di) * 100 / total;
    // If idle grew by more than the total, the unsigned difference wraps to a huge number, which
    // is caught here.
    if (figure > 100)
        return m_systemCpu->text();
    return QStringLiteral("   %1%").arg(figure);
}

QString CSystemState::memory()
{
    uint64_t bytes = 0;
    // A failed reading empties the label, unlike the two processor figures, which keep their last
    // text.
    if (!m_reader->workingSet(bytes))
        return QString();
    // The shift divides by 1048576 and rounds down, so 10485760 bytes show as 10MB.
    return QStringLiteral("   %1MB").arg(bytes >> 20);
}
