#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QList>
#include <QPixmap>

#include <functional>

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;

// The modal question and warning box: a curtain over the window it belongs to that
// shows that window dimmed and, centred over it, a rounded panel with an icon, the text
// and up to three buttons. The result is the index of the button pressed; a box
// ended by Escape or by the window system gives -1, which no caller takes as an answer.
class CMessageBox : public QDialog
{
    Q_OBJECT
public:
    enum Icon { NoIcon = 0, Information = 1, Warning = 2, Critical = 3, Question = 4 };

    CMessageBox(int icon, const QString& title, const QString& text, QDialogButtonBox::StandardButtons buttons,
                QWidget* parent = nullptr, bool fitToPanel = false);
    ~CMessageBox() override;

    // Runs a box modally. An empty button0 gives one "OK" button; button1 and button2
    // are added when not empty. The default and escape numbers are not used.
    static int showBox(QWidget* parent, int icon, const QString& title, const QString& text,
                       const QString& button0, const QString& button1 = QString(), const QString& button2 = QString(),
                       int defaultButton = 0, int escapeButton = -1, bool fitToPanel = false);
    static int warning(QWidget* parent, const QString& title, const QString& text, const QString& button0,
                       const QString& button1 = QString(), const QString& button2 = QString(), int defaultButton = 0,
                       int escapeButton = -1, bool fitToPanel = false);
    static int question(QWidget* parent, const QString& title, const QString& text, const QString& button0,
                        const QString& button1 = QString(), const QString& button2 = QString(), int defaultButton = 0,
                        int escapeButton = -1, bool fitToPanel = false);

    // For tests of the pages that ask: while set, showBox shows nothing and returns
    // what the hook answers for the box's title, text and button texts.
    using AnswerHook = std::function<int(const QString& title, const QString& text, const QStringList& buttons)>;
    static void setAnswerHook(AnswerHook hook);

    QPushButton* addButton(const QString& text, QDialogButtonBox::ButtonRole role);
    void setText(const QString& text);
    void setIcon(int icon);

    QFrame* panel() const { return m_panel; }
    QList<QAbstractButton*> customButtons() const { return m_customButtons; }
    QAbstractButton* clickedButton() const { return m_clickedButton; }

    void setVisible(bool visible) override;

public slots:
    // Escape and a close request end the box without an answer.
    void reject() override;

private slots:
    void _q_buttonClicked(QAbstractButton* button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void init();
    void centrePanel();
    void fitToParent();
    void sizePanel();
    void takeUnderlay();

    QFrame* m_panel = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QDialogButtonBox* m_buttonBox = nullptr;
    QList<QAbstractButton*> m_customButtons;
    QAbstractButton* m_clickedButton = nullptr;
    bool m_fitToPanel = false;
    QPixmap m_underlay;
    QPoint m_underlayOffset;
};
