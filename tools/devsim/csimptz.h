#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>

#include <map>

class QTimer;

// The pan-tilt-zoom head of one camera channel: pan, tilt, zoom, iris and focus
// moving at a speed until stopped, presets, and tours that step through presets.
// Positions follow from the time a movement has run, so nothing ticks while the
// head is still. Lives on the simulator's thread.
class CSimPtz : public QObject
{
    Q_OBJECT
public:
    // Position units per second at speed 1; pan in degrees (0 to 360, wrapping),
    // tilt in degrees (-90 to 90), zoom, iris and focus 0 to 100.
    static constexpr double kUnitsPerSpeed = 10.0;
    static constexpr int kMaxTourSteps = 128;

    explicit CSimPtz(QObject* parent = nullptr);

    // One command as the device library sends it (dusker.h lists them): 0 when
    // carried out, else the Dusker error the device answers.
    int32_t Command(int command, int value1, int value2, int value3, bool stop);
    // Lines for the control channel: POSITION, MOVING, PRESET, TOUR, COMMANDS.
    QStringList StateLines();
    // The clock the last command's time ("COMMANDS ... at=") is read from, in ns: the
    // machine's steady clock, so a caller on the same machine can time its command.
    static qint64 StampNs();

private:
    enum Axis { Pan, Tilt, Zoom, Iris, Focus, AxisCount };
    struct SPreset {
        double pan = 0, tilt = 0, zoom = 0;
    };
    struct SStep {
        int preset = 0;
        int stay = 0;  // seconds
    };
    struct STour {
        QList<SStep> steps;
        bool running = false;
        int step = -1;  // the step the head went to last
    };
    struct SMove {
        int speed = 0;
        int axes = 0;  // bit per axis
    };

    void Settle();
    int32_t Move(int command, int speed, bool stop);
    void GoTo(const SPreset& preset);
    void StopTour();
    void StepTour();
    static int AxesOf(int command);

    double m_position[AxisCount] = {0, 0, 0, 50, 50};
    double m_rate[AxisCount] = {};  // signed units per second
    std::map<int, SMove> m_moves;   // command moving, by command
    QElapsedTimer m_since;          // since the rates last changed
    std::map<int, SPreset> m_presets;
    std::map<int, STour> m_tours;
    int m_runningTour = 0;
    QTimer* m_tourTimer;
    int m_commands = 0;
    int m_lastCommand = -1;
    qint64 m_lastCommandAtNs = 0;  // steady clock
};
