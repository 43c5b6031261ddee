#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>

class ISystemStateReader;
class QLabel;

// Shows once a second how much processor time the program uses, how busy the whole
// machine is and how much memory the program holds.
class CSystemState : public QWidget
{
    Q_OBJECT
public:
    explicit CSystemState(QWidget* parent = nullptr);
    CSystemState(std::unique_ptr<ISystemStateReader> reader, const QString& appName, QWidget* parent = nullptr);
    ~CSystemState() override;

    // One refresh of the three figures (the timer's work).
    void refresh();

    QString programCpuText() const;
    QString systemCpuText() const;
    QString memoryText() const;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void build(const QString& appName);
    QString programCpu();
    QString systemCpu();
    QString memory();

    std::unique_ptr<ISystemStateReader> m_reader;
    QLabel* m_programCpu = nullptr;
    QLabel* m_systemCpu = nullptr;
    QLabel* m_memory = nullptr;
    int m_timerId = 0;
    uint32_t m_lastTick = 0;
    uint64_t m_lastProgramTime = 0;  // ms
    int m_processors = 0;
    uint64_t m_lastIdle = 0;
    uint64_t m_lastKernel = 0;
    uint64_t m_lastUser = 0;
};
