/*
 * Draws the direction pad and builds the PTZ panel around it, turning each control into a numeric
 * code plus a value. Codes 0 to 7 are directions, 8 to 13 lens movements, 14 to 16 preset actions,
 * 17 and 18 cruise start and stop, and 24 the speed. Pad and lens buttons send their pressed state
 * as the value, the other slots a preset, cruise or speed number. These are the panel's own codes:
 * CRealPlayWidget::onPTZControl maps them to the commands it sends, so a code changed here must
 * change there too.
 */
#include "cptzctrlpanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "ccommandbutton.h"
#include "cdialogtitle.h"
#include "cglobaldata.h"
#include "cpointtourdialog.h"
#include "panelplacement.h"

namespace {

// Ring point k (0 to 15, clockwise from straight up, 22.5 degrees apart) of radius r
// around (46, 46); the four quadrants mirror one rounded set of offsets.
QPoint RingPoint(int r, int k)
{
    static const double kDegrees[4] = {0, 22.5, 45, 67.5};
    // Quadrant and step inside it: k = 6 gives q = 1, i = 2, which is 45 degrees past the point
    // straight to the right.
    const int q = k / 4, i = k % 4;
    const double a = kDegrees[i] * M_PI / 180.0;
    // Rounding happens once, before mirroring, so opposite points match to the pixel. For r = 46
    // and k = 2 both offsets round from 32.5 to 33, giving (79, 13); k = 6 reuses them and gives
    // (79, 79).
    const int s = int(std::lround(r * std::sin(a))), c = int(std::lround(r * std::cos(a)));
    int dx = 0, dy = 0;
    switch (q) {
    case 0: dx = s; dy = c; break;
    case 1: dx = c; dy = -s; break;
    case 2: dx = -s; dy = -c; break;
    default: dx = -c; dy = s; break;
    }
    // Widget y grows downwards, so the upward offset dy is subtracted.
    return QPoint(46 + dx, 46 - dy);
}

// The direction of each segment drawn over the pad: the masked segments alone are a
// plain ring that does not say which way the camera turns.
class PadArrows : public QWidget
{
public:
    PadArrows(QWidget* pad, int inner, int outer) : QWidget(pad), m_inner(inner), m_outer(outer)
    {
        // The overlay covers the whole pad and would otherwise swallow the presses meant for the
        // buttons below it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(pad->rect());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        // The arrow takes the middle half of the ring: radii 20 and 46 give mid 33 and half 6.5,
        // so the base lies at radius 26 and the tip at 39 after truncation.
        const double mid = (m_inner + m_outer) / 2.0, half = (m_outer - m_inner) / 4.0;
        // Even ring points are the middles of the eight segments; odd ones are their borders.
        for (int k = 0; k < 16; k += 2) {
            const QPointF tip = RingPoint(int(mid + half), k), base = RingPoint(int(mid - half), k);
            // The second vector is the first turned by 90 degrees and scaled to 0.6. For the
            // upward arrow the tip is (46, 7) and the base (46, 20), so the base corners lie 7.8
            // to either side of x = 46.
            const QPointF along = tip - base, across(-along.y() * 0.6, along.x() * 0.6);
            p.drawPolygon(QPolygonF{tip, base + across, base - across});
        }
    }

private:
    int m_inner, m_outer;
};

}  // namespace

CPTZButtons::CPTZButtons(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PtzButtons"));
    // The size must be set before PadArrows is created below, since that copies the pad's
    // rectangle once.
    setFixedSize(m_size);
    // Direction (in ring steps of 22.5 degrees) and code, clockwise from up.
    struct Segment
    {
        int slot, step, code;
    };
    // The slot is the index that button() takes, which follows a different order from the
    // clockwise walk: straight right is step 4 but slot 3, with code 3.
    static const Segment segments[8] = {{0, 0, 0}, {1, 2, 6}, {3, 4, 3}, {6, 6, 7},
                                        {4, 8, 1}, {5, 10, 5}, {7, 12, 2}, {2, 14, 4}};
    auto make = [this](const QPolygon& shape, int code) {
        auto* b = new CCommandButton(this);
        b->setObjectName(QStringLiteral("PtzButtons"));
        // Each button spans the whole pad, so its mask polygon can use pad coordinates as they
        // are.
        b->setGeometry(0, 0, m_size.width(), m_size.height());
        b->setMask(QRegion(shape));
        b->setFocusPolicy(Qt::NoFocus);
        b->setCode(code);
        connect(b, qOverload<int, int>(&CCommandButton::clicked), this, &CPTZButtons::clicked);
        return b;
    };
    for (const Segment& s : segments) {
        QPolygon shape;
        // The outline runs clockwise along the outer radius and back along the inner one; the same
        // direction twice would make it cross itself. Adding 16 keeps the remainder from going
        // negative: step 0 with d = -1 gives point 15. Neighbouring segments share a border point,
        // as steps 0 and 2 do with point 1.
        for (int d : {-1, 0, 1})
            shape << RingPoint(m_outer, (s.step + d + 16) % 16);
        for (int d : {1, 0, -1})
            shape << RingPoint(m_inner, (s.step + d + 16) % 16);
        m_buttons[s.slot] = make(shape, s.code);
    }
    QPolygon centre;
    for (int k = 0; k < 16; ++k)
        centre << RingPoint(m_inner, k);
    // The centre carries code 0, the same as Up, so being disabled is what keeps it from sending
    // an upward move.
    m_buttons[8] = make(centre, 0);
    m_buttons[8]->setEnabled(false);
    // Created last, so it stacks above the buttons; the pad owns it as its parent.
    new PadArrows(this, m_inner, m_outer);
}

CPTZButtons::~CPTZButtons() = default;

CPtzCtrlPanel::CPtzCtrlPanel(QWidget* parent) : QDialog(parent)
{
    const QString skin = getSkinPath();
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    // The layout holds the dialog between the minimum and maximum size of its contents, whatever
    // size is asked for.
    main->setSizeConstraint(QLayout::SetMinAndMaxSize);
    main->setAlignment(Qt::AlignTop);
    m_title = MakePanelTitle(this, tr("PTZ"));
    main->addWidget(m_title);
    auto* empty = new QLabel(this);
    empty->hide();
    main->addWidget(empty);

    auto* padRow = new QHBoxLayout;
    padRow->setContentsMargins(0, 3, 0, 3);
    padRow->setSpacing(2);
    m_pad = new CPTZButtons(this);
    padRow->addWidget(m_pad);
    auto* lens = new QGridLayout;
    lens->setContentsMargins(0, 0, 0, 0);
    lens->setHorizontalSpacing(2);
    lens->setVerticalSpacing(5);
    struct Lens
    {
        int code;
        const char* tip;
        const char* icon;
    };
    static const Lens rows[3][2] = {
        {{8, "ZoomReduce", "/icons/image_narrow.png"}, {9, "ZoomAdd", "/icons/image_enlarg.png"}},
        {{13, "IrisReduce", "/icons/iris_narrow.png"}, {12, "IrisAdd", "/icons/iris_enlarg.png"}},
        {{10, "FocusReduce", "/icons/focus_narrow.png"}, {11, "FocusAdd", "/icons/focus_enlarg.png"}},
    };
    const QString captions[3] = {tr("Zoom"), tr("Iris"), tr("Focus")};
    // Slots in the order ZoomAdd, ZoomReduce, IrisReduce, IrisAdd, FocusReduce, FocusAdd.
    static const int slotOf[3][2] = {{1, 0}, {2, 3}, {4, 5}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 2; ++c) {
            // The table follows the screen, reduce on the left and add on the right, while
            // lensButton() has its own order: ZoomAdd sits at rows[0][1] and is stored in slot 0.
            const Lens& l = rows[r][c];
            auto* b = new CCommandButton(this);
            b->setCode(l.code);
            b->setToolTip(tr(l.tip));
            b->setIcon(QIcon(skin + QLatin1String(l.icon)));
            b->setIconSize(QSize(16, 16));
            if (l.code == 8) {
                b->setFixedSize(24, 24);
            } else if (l.code == 10) {
                b->setMaximumSize(26, 24);
            } else {
                b->setFixedSize(26, 24);
            }
            b->setFocusPolicy(Qt::NoFocus);
            b->setStyleSheet(c == 0 ? QStringLiteral("CCommandButton{border-radius:0px;border-top-left-radius:3px;"
                                                     "border-bottom-left-radius:3px;}")
                                    : QStringLiteral("CCommandButton{border-radius:0px;border-top-right-radius:3px;"
                                                     "border-bottom-right-radius:3px;}"));
            connect(b, qOverload<int, int>(&CCommandButton::clicked), this, &CPtzCtrlPanel::ptzContral);
            // Column 1 is left free for the caption between the two buttons.
            lens->addWidget(b, r, c == 0 ? 0 : 2);
            m_lens[slotOf[r][c]] = b;
        }
        auto* caption = new QLabel(captions[r], this);
        caption->setFixedSize(40, 24);
        caption->setAlignment(Qt::AlignCenter);
        lens->addWidget(caption, r, 1);
    }
    padRow->addLayout(lens);
    main->addLayout(padRow);
    connect(m_pad, &CPTZButtons::clicked, this, &CPtzCtrlPanel::ptzContral);

    auto* speedRow = new QHBoxLayout;
    speedRow->setContentsMargins(6, 0, 6, 4);
    speedRow->setSpacing(3);
    speedRow->addWidget(new QLabel(tr("Step"), this));
    m_speed = new QSlider(Qt::Horizontal, this);
    m_speed->setRange(1, 8);
    m_speed->setPageStep(1);
    // Set before the signals are connected, so building the panel sends no speed; the label
    // therefore gets its 5 by hand.
    m_speed->setValue(5);
    m_speedValue = new QLabel(QStringLiteral("5"), this);
    m_extension = new QToolButton(this);
    m_extension->setCheckable(true);
    m_extension->hide();
    speedRow->addWidget(m_speed);
    speedRow->addWidget(m_speedValue);
    speedRow->addWidget(m_extension);
    main->addLayout(speedRow);
    connect(m_speed, &QSlider::valueChanged, m_speedValue, qOverload<int>(&QLabel::setNum));
    connect(m_speed, &QSlider::valueChanged, this, &CPtzCtrlPanel::onSpeedValueChange);

    auto* gap = new QFrame(this);
    gap->setFixedHeight(20);
    main->addWidget(gap);

    auto* lists = new QVBoxLayout;
    // The box parameter is a reference to the member pointer, so the call fills m_preset or
    // m_cruise. The value of first offsets the three buttons in m_actions: 0 to 2 for presets, 3
    // to 5 for the cruise.
    auto row = [&](const QString& caption, QComboBox*& box, int first, const char* const icons[3]) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(6, 0, 6, 4);
        line->addWidget(new QLabel(caption, this));
        box = new QComboBox(this);
        box->setFixedHeight(20);
        line->addWidget(box, 1);
        for (int i = 0; i < 3; ++i) {
            auto* b = new QToolButton(this);
            b->setIcon(QIcon(skin + QLatin1String(icons[i])));
            m_actions[first + i] = b;
            line->addWidget(b);
        }
        lists->addLayout(line);
    };
    static const char* const presetIcons[3] = {"/buttons/preset_jump.png", "/buttons/plus.png", "/buttons/reduce.png"};
    static const char* const cruiseIcons[3] = {"/buttons/ptz_start.png", "/buttons/ptz_stop.png", "/buttons/config.png"};
    row(tr("Preset:"), m_preset, 0, presetIcons);
    row(tr("Cruise:"), m_cruise, 3, cruiseIcons);
    // The slots turn the item text back into the number, so entries must stay plain digits.
    for (int i = 1; i <= 64; ++i)
        m_preset->addItem(QString::number(i));
    m_cruise->addItem(QStringLiteral("1"));
    main->addLayout(lists);
    m_actions[0]->setToolTip(tr("Goto"));
    m_actions[1]->setToolTip(tr("Set"));
    m_actions[2]->setToolTip(tr("Delete"));
    m_actions[3]->setToolTip(tr("Start"));
    m_actions[4]->setToolTip(tr("Stop"));
    m_actions[5]->setToolTip(tr("Edit"));
    connect(m_actions[0], &QToolButton::clicked, this, &CPtzCtrlPanel::onGotoBtnClicked);
    connect(m_actions[1], &QToolButton::clicked, this, &CPtzCtrlPanel::onAddBtnClicked);
    connect(m_actions[2], &QToolButton::clicked, this, &CPtzCtrlPanel::onDelBtnClicked);
    connect(m_actions[3], &QToolButton::clicked, this, &CPtzCtrlPanel::onStartBtnClicked);
    connect(m_actions[4], &QToolButton::clicked, this, &CPtzCtrlPanel::onStopBtnClicked);
    connect(m_actions[5], &QToolButton::clicked, this, &CPtzCtrlPanel::onEditBtnClicked);

    // One dialog serves every edit, so its choices survive between openings; its signal is passed
    // straight on as the panel's own.
    m_cruiseDialog = new CPointTourDialog(this);
    connect(m_cruiseDialog, &CPointTourDialog::cruiseControl, this, &CPtzCtrlPanel::cruiseControl);

    setObjectName(QStringLiteral("PtzCtrlPanel"));
    // A top-level window of the dialog type: for a plain window the window manager is not
    // told whose it is, and stacks the main window over it at the operator's next click.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    resize(200, 100);
}

void CPtzCtrlPanel::setCamera(const QString& camera)
{
    m_title->setCamera(camera);
}

// The page only stores this value, and the commands that follow carry it; moving the slider does
// not itself send a command.
void CPtzCtrlPanel::onSpeedValueChange(int v)
{
    emit ptzContral(24, v);
}

void CPtzCtrlPanel::onGotoBtnClicked()
{
    emit ptzContral(14, m_preset->currentText().toInt());
}

void CPtzCtrlPanel::onAddBtnClicked()
{
    emit ptzContral(15, m_preset->currentText().toInt());
}

void CPtzCtrlPanel::onDelBtnClicked()
{
    emit ptzContral(16, m_preset->currentText().toInt());
}

void CPtzCtrlPanel::onStartBtnClicked()
{
    emit ptzContral(17, m_cruise->currentText().toInt());
}

void CPtzCtrlPanel::onStopBtnClicked()
{
    emit ptzContral(18, m_cruise->currentText().toInt());
}

void CPtzCtrlPanel::onEditBtnClicked()
{
    // Modal: requests from the dialog are relayed while this call is still running.
    m_cruiseDialog->exec();
}

// The layout can change the size after the constructor's resize(), so the position is worked out
// again on each change.
void CPtzCtrlPanel::resizeEvent(QResizeEvent*)
{
    CentreOnPrimaryScreen(this);
}
