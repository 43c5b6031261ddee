/*
 * Four sliders drive one picture adjustment. A slider's move updates its number label and reaches
 * its own slot, which sends all four values together through colorChanged. m_emit is the shared
 * switch: it is off while the code itself moves the sliders, so that loaded values don't go out
 * again as if the user had set them, and it stays off until the constructor has finished its
 * wiring. The two buttons send signals of their own beside that path.
 */
#include "ccolorcontrolwidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "panelplacement.h"

namespace {

// The range also guards values set from code: QSlider clamps them, so 0 becomes 1 and 200 becomes
// 128.
QSlider* MakeSlider(const char* name, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(1, 128);
    s->setValue(64);
    return s;
}

QLabel* MakeLabel(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

CColorControlWidget::CColorControlWidget(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("ColorControlWidget"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setAlignment(Qt::AlignTop);
    m_title = MakePanelTitle(this, tr("VideoColor"));
    layout->addWidget(m_title);
    m_body = new QWidget(this);
    layout->addWidget(m_body);

    auto* grid = new QGridLayout(m_body);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(10, 6, 6, 6);
    m_saturationSlider = MakeSlider("m_saturationSlider", m_body);
    m_contrastSlider = MakeSlider("m_contrastSlider", m_body);
    m_hueSlider = MakeSlider("m_hueSlider", m_body);
    m_chromaSlider = MakeSlider("m_chromaSlider", m_body);
    struct Row
    {
        const char* caption;
        QString text;
        QSlider* slider;
        const char* value;
    };
    // Brightness has to stay the first row, as the loop takes m_chromaValue from row 0. Its slider
    // is m_chromaSlider; brightness goes by that name throughout the class.
    const Row rows[] = {
        {"m_brightness", tr("Brightness"), m_chromaSlider, "m_chromaValue"},
        {"m_hue", tr("Hue"), m_hueSlider, "m_hueValue"},
        {"m_contrast", tr("Contrast"), m_contrastSlider, "m_contrastValue"},
        {"m_saturation", tr("Saturation"), m_saturationSlider, "m_saturationValue"},
    };
    int r = 0;
    for (const Row& row : rows) {
        QLabel* caption = MakeLabel(row.caption, row.text, m_body);
        caption->setMaximumWidth(64);
        // Matches the sliders' starting value, since valueChanged fires only on a change and
        // wouldn't fill in the first number.
        QLabel* value = MakeLabel(row.value, QStringLiteral("64"), m_body);
        value->setMinimumWidth(25);
        grid->addWidget(caption, r, 0);
        grid->addWidget(row.slider, r, 1, 1, 2);
        grid->addWidget(value, r, 3);
        // Not gated by m_emit, so the numbers follow loaded values too. setNum is overloaded for
        // int and double, hence qOverload.
        connect(row.slider, &QSlider::valueChanged, value, qOverload<int>(&QLabel::setNum));
        if (r == 0)
            m_chromaValue = value;
        ++r;
    }
    m_chromaValue->setFixedWidth(25);
    auto* buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout"));
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnDefalut = new QPushButton(tr("Reset"), m_body);
    m_btnDefalut->setMinimumSize(70, 21);
    m_btnDefalut->setFixedSize(70, 21);
    m_btnSetDefalut = new QPushButton(tr("SetDefault"), m_body);
    m_btnSetDefalut->setMinimumSize(85, 21);
    buttons->addWidget(m_btnDefalut);
    buttons->addWidget(m_btnSetDefalut);
    buttons->addSpacerItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Row 4 lies below the four slider rows and spans all four columns.
    grid->addLayout(buttons, 4, 0, 1, 4);

    connect(m_chromaSlider, &QSlider::valueChanged, this, &CColorControlWidget::onBrightnessChanged);
    connect(m_contrastSlider, &QSlider::valueChanged, this, &CColorControlWidget::onContrastChanged);
    connect(m_saturationSlider, &QSlider::valueChanged, this, &CColorControlWidget::onSaturationChanged);
    connect(m_hueSlider, &QSlider::valueChanged, this, &CColorControlWidget::onHueChanged);
    m_btnDefalut->setObjectName(QStringLiteral("ColorToolButton"));
    m_btnSetDefalut->setObjectName(QStringLiteral("ColorToolButton"));
    connect(m_btnDefalut, &QPushButton::clicked, this, &CColorControlWidget::onDefault);
    connect(m_btnSetDefalut, &QPushButton::clicked, this, &CColorControlWidget::onSetDefault);
    // As the PTZ panel: the dialog type keeps it above the main window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(200, 100);
    // Hidden explicitly, so showing the panel doesn't bring this button up with the other
    // children.
    m_btnSetDefalut->hide();
    m_emit = true;
}

// The new value comes from the argument and the other three from their sliders: brightness moved
// to 80 with the rest at 64 emits 80, 64, 64, 64. The three slots below work the same way, each
// for its own slider.
void CColorControlWidget::onBrightnessChanged(int v)
{
    if (m_emit)
        emit colorChanged(v, m_contrastSlider->value(), m_saturationSlider->value(), m_hueSlider->value());
}

void CColorControlWidget::onContrastChanged(int v)
{
    if (m_emit)
        emit colorChanged(m_chromaSlider->value(), v, m_saturationSlider->value(), m_hueSlider->value());
}

void CColorControlWidget::onSaturationChanged(int v)
{
    if (m_emit)
        emit colorChanged(m_chromaSlider->value(), m_contrastSlider->value(), v, m_hueSlider->value());
}

void CColorControlWidget::onHueChanged(int v)
{
    if (m_emit)
        emit colorChanged(m_chromaSlider->value(), m_contrastSlider->value(), m_saturationSlider->value(), v);
}

// With m_emit on, moving the sliders would send up to four half-reset sets of values. Muted, they
// give way to a single colorChanged with 64 four times, which goes out even when the sliders stood
// at 64 already and no valueChanged fired.
void CColorControlWidget::onDefault()
{
    m_emit = false;
    for (QSlider* s : {m_chromaSlider, m_contrastSlider, m_saturationSlider, m_hueSlider})
        s->setValue(64);
    emit colorChanged(64, 64, 64, 64);
    emit defaultColor();
    m_emit = true;
}

void CColorControlWidget::onSetDefault()
{
    // A receiver that moves the sliders while it handles colorDefault sets off no colorChanged.
    m_emit = false;
    emit colorDefault(m_chromaSlider->value(), m_contrastSlider->value(), m_saturationSlider->value(),
                      m_hueSlider->value());
    m_emit = true;
}

// Loads values in silence: the labels follow, but colorChanged doesn't fire. The sliders clamp
// what lies outside their range, so they may read back something other than what was passed.
void CColorControlWidget::setColorValues(int brightness, int contrast, int saturation, int hue)
{
    m_emit = false;
    m_chromaSlider->setValue(brightness);
    m_contrastSlider->setValue(contrast);
    m_saturationSlider->setValue(saturation);
    m_hueSlider->setValue(hue);
    m_emit = true;
}

void CColorControlWidget::setCamera(const QString& camera)
{
    m_title->setCamera(camera);
}

// Runs at each size change, as the place of a centred window depends on its size.
void CColorControlWidget::resizeEvent(QResizeEvent*)
{
    CentreOnPrimaryScreen(this);
}

void CColorControlWidget::keyPressEvent(QKeyEvent* e)
{
    // Esc closes the panel, as it does the PTZ panel (a dialog): a window of its own
    // would otherwise keep the key from the full-screen grid for good. The keyboard goes
    // back to the grid's window, where a manager may hand it to no window at all.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Hidden, not destroyed, so the slider values last until the panel is shown again.
        hide();
        if (QWidget* owner = parentWidget())
            owner->window()->activateWindow();
        return;
    }
    QFrame::keyPressEvent(e);
}
