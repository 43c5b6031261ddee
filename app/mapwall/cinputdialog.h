#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QPointer>

class CDecCofingPanel;
class CDialogTitle;
class QLabel;
class QPushButton;

// Asks the name of a new decoder-wall scheme. Drops the characters a file name cannot
// hold as they are typed; refuses an empty name and one a scheme of the panel bears.
class CInputDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CInputDialog(QWidget* parent = nullptr);

    // Runs the dialog; returns the line's text however it ended, *ok whether confirmed.
    static QString getText(CDecCofingPanel* owner, const QString& title, const QString& prompt,
                           QLineEdit::EchoMode mode, const QString& text, bool* ok);

    QLineEdit* line() const { return leText; }
    QLabel* prompt() const { return lbPrompt; }
    QPushButton* okButton() const { return btnOK; }
    QPushButton* cancelButton() const { return btnCancel; }
    void setOwner(CDecCofingPanel* owner) { m_owner = owner; }
    CDialogTitle* titleBar() const { return m_title; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDialogTitle* m_title;
    QLabel* lbPrompt;
    QLineEdit* leText;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPointer<CDecCofingPanel> m_owner;
};
