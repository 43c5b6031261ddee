/*
 * Builds a row of tool buttons and turns clicks into two signals that carry a number. A button's
 * id in its QButtonGroup is the value sent: the pane count for a split button, 0 to 2 for the
 * other actions. The groups' idClicked is tied straight to changeWindowMode and triggerFunction,
 * with no slot between. After construction onUpdateTourStatus swaps the tour picture when told to.
 */
#include "cvtoolbtnpanel.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QToolButton>

#include "cglobaldata.h"
#include "namedgroupbox.h"

namespace {

// An expanding spacer takes up the width left over in its row; the other kind holds a fixed gap of
// 30 by 10 pixels.
QFrame* Spacer(QWidget* parent, bool expanding)
{
    auto* f = new QFrame(parent);
    if (expanding)
        f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    else
        f->setFixedSize(30, 10);
    return f;
}

QToolButton* ToolButton(QWidget* parent, const QSize& size, const QString& icon, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("VToolBtn"));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    b->setFixedSize(size);
    // Lets the picture fill the whole button; without this Qt would use the style's own icon size.
    b->setIconSize(size);
    b->setIcon(QIcon(icon));
    b->setToolTip(tip);
    return b;
}

}  // namespace

CVToolBtnPanel::CVToolBtnPanel(const int* splitCounts, int count, QWidget* parent, bool splitOnly) : QWidget(parent)
{
    const QString skin = getSkinPath();
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 5, 0, 5);
    QGroupBox* splitBox = NamedGroupBox(QStringLiteral("VToolBtnPanelGroup"), this);
    splitBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* splitRow = new QHBoxLayout(splitBox);
    splitRow->setContentsMargins(0, 4, 0, 4);
    splitRow->addWidget(Spacer(splitBox, false));
    m_splits = new QButtonGroup(this);
    for (int i = 0; i < count; ++i) {
        // A count of 4 loads split4.png and gets id 4, so its click emits changeWindowMode(4).
        const int n = splitCounts[i];
        QToolButton* b = ToolButton(splitBox, QSize(30, 26), skin + QStringLiteral("/buttons/split%1.png").arg(n),
                                    QStringLiteral("%1 %2").arg(n).arg(tr("Split")));
        m_splits->addButton(b, n);
        splitRow->addWidget(b);
    }
    outer->addWidget(splitBox);
    // With splitOnly, m_actions and m_tour stay null, which users of actionGroup() and
    // tourButton() must allow for.
    if (!splitOnly) {
        auto button = [&](QWidget* in, const char* name, const QString& tip) {
            return ToolButton(in, QSize(30, 30), QStringLiteral("%1/buttons/%2.png").arg(skin, QLatin1String(name)),
                              tip);
        };
        m_actions = new QButtonGroup(this);
        QToolButton* maximise = button(splitBox, "MaximazeWindow", tr("Maximize Window"));
        splitRow->addWidget(maximise);
        // Maximise stands in the split box but belongs to the action group, so it reports 0
        // through triggerFunction and not a pane count.
        m_actions->addButton(maximise, 0);
        auto* gap = Spacer(this, false);
        gap->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        outer->addWidget(gap);
        QGroupBox* actionBox = NamedGroupBox(QStringLiteral("VToolBtnPanelGroup"), this);
        actionBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto* actionRow = new QHBoxLayout(actionBox);
        actionRow->setContentsMargins(20, 4, 20, 4);
        QToolButton* save = button(actionBox, "SaveView", tr("Save View"));
        m_tour = button(actionBox, "StartTour", tr("Tour"));
        actionRow->addWidget(save);
        actionRow->addWidget(m_tour);
        m_actions->addButton(save, 1);
        m_actions->addButton(m_tour, 2);
        outer->addWidget(actionBox);
        // The signal is wired to the panel's own slot: emitting it from outside changes the icon
        // just as calling the slot does.
        connect(this, &CVToolBtnPanel::updateTourStatus, this, &CVToolBtnPanel::onUpdateTourStatus);
        connect(m_actions, &QButtonGroup::idClicked, this, &CVToolBtnPanel::triggerFunction);
    }
    outer->addWidget(Spacer(this, false));
    outer->addWidget(Spacer(this, true));
    connect(m_splits, &QButtonGroup::idClicked, this, &CVToolBtnPanel::changeWindowMode);
}

void CVToolBtnPanel::onUpdateTourStatus(bool touring)
{
    // In the splitOnly form there is no tour button, and isTourShownRunning() then stays false.
    if (!m_tour)
        return;
    m_touring = touring;
    m_tour->setIcon(QIcon(getSkinPath() + (touring ? QStringLiteral("/buttons/StopTour.png")
                                                   : QStringLiteral("/buttons/StartTour.png"))));
}
