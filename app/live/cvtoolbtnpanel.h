#pragma once

#include <QWidget>

class QButtonGroup;
class QToolButton;

// The row under a live grid: split buttons for the pane counts it is given and, in its
// full form, maximise, save view and tour start/stop. It keeps no state but the
// tour icon it is told.
class CVToolBtnPanel : public QWidget
{
    Q_OBJECT
public:
    CVToolBtnPanel(const int* splitCounts, int count, QWidget* parent = nullptr, bool splitOnly = false);

    QToolButton* tourButton() const { return m_tour; }
    QButtonGroup* splitGroup() const { return m_splits; }
    QButtonGroup* actionGroup() const { return m_actions; }
    bool isTourShownRunning() const { return m_touring; }

signals:
    void changeWindowMode(int count);
    void triggerFunction(int action);
    void updateTourStatus(bool touring);

public slots:
    void onUpdateTourStatus(bool touring);

private:
    QToolButton* m_tour = nullptr;
    QButtonGroup* m_splits = nullptr;
    QButtonGroup* m_actions = nullptr;
    bool m_touring = false;
};
