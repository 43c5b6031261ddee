#pragma once

#include <QWidget>

#include "cdropwidget.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QToolButton;

// The basic settings form: log and alarm limits, language, folders, automatic
// capture, the remembered login, start at log-in, stream switching, layout resume
// and the wizard. Each show reloads it from the stores; "Apply" writes it all.
class CSysBaseConfig : public QWidget
{
    Q_OBJECT
public:
    explicit CSysBaseConfig(QWidget* parent = nullptr);

    QComboBox* comboBoxLogRetentionTime = nullptr;
    QComboBox* comboBoxAlarmInfoNum = nullptr;
    QComboBox* comboBoxLanguage = nullptr;
    QLineEdit* lineEditPicturePath = nullptr;
    QToolButton* toolButtonBrowse = nullptr;
    QLineEdit* lineEditDownloadPath = nullptr;
    QToolButton* toolButtonDownloadBrowse = nullptr;
    QCheckBox* checkBoxAutoCapture = nullptr;
    QLineEdit* lineEditAutoCapture = nullptr;
    QCheckBox* checkBoxRememberPassword = nullptr;
    QCheckBox* checkBoxAutoLogin = nullptr;
    QCheckBox* checkBoxAutoStartApp = nullptr;
    QCheckBox* checkBoxAutoSelectStream = nullptr;
    QCheckBox* checkBoxResumeLastPreviewStatus = nullptr;
    QCheckBox* checkBoxShowWizard = nullptr;
    QToolButton* toolButtonApply = nullptr;
    QToolButton* toolButtonDefault = nullptr;

signals:
    void sig_autoCapture(bool on, int seconds);

public slots:
    void onApply();
    void onSettingDefault();
    void onOpenFilePath();
    void onOpenDownloadFilePath();
    void onCheckRememberPswStateChanged(int state);
    void onCheckAutoLoginStateChanged(int state);
    void onCheckAutoStartAppStateChanged(int state);
    void onAutoCaptureStateChanged(int state);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void load();
    void fillLanguages();
};

// The basic settings page: the form on its one tab.
class CSystemConfigWidget : public CDropWidget
{
    Q_OBJECT
public:
    explicit CSystemConfigWidget(QWidget* parent = nullptr);

    CSysBaseConfig* form() const { return m_form; }

private:
    QTabWidget* m_tabs = nullptr;
    CSysBaseConfig* m_form = nullptr;
};
