#pragma once

#include <QLabel>

#include <atomic>
#include <memory>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

// The program's one transient notice: a small frameless window that fades in, shows
// a short text and fades out over three seconds. A new message replaces the current
// one. It lives on the GUI thread; other threads reach it only through a queued signal.
class FancyMessageBox : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity)
public:
    // The toast. The first call on the GUI thread makes it (program start does so
    // before the library starts); on any other thread this gives null until then.
    static FancyMessageBox* instance();
    // Shows the text at once on the toast's thread; from any other thread it travels
    // queued, and the text is not touched on the calling thread.
    static void showMessage(const QString& text);
    // Emits signal_message on the toast, whatever the thread: on the GUI thread the
    // text shows at once, elsewhere it is queued.
    static void postMessage(const QString& text);

    explicit FancyMessageBox(QWidget* parent = nullptr);
    FancyMessageBox(const QString& text, QWidget* parent = nullptr);
    ~FancyMessageBox() override;

    double opacity() const;
    void setOpacity(double value);
    QPropertyAnimation* fadeAnimation() const { return m_animation; }

signals:
    void signal_message(const QString& text);

public slots:
    void slot_message(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    class Sink;
    void setUp();
    static QFont messageFont();

    QGraphicsOpacityEffect* m_effect = nullptr;
    QPropertyAnimation* m_animation = nullptr;
    QPoint m_place;
    int m_replacements = 0;
    std::unique_ptr<Sink> m_sink;

    static std::atomic<FancyMessageBox*> s_instance;
};
