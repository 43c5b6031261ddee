#pragma once

#include <QWidget>

#include "cdropwidget.h"

class IAlarmSoundPlayer;
class QCheckBox;
class QLineEdit;
class QToolButton;
class QTabWidget;

// The client-wide alarm settings: which device alarms are accepted and sounded.
// The form is filled from the settings on every show, so edits not applied go.
class CAlarmGlobalConfigWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CAlarmGlobalConfigWidget(QWidget* parent = nullptr);

    // The player of the "Play" buttons; the page's own unless one is given (not owned).
    void setSoundPlayer(IAlarmSoundPlayer* player) { m_player = player; }

    struct Row {
        QCheckBox* kind;
        QCheckBox* sound;
        QLineEdit* file;
        QToolButton* play;
    };
    // Motion, camera masking, video loss, alarm input.
    const Row& row(int i) const { return m_rows[i]; }
    QToolButton* applyButton() const { return m_apply; }

public slots:
    void onApply();
    void onPlaySoundMD();
    void onPlaySoundBD();
    void onPlaySoundVL();
    void onPlaySoundIOAlarm();
    void onAlarmRecordStateChanged(int state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void play(int row);

    Row m_rows[4];
    QCheckBox* m_alarmRecord;
    QLineEdit* m_preRecord;
    QToolButton* m_apply;
    IAlarmSoundPlayer* m_player;
};

class CAlarmConfigWidget : public CDropWidget
{
    Q_OBJECT
public:
    explicit CAlarmConfigWidget(QWidget* parent = nullptr);
    CAlarmGlobalConfigWidget* globalConfig() const { return m_global; }

private:
    QTabWidget* m_tabs;
    CAlarmGlobalConfigWidget* m_global;
};
