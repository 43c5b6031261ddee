/*
 * Builds the row of buttons under a pane grid and turns clicks into signals: a button code through
 * wndBtnClicked, or a pane count through changePageNum. The bar changes no grid itself. State
 * comes back through SetShowWndNo and setWndBtnState, which set check marks without sending those
 * signals again. The split buttons and the entries under More share one exclusive action group, so
 * at most one count is marked.
 */
#include "cmonitortoolbar.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

// The position ties a count to its action, its button and its images: entry 2, the count 6,
// belongs to m_split[2] and the images named button3.
constexpr int kSplits[6] = {1, 4, 6, 8, 9, 16};

QToolButton* ActionButton(QWidget* parent, const QString& text, const char* icon, int width)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setIcon(QIcon(QString::fromLatin1(icon)));
    b->setFixedSize(width, 25);
    QFont font = b->font();
    font.setBold(true);
    b->setFont(font);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

}  // namespace

CVoiceControl::CVoiceControl() : QMenu(nullptr)
{
    setFixedSize(30, 70);
}

CMonitorToolBar::CMonitorToolBar(QWidget* parent) : QFrame(parent)
{
    m_stop = ActionButton(this, tr("Stop"), ":/resources/images/stop.png", 75);
    m_capture = ActionButton(this, tr("Capture"), ":/resources/images/snapshot.png", 80);
    m_record = ActionButton(this, tr("Record"), ":/resources/images/unrecord.png", 75);
    m_record->setCheckable(true);
    m_audio = ActionButton(this, tr("Audio"), ":/resources/images/audio.png", 75);
    m_audio->setCheckable(true);
    m_sound = new QToolButton(this);
    m_sound->setFixedSize(15, 25);
    // The menu has no parent and QToolButton::setMenu takes no ownership, so the destructor has to
    // delete it.
    m_voice = new CVoiceControl;
    m_sound->setMenu(m_voice);
    m_sound->setPopupMode(QToolButton::InstantPopup);

    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < 6; ++i) {
        m_splitActions[i] = new QAction(this);
        m_splitActions[i]->setCheckable(true);
        m_splitActions[i]->setData(kSplits[i]);
        m_group->addAction(m_splitActions[i]);
        m_split[i] = new QToolButton(this);
        m_split[i]->setFixedSize(41, 25);
        // The button takes its checked state from the action, and a click on it triggers the
        // action, so code only needs to check the action.
        m_split[i]->setDefaultAction(m_splitActions[i]);
        m_split[i]->setStyleSheet(
            QStringLiteral("QToolButton{background-image:url(:/resources/images/button%1 normal.png)}"
                           "QToolButton:checked{background-image:url(:/resources/images/button%1 press.png)}")
                .arg(i + 1));
    }
    m_more = new QToolButton(this);
    m_more->setText(tr("More"));
    m_more->setFixedSize(50, 25);
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator {image: None;}"));
    auto* moreMenu = new QMenu(m_more);
    for (int i = 0; i < 2; ++i) {
        const int n = i == 0 ? 25 : 36;
        m_moreActions[i] = moreMenu->addAction(QString::number(n));
        m_moreActions[i]->setData(n);
        m_moreActions[i]->setCheckable(true);
        m_group->addAction(m_moreActions[i]);
    }
    m_more->setMenu(moreMenu);

    setFixedHeight(25);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* b : {m_stop, m_capture, m_record, m_audio, m_sound})
        layout->addWidget(b);
    layout->addStretch();
    for (QToolButton* b : m_split)
        layout->addWidget(b);
    layout->addWidget(m_more);
    setStyleSheet(QStringLiteral(
        "QWidget{border-bottom:1px solid #cccccc;background:qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
        "stop:0 rgba(249, 249, 249, 255),stop:1 rgba(221, 218, 217, 255));}"
        "QToolButton{border-top:0px;border-left:1px outset #dddddd;border-right:1px outset #cccccc}"
        "QToolButton:checked{border-left:1px inset #dddddd;border-right:1px inset #cccccc}"));

    // triggered follows a user's choice and not setChecked, so SetShowWndNo cannot send
    // changePageNum back to the page.
    connect(m_group, &QActionGroup::triggered, this, &CMonitorToolBar::onFrameButtonClick);
    for (QToolButton* b : {m_stop, m_capture, m_record})
        connect(b, &QToolButton::clicked, this, &CMonitorToolBar::OnWndBtnClicked);
}

CMonitorToolBar::~CMonitorToolBar()
{
    delete m_voice;
}

void CMonitorToolBar::SetShowWndNo(int n)
{
    // The exclusive group would keep one action checked: a count without a button
    // must leave none.
    m_group->setExclusive(false);
    for (QAction* a : m_group->actions())
        a->setChecked(false);
    m_group->setExclusive(true);
    m_checked = nullptr;
    // For 9 the loop returns at i = 4 with m_checked set to m_split[4]. For 36 it finds no match,
    // the second More action is checked and m_checked stays null. For 5 nothing is marked.
    for (int i = 0; i < 6; ++i) {
        if (kSplits[i] == n) {
            m_splitActions[i]->setChecked(true);
            m_checked = m_split[i];
            return;
        }
    }
    if (n == 25 || n == 36)
        m_moreActions[n == 25 ? 0 : 1]->setChecked(true);
}

void CMonitorToolBar::onFrameButtonClick(QAction* action)
{
    // The click alone does not move m_checked; that happens when SetShowWndNo is called.
    emit changePageNum(action->data().toInt());
}

void CMonitorToolBar::OnWndBtnClicked()
{
    // sender() is set only while a signal is delivered: a direct call gets null, matches no button
    // and emits nothing.
    QObject* from = sender();
    if (from == m_stop)
        emit wndBtnClicked(BTN_STOP);
    else if (from == m_capture)
        emit wndBtnClicked(BTN_CAPTURE);
    else if (from == m_record)
        emit wndBtnClicked(BTN_RECORD);
    else if (from == m_audio)
        emit wndBtnClicked(BTN_AUDIO);
}

void CMonitorToolBar::setWndBtnState(Btn_Type_EX button, int state)
{
    // A checkable button flips on the click itself, so this puts it to the reported state.
    // setChecked does not emit clicked, so no new command goes out.
    if (button == BTN_RECORD)
        m_record->setChecked(state != 0);
    else if (button == BTN_AUDIO)
        m_audio->setChecked(state != 0);
}
