#pragma once

#include <QDialog>

class CWaitingWidget;
class QCheckBox;
class QRadioButton;
class QToolButton;

// Offered once after login to a local account: add every device the LAN search found
// after a countdown, or add devices by hand; either way it ends on the device manager.
class CWizardDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CWizardDlg(QWidget* parent = nullptr);
    ~CWizardDlg() override;

    CWaitingWidget* waitingWidget() const { return m_waiting; }
    QRadioButton* autoAddButton() const { return m_autoAdd; }
    QRadioButton* manualAddButton() const { return m_manualAdd; }
    QCheckBox* dontShowBox() const { return m_dontShow; }
    QToolButton* okButton() const { return m_ok; }
    QToolButton* cancelButton() const { return m_cancel; }

signals:
    void sig_action(int functionId);

public slots:
    void onNext();
    // Adds the LAN search model's devices; rows of added devices leave the model.
    void onAddAllNearbyDevice();
    void onNextDontShowStateChanged(int state);

private:
    CWaitingWidget* m_waiting = nullptr;
    QRadioButton* m_autoAdd = nullptr;
    QRadioButton* m_manualAdd = nullptr;
    QCheckBox* m_dontShow = nullptr;
    QToolButton* m_ok = nullptr;
    QToolButton* m_cancel = nullptr;
};
