/*
 * Works out where a simulated camera head stands from elapsed time instead of ticking. Command is
 * the entry point: movements go to Move, which rebuilds the rate of each axis, while presets and
 * tour steps jump the head through GoTo. Settle turns the time since its last call into positions
 * and has to run before rates or positions are read or changed. One single-shot timer drives
 * tours; StepTour arms it again after each step, and m_runningTour names the tour it serves, 0 for
 * none.
 */
#include "csimptz.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Dusker status codes the head answers with.
constexpr int32_t kBadValue = -10002;
constexpr int32_t kFull = -10001;
constexpr int32_t kNotOffered = -11001;

constexpr int kLastMoveCommand = 13;
constexpr int kMaxSpeed = 255;

// Direction of each movement command per axis: pan, tilt, zoom, iris, focus.
constexpr int kDirections[kLastMoveCommand + 1][5] = {
    {0, 1, 0, 0, 0},    // 0 up
    {0, -1, 0, 0, 0},   // 1 down
    {-1, 0, 0, 0, 0},   // 2 left
    {1, 0, 0, 0, 0},    // 3 right
    {-1, 1, 0, 0, 0},   // 4 up-left
    {-1, -1, 0, 0, 0},  // 5 down-left
    {1, 1, 0, 0, 0},    // 6 up-right
    {1, -1, 0, 0, 0},   // 7 down-right
    {0, 0, -1, 0, 0},   // 8 zoom out
    {0, 0, 1, 0, 0},    // 9 zoom in
    {0, 0, 0, 0, -1},   // 10 focus far
    {0, 0, 0, 0, 1},    // 11 focus near
    {0, 0, 0, 1, 0},    // 12 iris open
    {0, 0, 0, -1, 0},   // 13 iris close
};

// Preset and tour numbers start at 1, which leaves 0 free to mean that no tour runs.
bool InByteRange(int value)
{
    return value >= 1 && value <= 255;
}

// fmod keeps the sign of its input, so a negative remainder moves up one turn: -90 becomes 270,
// while 380 becomes 20.
double WrapPan(double pan)
{
    const double wrapped = std::fmod(pan, 360.0);
    return wrapped < 0 ? wrapped + 360.0 : wrapped;
}

QString Number(double value)
{
    return QString::number(value, 'f', 1);
}

}  // namespace

CSimPtz::CSimPtz(QObject* parent) : QObject(parent), m_tourTimer(new QTimer(this))
{
    m_tourTimer->setSingleShot(true);
    connect(m_tourTimer, &QTimer::timeout, this, &CSimPtz::StepTour);
    m_since.start();
}

// Packs the driven axes into bits, pan lowest: up-left (4) gives 1 | 2 = 3, zoom in (9) gives 4.
// The table is indexed unchecked, so the command must be 0 to kLastMoveCommand.
int CSimPtz::AxesOf(int command)
{
    int axes = 0;
    for (int axis = 0; axis < AxisCount; ++axis)
        axes |= kDirections[command][axis] != 0 ? 1 << axis : 0;
    return axes;
}

// Restarting the clock here keeps a stretch of time from counting twice. With pan at 350 and a
// rate of 100, 0.3 s gives 380, which wraps to 20; the other axes stop at their limits instead.
void CSimPtz::Settle()
{
    const double seconds = static_cast<double>(m_since.nsecsElapsed()) / 1e9;
    m_since.restart();
    for (int axis = 0; axis < AxisCount; ++axis) {
        double& p = m_position[axis];
        p += m_rate[axis] * seconds;
        if (axis == Pan)
            p = WrapPan(p);
        else if (axis == Tilt)
            p = std::clamp(p, -90.0, 90.0);
        else
            p = std::clamp(p, 0.0, 100.0);
    }
}

// Starting a movement removes overlapping ones just as a stop does, and removes them whole: right
// (3) during up-left (4) ends the tilt too. A bad speed is refused before anything changes, even
// on a stop.
int32_t CSimPtz::Move(int command, int speed, bool stop)
{
    if (speed < 0 || speed > kMaxSpeed)
        return kBadValue;
    Settle();
    const int axes = AxesOf(command);
    // A stop ends every movement that drives one of the command's axes.
    for (auto it = m_moves.begin(); it != m_moves.end();) {
        if (it->second.axes & axes)
            it = m_moves.erase(it);
        else
            ++it;
    }
    if (!stop)
        m_moves[command] = SMove{speed, axes};
    // Rates are rebuilt from the movements left. No two of these share an axis, so the assignments
    // below cannot overwrite each other: up at speed 3 with zoom in at 5 gives tilt 30 and zoom
    // 50.
    std::fill(std::begin(m_rate), std::end(m_rate), 0.0);
    for (const auto& [moving, move] : m_moves) {
        // The slowest speed still moves: lens commands may come with speed 0.
        const double rate = std::max(move.speed, 1) * kUnitsPerSpeed;
        for (int axis = 0; axis < AxisCount; ++axis) {
            if (kDirections[moving][axis] != 0)
                m_rate[axis] = kDirections[moving][axis] * rate;
        }
    }
    return 0;
}

// Jumps at once and ends all movement. Iris and focus are not part of a preset, so they stay where
// Settle has just put them.
void CSimPtz::GoTo(const SPreset& preset)
{
    Settle();
    m_moves.clear();
    std::fill(std::begin(m_rate), std::end(m_rate), 0.0);
    m_position[Pan] = preset.pan;
    m_position[Tilt] = preset.tilt;
    m_position[Zoom] = preset.zoom;
}

void CSimPtz::StopTour()
{
    m_tourTimer->stop();
    auto it = m_tours.find(m_runningTour);
    if (it != m_tours.end())
        it->second.running = false;
    m_runningTour = 0;
}

void CSimPtz::StepTour()
{
    auto it = m_tours.find(m_runningTour);
    if (it == m_tours.end() || !it->second.running)
        return;
    STour& tour = it->second;
    if (tour.steps.isEmpty()) {
        tour.step = -1;
        m_tourTimer->start(1000);  // steps added later are taken up
        return;
    }
    // From -1 this gives step 0; with three steps, 2 is followed by 0.
    tour.step = (tour.step + 1) % static_cast<int>(tour.steps.size());
    const SStep& step = tour.steps[tour.step];
    // Command 26 does not check that the preset exists, so a step may name a missing one; the head
    // then stays put for that step's time.
    const auto preset = m_presets.find(step.preset);
    if (preset != m_presets.end())
        GoTo(preset->second);
    // At least one second, or a stay of 0 would fire the timer without pause.
    m_tourTimer->start(std::max(step.stay, 1) * 1000);
}

int32_t CSimPtz::Command(int command, int value1, int value2, int value3, bool stop)
{
    int32_t status = 0;
    if (command >= 0 && command <= kLastMoveCommand) {
        status = Move(command, value1, stop);
    } else if (command >= 17 && command <= 19) {
        if (!InByteRange(value1))
            return kBadValue;
        if (command == 17) {
            Settle();
            m_presets[value1] = SPreset{m_position[Pan], m_position[Tilt], m_position[Zoom]};
        } else if (command == 18) {
            m_presets.erase(value1);
            for (auto& entry : m_tours) {
                QList<SStep>& steps = entry.second.steps;
                steps.erase(std::remove_if(steps.begin(), steps.end(),
                                           [&](const SStep& s) { return s.preset == value1; }),
                            steps.end());
                // Keeps the index inside the shortened list: at step 4 of five, one removal gives
                // 3, and an emptied list gives -1.
                entry.second.step = std::min(entry.second.step, static_cast<int>(steps.size()) - 1);
            }
        } else {
            const auto preset = m_presets.find(value1);
            if (preset == m_presets.end())
                return kBadValue;
            GoTo(preset->second);
        }
    } else if (command == 26 || command == 27) {
        if (!InByteRange(value1) || !InByteRange(value2))
            return kBadValue;
        if (command == 26) {
            QList<SStep>& steps = m_tours[value1].steps;
            if (steps.size() >= kMaxTourSteps)
                return kFull;
            steps.append(SStep{value2, std::max(value3, 0)});
        } else if (auto tour = m_tours.find(value1); tour != m_tours.end()) {
            QList<SStep>& steps = tour->second.steps;
            const auto it = std::find_if(steps.begin(), steps.end(), [&](const SStep& s) { return s.preset == value2; });
            if (it != steps.end())
                steps.erase(it);
        }
    } else if (command >= 28 && command <= 30) {
        if (!InByteRange(value1))
            return kBadValue;
        if (command == 28) {
            // The previous tour must end first, as all tours share one timer. A number not seen
            // before gets an empty tour, which StepTour then checks every second.
            StopTour();
            STour& tour = m_tours[value1];
            tour.running = true;
            tour.step = -1;
            m_runningTour = value1;
            StepTour();
        } else {
            if (m_runningTour == value1)
                StopTour();
            if (command == 30)
                m_tours.erase(value1);
        }
    } else if (command == 31) {
        // Targets out of range are brought into it, not refused: -90, 120, 150 becomes 270, 90,
        // 100.
        GoTo(SPreset{WrapPan(value1), std::clamp(double(value2), -90.0, 90.0), std::clamp(double(value3), 0.0, 100.0)});
    } else {
        return kNotOffered;
    }
    // Refused commands leave the count, number and time of the last command as they were.
    if (status == 0) {
        ++m_commands;
        m_lastCommand = command;
        m_lastCommandAtNs = StampNs();
    }
    return status;
}

qint64 CSimPtz::StampNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QStringList CSimPtz::StateLines()
{
    Settle();
    QStringList lines;
    lines << QStringLiteral("POSITION pan=%1 tilt=%2 zoom=%3 iris=%4 focus=%5")
                 .arg(Number(m_position[Pan]), Number(m_position[Tilt]), Number(m_position[Zoom]),
                      Number(m_position[Iris]), Number(m_position[Focus]));
    QStringList moves;
    for (const auto& [command, move] : m_moves)
        moves << QStringLiteral("%1:%2").arg(command).arg(move.speed);
    lines << "MOVING " + (moves.isEmpty() ? QStringLiteral("none") : moves.join(' '));
    for (const auto& [number, preset] : m_presets)
        lines << QStringLiteral("PRESET %1 pan=%2 tilt=%3 zoom=%4")
                     .arg(number).arg(Number(preset.pan), Number(preset.tilt), Number(preset.zoom));
    for (const auto& [number, tour] : m_tours) {
        QStringList steps;
        for (const SStep& s : tour.steps)
            steps << QStringLiteral("%1/%2").arg(s.preset).arg(s.stay);
        lines << QStringLiteral("TOUR %1 running=%2 step=%3 presets=%4")
                     .arg(number).arg(tour.running ? 1 : 0).arg(tour.step).arg(steps.join(','));
    }
    lines << QStringLiteral("COMMANDS count=%1 last=%2 at=%3").arg(m_commands).arg(m_lastCommand).arg(m_lastCommandAtNs);
    return lines;
}
