#include "fancymessagebox.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QThread>

#include "ctoastentry.h"
#include "windowstacking.h"

std::atomic<FancyMessageBox*> FancyMessageBox::s_instance{nullptr};

namespace {

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

// The toast takes over the application core's toast entry, through which the
// library's callbacks send their texts.
class FancyMessageBox::Sink : public IToastSink
{
public:
    explicit Sink(FancyMessageBox* box) : m_box(box) {}
    void showMessage(const QString& text) override { m_box->slot_message(text); }

private:
    FancyMessageBox* m_box;
};

FancyMessageBox* FancyMessageBox::instance()
{
    FancyMessageBox* box = s_instance.load();
    if (box || !OnGuiThread())
        return box;
    box = new FancyMessageBox(nullptr);
    box->m_sink = std::make_unique<Sink>(box);
    s_instance.store(box);
    CToastEntry::setSink(box->m_sink.get());
    // Texts that arrived before the toast existed: the newest is what an operator would see.
    const QStringList kept = CToastEntry::keptMessages();
    CToastEntry::clearKept();
    if (!kept.isEmpty())
        box->slot_message(kept.last());
    return box;
}

void FancyMessageBox::showMessage(const QString& text)
{
    FancyMessageBox* box = s_instance.load();
    if (box && QThread::currentThread() == box->thread()) {
        box->slot_message(text);
    } else if (box) {
        emit box->signal_message(text);
    } else if (OnGuiThread()) {
        instance()->slot_message(text);
    } else {
        // No toast yet: never make a widget here; the entry carries it to the GUI thread.
        CToastEntry::postMessage(text);
    }
}

void FancyMessageBox::postMessage(const QString& text)
{
    FancyMessageBox* box = OnGuiThread() ? instance() : s_instance.load();
    if (box)
        emit box->signal_message(text);
    else
        CToastEntry::postMessage(text);
}

FancyMessageBox::FancyMessageBox(QWidget* parent)
    : QLabel(parent)
{
    setUp();
}

FancyMessageBox::FancyMessageBox(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setUp();
}

FancyMessageBox::~FancyMessageBox()
{
    if (m_sink && CToastEntry::sink() == m_sink.get())
        CToastEntry::setSink(nullptr);
    FancyMessageBox* self = this;
    s_instance.compare_exchange_strong(self, nullptr);
}

void FancyMessageBox::setUp()
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(50);

    m_effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(m_effect);
    m_animation = new QPropertyAnimation(this, "opacity", this);
    m_animation->setDuration(3000);
    m_animation->setStartValue(0.0);
    m_animation->setKeyValueAt(0.4, 1.0);
    m_animation->setKeyValueAt(0.9, 1.0);
    m_animation->setEndValue(0.0);
    connect(m_animation, &QPropertyAnimation::finished, this, &QWidget::hide);
    connect(this, &FancyMessageBox::signal_message, this, &FancyMessageBox::slot_message);
}

double FancyMessageBox::opacity() const
{
    return m_effect->opacity();
}

void FancyMessageBox::setOpacity(double value)
{
    m_effect->setOpacity(value);
}

QFont FancyMessageBox::messageFont()
{
    QFont f = QApplication::font();
    f.setWeight(QFont::Bold);
    f.setPointSize(10);
    return f;
}

void FancyMessageBox::slot_message(const QString& text)
{
    setText(text);
    resize(QFontMetrics(messageFont()).horizontalAdvance(text) + 20, 50);
    // Over the window it speaks of, not where the window system puts a new tool window.
    QRect area;
    QWidget* owner = windowstacking::OwnerWindow(this);
    // Transient for that window, or a maximised window that the manager keeps raised covers it.
    windowstacking::KeepAbove(this, owner);
    if (owner)
        area = owner->frameGeometry();
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (m_animation->state() == QAbstractAnimation::Running)
        m_animation->stop();
    m_place = area.isValid() ? area.center() - QPoint(width() / 2, height() / 2) : QPoint();
    m_replacements = 0;
    if (area.isValid())
        move(m_place);
    show();
    setOpacity(0.0);
    m_animation->start();
}

void FancyMessageBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // White on a band dark enough for it all the way down: light grey on a mid-grey
    // band could not be read.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0.0, QColor(0x64, 0x64, 0x64));
    gradient.setColorAt(1.0, QColor(0x32, 0x32, 0x32));
    p.setPen(QColor(0x7F, 0x7F, 0x7F));
    p.setBrush(gradient);
    p.drawRect(0, 0, width() - 1, height() - 1);
    p.setPen(Qt::white);
    p.setFont(messageFont());
    p.drawText(rect(), Qt::AlignCenter, text());
}

void FancyMessageBox::showEvent(QShowEvent*)
{
}

// A busy window manager may map a toast where it puts new windows, or move one that
// was still shown elsewhere: it is put back over its window, a few times at most so as
// never to fight a manager that insists.
void FancyMessageBox::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!isVisible() || m_place.isNull() || pos() == m_place || m_replacements >= 3)
        return;
    ++m_replacements;
    QMetaObject::invokeMethod(this, [this] {
        if (isVisible() && !m_place.isNull() && pos() != m_place)
            move(m_place);
    }, Qt::QueuedConnection);
}
