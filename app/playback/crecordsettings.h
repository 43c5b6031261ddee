#pragma once

#include <QMap>
#include <QStringList>

#include <functional>

#include "cdropwidget.h"
#include "kalvo_client.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QToolButton;

// The page of PC recording: the record folders and their reserve, the file length,
// what happens when space runs out, and one weekly plan per live window.
class CRecordSettings : public CDropWidget
{
    Q_OBJECT
public:
    explicit CRecordSettings(QWidget* parent = nullptr);
    ~CRecordSettings() override;

    // Where the list of mounted folders and their free bytes come from; tests answer.
    using MountSource = std::function<QStringList()>;
    using FreeSource = std::function<qint64(const QString& folder)>;
    static void setMountSource(MountSource source);
    static void setFreeSource(FreeSource source);

    // Whether a folder may hold recordings: not a system folder, and writable.
    static bool isUsableRoot(const QString& folder);

    QStringList rootTexts() const { return m_disks.keys(); }
    QCheckBox* rootBox(const QString& folder) const { return m_disks.value(folder); }
    QGridLayout* rootGrid() const { return m_diskGrid; }

    QSpinBox* m_sbLeaveSpace;
    QSpinBox* m_sbPackageTime;
    QRadioButton* m_rbStopRec;
    QRadioButton* m_rbRecover;
    QCheckBox* m_ckbEveryDay;
    QFrame* m_weekFrame;
    QCheckBox* m_ckbMonday;
    QCheckBox* m_ckbTuesday;
    QCheckBox* m_ckbWednesday;
    QCheckBox* m_ckbThursday;
    QCheckBox* m_ckbFriday;
    QCheckBox* m_ckbSaturday;
    QCheckBox* m_ckbSunday;
    QCheckBox* m_ckbEnable;
    QTimeEdit* m_teStart;
    QTimeEdit* m_teEnd;
    QComboBox* comboBoxWindow;
    QToolButton* m_btnApply;
    QToolButton* m_btnDefault;
    QToolButton* m_btnBrowse;

public slots:
    void onCurrentWindow(int index);
    void onCheckEveryDay(int state);
    void onApply();
    void onDefault();
    void onBrowseRoot();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildDiskList();
    void addRoot(const QString& folder);
    void loadRecordSettings();
    void fillWindowList();
    LocalRecordPlan& plan(int key);
    QList<QCheckBox*> weekBoxes() const;
    void setDays(LocalRecordPlan& p) const;

    QGridLayout* m_diskGrid;
    QMap<QString, QCheckBox*> m_disks;
    QMap<int, LocalRecordPlan> m_plans;
    int m_currentKey = 0;
    int m_minLeave = 5000;
    int m_maxLeave = 5000000;
};
