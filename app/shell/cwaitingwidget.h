#pragma once

#include <QDialog>

class QLabel;
class QToolButton;

// A small frameless dialog with a message, a seconds countdown and Cancel; it hides
// and signals once the countdown runs out. The caller shows it (the wizard modally).
class CWaitingWidget : public QDialog
{
    Q_OBJECT
public:
    CWaitingWidget(int seconds, const QString& text, QWidget* parent = nullptr);
    ~CWaitingWidget() override;

    void setText(const QString& text);
    // Counts again from the initial seconds; the first tick comes a second later.
    bool start();
    // Stops counting; the dialog stays as it is.
    bool stop();

    int remaining() const { return m_remaining; }
    int timerId() const { return m_timerId; }  // 0 while not counting
    QLabel* contentLabel() const { return m_content; }
    QLabel* timerLabel() const { return m_timer; }
    QToolButton* cancelButton() const { return m_cancel; }

    static QString countdownText(int seconds);

signals:
    void sig_timeout();

public slots:
    // Ends the countdown without a time-out.
    void onCancel();

protected:
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void stopTimer();
    void fitToText();

    QLabel* m_content = nullptr;
    QLabel* m_timer = nullptr;
    QToolButton* m_cancel = nullptr;
    int m_seconds = 0;
    int m_remaining = 0;
    int m_timerId = 0;
};
