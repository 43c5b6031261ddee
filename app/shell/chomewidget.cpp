#include "chomewidget.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "cfuncwidgetmanager.h"
#include "cglobaldata.h"

// ---- CFunToolButton ----

CFunToolButton::CFunToolButton(QWidget* parent)
    : QToolButton(parent)
{
    setAcceptDrops(false);
}

void CFunToolButton::setStateIcons(const QString& normal, const QString& hover, const QString& pressed, bool enabled)
{
    m_normal = normal;
    m_hover = hover;
    m_pressed = pressed;
    m_statePictures = enabled;
}

void CFunToolButton::enterEvent(QEnterEvent*)
{
    if (statePictures())
        setIcon(QIcon(m_hover));
}

void CFunToolButton::leaveEvent(QEvent*)
{
    if (statePictures())
        setIcon(QIcon(m_normal));
}

void CFunToolButton::mousePressEvent(QMouseEvent* event)
{
    if (statePictures() && event->button() == Qt::LeftButton)
        setIcon(QIcon(m_pressed));
}

void CFunToolButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_id >= 0 && event->button() == Qt::LeftButton)
        emit btnClicked(m_id);
}

// ---- CButtonPanel ----

int CButtonPanel::s_nextId = 1;

CButtonPanel::CButtonPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ButtonPannel"));
    setAcceptDrops(false);
    auto* outer = new QHBoxLayout(this);
    outer->addSpacing(20);
    m_box = new QGroupBox(this);
    m_box->setObjectName(QStringLiteral("ButtonPanelGroup"));
    outer->addWidget(m_box);
    outer->addSpacing(20);

    auto* inner = new QVBoxLayout(m_box);
    m_row = new QHBoxLayout;
    m_row->setSpacing(20);
    inner->addLayout(m_row);
    m_hint = new QLabel(m_box);
    m_hint->setObjectName(QStringLiteral("ButtonPannelTip"));
    m_hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hint->setFixedHeight(30);
    inner->addWidget(m_hint);

    m_filler = new QFrame(m_box);
    m_filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    m_group = new QButtonGroup(this);
    connect(m_group, &QButtonGroup::idClicked, this, &CButtonPanel::btnClicked);
}

int CButtonPanel::addButton(const QString& text, const QString& tip, const QIcon& icon, int id, int width, int height,
                            const QString& pictureName)
{
    auto* button = new CFunToolButton(m_box);
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIcon(icon);
    if (!pictureName.isEmpty()) {
        const QString base = getSkinPath() + QStringLiteral("/buttons/") + pictureName;
        button->setStateIcons(base + QStringLiteral(".png"), base + QStringLiteral("_hover.png"),
                              base + QStringLiteral("_pressed.png"), true);
    }
    button->setIconSize(QSize(width - 40, height - 40));
    button->setFixedSize(width, height);
    button->setObjectName(QStringLiteral("PannelButton"));
    button->installEventFilter(this);
    button->setWhatsThis(tip);
    button->setContentsMargins(0, 20, 0, 0);
    m_row->setContentsMargins(0, 30, 0, 0);
    m_row->addWidget(button);
    m_row->removeWidget(m_filler);
    m_row->addWidget(m_filler);

    const int given = id == -1 ? s_nextId++ : id;
    button->setId(given);
    connect(button, &CFunToolButton::btnClicked, this, &CButtonPanel::btnClicked);
    m_group->addButton(button, given);
    return given;
}

void CButtonPanel::setButtonHidden(int id, bool hidden)
{
    if (QAbstractButton* b = m_group->button(id))
        b->setHidden(hidden);
}

void CButtonPanel::setTitle(const QString& title)
{
    m_box->setTitle(title);
}

bool CButtonPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (auto* button = qobject_cast<QAbstractButton*>(watched)) {
        if (event->type() == QEvent::Enter)
            m_hint->setText(button->whatsThis());
        else if (event->type() == QEvent::Leave)
            m_hint->clear();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- CHomeWidget ----

CHomeWidget::CHomeWidget(QWidget* parent)
    : CDropWidget(parent)
{
    setObjectName(QStringLiteral("HomeWidget"));
    auto* layout = new QVBoxLayout(this);
    const QString titles[3] = {tr("General Functions"), tr("Config Manager"), tr("Extensions")};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new CButtonPanel(this);
        m_panels[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        m_panels[i]->setTitle(titles[i]);
        layout->addWidget(m_panels[i]);
        connect(m_panels[i], &CButtonPanel::btnClicked, this, &CHomeWidget::onFuctionSelected);
    }
}

int CHomeWidget::addFunction(int panel, const QString& text, const QString& tip, const QIcon& icon, int id,
                             const QString& pictureName)
{
    if (panel < 0 || panel > 2)
        return -1;
    return m_panels[panel]->addButton(text, tip, icon, id, 100, 100, pictureName);
}

void CHomeWidget::onFuctionSelected(int id)
{
    if (id == 1) {
        const int slot = CFuncWidgetManager::instance()->getFreeRealPlay(1);
        emit selectedFuction(slot == -1 ? 5 : slot + 2);
        return;
    }
    emit selectedFuction(id);
}
