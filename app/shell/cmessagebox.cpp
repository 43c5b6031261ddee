#include "cmessagebox.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>

#include "windowstacking.h"

namespace {

CMessageBox::AnswerHook g_answerHook;

QRegion PanelMask(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    QBitmap mask(size);
    mask.fill(Qt::color0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(6, 0);
    path.arcTo(0, 0, 12, 12, 90, 90);
    path.lineTo(0, h - 6);
    path.arcTo(0, h - 12, 12, 12, 180, 90);
    path.lineTo(w - 6, h);
    path.arcTo(w - 12, h - 12, 12, 12, 270, 90);
    path.lineTo(w, 6);
    path.arcTo(w - 12, 0, 12, 12, 0, 90);
    path.closeSubpath();
    p.setPen(Qt::color1);
    p.setBrush(Qt::color1);
    p.drawPath(path);
    p.end();
    return QRegion(mask);
}

// The parent may be a panel inside a window: the curtain is a window of its own and
// takes the parent's place on the screen, not its place within its window.
QRect ScreenRect(const QWidget* w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

QPoint CentredIn(const QRect& area, const QSize& size)
{
    return QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

}  // namespace

CMessageBox::CMessageBox(int icon, const QString& title, const QString& text, QDialogButtonBox::StandardButtons buttons,
                         QWidget* parent, bool fitToPanel)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_fitToPanel(fitToPanel)
{
    init();
    if (!title.isEmpty() || !text.isEmpty()) {
        setWindowTitle(title);
        setText(text);
    }
    setModal(true);
    setIcon(icon);
    // Qt makes a box with a parent transient for the parent's window; one without speaks
    // for the window the operator works in, and must not sink under it.
    if (!parent)
        windowstacking::KeepAbove(this, windowstacking::OwnerWindow(this));
    m_buttonBox->setStandardButtons(buttons);
    fitToParent();
}

CMessageBox::~CMessageBox() = default;

void CMessageBox::init()
{
    // Inside the curtain, not a window of its own: a window manager restacks, places and
    // focuses windows by its own rules, and one click on a modal curtain raised it over a
    // panel that was a window, leaving a program that looked frozen.
    m_panel = new QFrame(this);
    m_panel->setAutoFillBackground(true);
    m_panel->installEventFilter(this);
    m_panel->setMinimumWidth(250);

    m_textLabel = new QLabel(m_panel);
    m_textLabel->setObjectName(QStringLiteral("qt_msgbox_label"));
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_textLabel->setOpenExternalLinks(true);
    m_textLabel->setContentsMargins(2, 0, 30, 0);
    m_textLabel->setIndent(9);

    m_iconLabel = new QLabel(m_panel);
    m_iconLabel->setObjectName(QStringLiteral("msgboxex_icon_label"));
    m_iconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    m_buttonBox = new QDialogButtonBox(m_panel);
    m_buttonBox->setObjectName(QStringLiteral("msgbox_buttonbox"));
    m_buttonBox->setCenterButtons(true);
    connect(m_buttonBox, &QDialogButtonBox::clicked, this, &CMessageBox::_q_buttonClicked);

    auto* grid = new QGridLayout(m_panel);
    grid->addWidget(m_iconLabel, 0, 0, Qt::AlignTop);
    grid->addWidget(m_textLabel, 0, 1);
    grid->setRowStretch(1, 100);
    auto* line = new QFrame(m_panel);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 2, 0, 1, 2);
    grid->addWidget(m_buttonBox, 3, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetNoConstraint);
}

void CMessageBox::fitToParent()
{
    QWidget* parent = parentWidget();
    sizePanel();
    if (m_fitToPanel || !parent) {
        const QRect area = parent ? ScreenRect(parent)
                                  : (screen() ? screen()->availableGeometry() : QRect(QPoint(0, 0), m_panel->size()));
        setGeometry(QRect(CentredIn(area, m_panel->size()), m_panel->size()));
        clearMask();
        return;
    }
    // A panel larger than the parent would be cut at the curtain's edge: the curtain
    // takes the panel's place as well, and no more.
    const QRect area = ScreenRect(parent);
    const QRect panel(CentredIn(area, m_panel->size()), m_panel->size());
    if (area.contains(panel)) {
        setGeometry(area);
        clearMask();
        return;
    }
    const QRect whole = area.united(panel);
    setGeometry(whole);
    setMask(QRegion(area.translated(-whole.topLeft())) + QRegion(panel.translated(-whole.topLeft())));
}

int CMessageBox::showBox(QWidget* parent, int icon, const QString& title, const QString& text, const QString& button0,
                         const QString& button1, const QString& button2, int, int, bool fitToPanel)
{
    const QString first = button0.isEmpty() ? QCoreApplication::translate("QDialogButtonBox", "OK") : button0;
    if (g_answerHook) {
        QStringList texts{first};
        for (const QString& t : {button1, button2}) {
            if (!t.isEmpty())
                texts << t;
        }
        return g_answerHook(title, text, texts);
    }
    CMessageBox box(icon, title, text, QDialogButtonBox::NoButton, parent, fitToPanel);
    box.addButton(first, QDialogButtonBox::ActionRole);
    for (const QString& t : {button1, button2}) {
        if (!t.isEmpty())
            box.addButton(t, QDialogButtonBox::ActionRole);
    }
    return box.exec();
}

int CMessageBox::warning(QWidget* parent, const QString& title, const QString& text, const QString& button0,
                         const QString& button1, const QString& button2, int defaultButton, int escapeButton,
                         bool fitToPanel)
{
    return showBox(parent, Warning, title, text, button0, button1, button2, defaultButton, escapeButton, fitToPanel);
}

int CMessageBox::question(QWidget* parent, const QString& title, const QString& text, const QString& button0,
                          const QString& button1, const QString& button2, int defaultButton, int escapeButton,
                          bool fitToPanel)
{
    return showBox(parent, Question, title, text, button0, button1, button2, defaultButton, escapeButton, fitToPanel);
}

void CMessageBox::setAnswerHook(AnswerHook hook)
{
    g_answerHook = std::move(hook);
}

QPushButton* CMessageBox::addButton(const QString& text, QDialogButtonBox::ButtonRole role)
{
    auto* button = new QPushButton(text);
    m_customButtons.removeAll(button);
    m_buttonBox->removeButton(button);
    m_buttonBox->addButton(button, role);
    m_customButtons.append(button);
    return button;
}

void CMessageBox::setText(const QString& text)
{
    m_textLabel->setText(text);
    const Qt::TextFormat format = m_textLabel->textFormat();
    m_textLabel->setWordWrap(format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text)));
}

void CMessageBox::setIcon(int icon)
{
    QStyle::StandardPixmap which;
    switch (icon) {
    case Information: which = QStyle::SP_MessageBoxInformation; break;
    case Warning: which = QStyle::SP_MessageBoxWarning; break;
    case Critical: which = QStyle::SP_MessageBoxCritical; break;
    case Question: which = QStyle::SP_MessageBoxQuestion; break;
    default:
        m_iconLabel->setPixmap(QPixmap());
        return;
    }
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_iconLabel->setPixmap(style()->standardIcon(which, nullptr, this).pixmap(size, size));
}

void CMessageBox::reject()
{
    m_panel->hide();
    done(-1);
}

void CMessageBox::_q_buttonClicked(QAbstractButton* button)
{
    m_panel->hide();
    m_clickedButton = button;
    int code = -1;
    const QDialogButtonBox::StandardButton standard = m_buttonBox->standardButton(button);
    if (standard != QDialogButtonBox::NoButton)
        code = int(standard);
    else
        code = int(m_customButtons.indexOf(button));
    done(code);
}

// The curtain draws the window under it darkened: window opacity needs a compositor,
// and without one the curtain would be a solid black rectangle.
void CMessageBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_underlay.isNull())
        p.drawPixmap(m_underlayOffset, m_underlay);
    p.fillRect(rect(), QColor(0, 0, 0, 128));
}

void CMessageBox::takeUnderlay()
{
    m_underlay = QPixmap();
    const QWidget* parent = parentWidget();
    if (!parent)
        return;
    QWidget* window = parent->window();
    m_underlay = window->grab();
    m_underlayOffset = window->mapToGlobal(QPoint(0, 0)) - mapToGlobal(QPoint(0, 0));
}

// Sized and placed before the showing starts, with the buttons added after construction,
// so that a window manager takes the place asked. Moved from its show event, where the
// curtain already counts as visible, a loaded openbox put it at the screen's corner.
void CMessageBox::setVisible(bool visible)
{
    if (visible && !isVisible())
        fitToParent();
    QDialog::setVisible(visible);
}

void CMessageBox::showEvent(QShowEvent*)
{
    // Enter never answered a box: its buttons take no default.
    for (QAbstractButton* b : m_buttonBox->buttons()) {
        if (auto* push = qobject_cast<QPushButton*>(b))
            push->setAutoDefault(false);
    }
    centrePanel();
    takeUnderlay();
}

void CMessageBox::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    centrePanel();
}

// adjustSize caps a window at two thirds of the screen, which cut long one-line questions:
// the panel takes its whole size, and the text wraps only where the screen is narrower.
void CMessageBox::sizePanel()
{
    QLayout* layout = m_panel->layout();
    // Buttons added to a panel not shown yet leave the hint of an earlier sizing behind.
    m_buttonBox->updateGeometry();
    layout->invalidate();
    layout->activate();
    QSize size = m_panel->sizeHint().expandedTo(m_panel->minimumSize());
    const QScreen* where = m_panel->screen() ? m_panel->screen() : QGuiApplication::primaryScreen();
    const int room = where ? qMax(where->availableGeometry().width() - 40, m_panel->minimumWidth()) : size.width();
    if (size.width() > room) {
        m_textLabel->setWordWrap(true);
        layout->invalidate();
        layout->activate();
        size.setWidth(room);
        size.setHeight(qMax(layout->totalHeightForWidth(room), layout->totalMinimumSize().height()));
    }
    m_panel->resize(size);
}

void CMessageBox::centrePanel()
{
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

bool CMessageBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_panel) {
        switch (event->type()) {
        case QEvent::Paint: {
            QPainter p(m_panel);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0xF4, 0xF4, 0xF4));
            p.drawRoundedRect(QRect(0, 0, m_panel->width() - 2, m_panel->height() - 2), 5, 5, Qt::AbsoluteSize);
            break;
        }
        case QEvent::Resize:
            m_panel->setMask(PanelMask(m_panel->size()));
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
