/*
 * Keeps one tab per open function page, decides which tabs fit in the strip and which is current,
 * and carries tabs out of and between windows by drag and drop. A tab only reports clicks, closing
 * and drags by signals; the bar owns the bookkeeping. There, a map from id to tab, a button group
 * with the same ids, a visible list, a hidden list and a width tally must change together.
 * Programmatic selection goes through setCurrentIndex, which emits nothing itself, so callers that
 * need the page switched emit selectedFunction afterwards. Closing the window and restarting for a
 * new skin both store the live-view state first.
 */
#include "cmaintabbar.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCursor>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSignalMapper>
#include <QToolButton>

#include "appfolder.h"
#include "appsettings.h"
#include "caboutdialog.h"
#include "cappversioninfo.h"
#include "cfuncwidgetmanager.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cinisettings.h"
#include "cmessagebox.h"
#include "functionids.h"
#include "ilivepage.h"
#include "recordtext.h"
#include "skincolortable.h"
#include "userdatafolder.h"

namespace {

// The width the tally counts for a tab. Tabs are not measured, so this must stay near the real
// width, which the button's minimum of 96 sets from below.
constexpr int kTabWidth = 100;

// The logged-in user's folder below data/users/; empty when the name cannot name one.
QString LoggedInUserFolder()
{
    Kalvo_UserInfo user{};
    if (!CGlobalLogic::current() || CGlobalLogic::current()->getLoginedUser(&user) != 1)
        return QString();
    const QString name = recordtext::Text(user.Name);
    // The name becomes part of a path, so one that is refused here yields no folder, and
    // onSelectSkin then skips saving the preview.
    if (!torvik::IsSafeFolderName(name))
        return QString();
    return torvik::InApplicationFolder(QStringLiteral("data/users/") + name);
}

}  // namespace

// ---- CMainTab ----

CMainTab::CMainTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MainTab"));
    setCursor(Qt::PointingHandCursor);
    // Qt hands a drop over a tab to the nearest ancestor that accepts drops, so the bar's
    // dropEvent sees it.
    setAcceptDrops(false);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("MainTapButton"));
    m_button->setCheckable(true);
    m_button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_button->setMinimumWidth(kTabWidth - 4);
    layout->addWidget(m_button);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("TabCloseButton"));
    m_close->setFixedSize(20, 20);
    m_close->hide();
    connect(m_close, &QToolButton::clicked, this, &CMainTab::onClosed);
    connect(m_button, &QToolButton::toggled, this, &CMainTab::onToggled);
    connect(m_button, &QToolButton::clicked, this, &CMainTab::clicked);
}

// A wrapped name needs two text lines under the icon, hence the smaller font and an icon 35
// instead of 38 pixels high.
void CMainTab::setTabInfo(const sTabInfo& info, bool wrapped)
{
    m_info = info;
    m_button->setText(info.name);
    m_button->setIcon(info.icon);
    if (wrapped) {
        m_button->setStyleSheet(QStringLiteral("font-size :9px"));
        m_button->setIconSize(QSize(40, 35));
    } else {
        m_button->setIconSize(QSize(40, 38));
    }
}

// Sends the tab button, not the close button that was clicked, because the bar finds the id by
// looking that button up in its group.
void CMainTab::onClosed()
{
    emit closed(m_button);
}

void CMainTab::onToggled(bool) {}

void CMainTab::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressPoint = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

// Only a closable tab that is current can be dragged, and only once the pointer has moved the
// platform's drag distance, so a slightly shaky click starts no drag.
void CMainTab::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && m_info.closable && m_button->isChecked()
        && (event->position().toPoint() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        auto* mime = new QMimeData;
        // CMainTabBar::dropEvent recognises a tab by the drag's source object, not by this format.
        mime->setData(QStringLiteral("Type"), QByteArrayLiteral("123456"));
        // The drag takes ownership of the mime data, and Qt deletes the drag itself after exec, so
        // neither is deleted here.
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        if (m_info.widget)
            drag->setPixmap(m_info.widget->grab().scaled(400, 250, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        else
            drag->setPixmap(m_button->icon().pixmap(50, 50));
        // Blocks until the drop. A bar answers LinkAction for its own tab and TargetMoveAction for
        // a foreign one; neither matches the test below, so this tab then stays silent. A drop
        // that nobody takes comes back as IgnoreAction and counts as dragged out.
        const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        if (result == Qt::MoveAction || result == Qt::IgnoreAction) {
            // The closed signal makes the bar remove this tab and schedule its deletion, so the
            // info is copied before and sent on from the copy. The type 0 marks a drag out, where
            // a drop on another bar sends 1.
            const sTabInfo copy = m_info;
            emit closed(m_button);
            emit dropWidget(copy, 0);
        }
    }
    QWidget::mouseMoveEvent(event);
}

// The close button shows only while the pointer is over a closable tab.
void CMainTab::enterEvent(QEnterEvent* event)
{
    if (m_info.closable)
        m_close->show();
    QWidget::enterEvent(event);
}

void CMainTab::leaveEvent(QEvent* event)
{
    if (m_info.closable)
        m_close->hide();
    QWidget::leaveEvent(event);
}

// The close button is in no layout: it is placed by hand in the top right corner, at x = 80 for a
// tab 100 wide, and raised because the tab button would otherwise cover it.
void CMainTab::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_close->move(width() - 20, -1);
    m_close->raise();
}

// ---- CMainTabBar ----

CMainTabBar::CMainTabBar(QWidget* window)
    : CTitleBar(window)
{
    m_buttonSize = QSize(18, 18);
    const QString skin = getSkinPath();
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    m_layout = new QHBoxLayout(this);
    // The right margin of 90 keeps the layout clear of the window buttons, which are not added to
    // it.
    m_layout->setContentsMargins(0, 5, 90, 0);
    m_layout->setSpacing(0);
    // Takes the spare width, which keeps the tool buttons at the right end. Tabs are inserted by
    // index near the logo, so the logo must stay at index 0.
    m_filler = new QWidget(this);
    m_filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* logo = new QFrame(this);
    const QPixmap logoPicture(skin + QStringLiteral("/logos/logo_top_main.png"));
    logo->setFixedSize(logoPicture.size());
    QPalette palette = logo->palette();
    palette.setBrush(QPalette::Window, QBrush(logoPicture));
    logo->setPalette(palette);
    logo->setAutoFillBackground(true);
    // A missing picture has no mask to set; the logo then has size zero and the bar works without
    // it.
    if (!logoPicture.isNull())
        logo->setMask(logoPicture.mask());
    m_layout->addWidget(logo);
    m_layout->addWidget(m_filler);

    // Each call appends to the layout, so the order of the calls below is the order on the screen.
    auto makeButton = [this](const char* name, QSize size, const QString& icon, QSize iconSize) {
        auto* b = new QToolButton(this);
        if (name)
            b->setObjectName(QLatin1String(name));
        b->setFixedSize(size);
        b->setIcon(QIcon(icon));
        b->setIconSize(iconSize);
        m_layout->addWidget(b);
        return b;
    };
    m_hiddenButton = makeButton("BtnHidenTabs", QSize(20, 40), skin + QStringLiteral("/buttons/arrowdown.png"),
                                QSize(20, 20));
    m_updateButton = makeButton("BtnUpdate", QSize(22, 22), skin + QStringLiteral("/buttons/update.png"),
                                QSize(20, 20));
    m_updateButton->setToolTip(tr("Application of a new version is released, click to download"));
    m_updateButton->hide();
    auto* spacer = new QFrame(this);
    spacer->setFixedSize(15, 20);
    m_layout->addWidget(spacer);
    m_skinButton = makeButton("BtnSkin", QSize(20, 20), skin + QStringLiteral("/buttons/skin.png"), QSize(18, 18));
    m_skinButton->setToolTip(tr("Change skin"));
    m_skinButton->setVisible(AppSettings::getShowTheme());
    CAppVersionInfo* version = CAppVersionInfo::instance();
    // Without a version file no about button is made, and aboutButton() returns null.
    if (version->hasVersionFile()) {
        m_aboutButton = new QToolButton(this);
        m_aboutButton->setObjectName(QStringLiteral("BtnAbout"));
        m_aboutButton->setText(tr("About"));
        m_layout->addWidget(m_aboutButton);
        connect(m_aboutButton, &QToolButton::clicked, this, &CMainTabBar::onAbout);
    }
    m_hiddenButton->hide();

    // Widgets created later stack above earlier siblings, so the window buttons are brought back
    // to the top.
    for (QToolButton* b : {m_minButton, m_maxButton, m_closeButton}) {
        b->raise();
        b->setIconSize(QSize(18, 18));
    }
    setSkin(skin);
    setObjectName(QStringLiteral("MainTabBar"));
    setAcceptDrops(true);

    // One mapper serves both menus: hidden tabs map to an int and skins to a string, and the two
    // signals keep them apart.
    m_mapper = new QSignalMapper(this);
    // idClicked comes only from a click by the user, not from setChecked, which is why selectTab
    // and removeTab emit selectedFunction themselves.
    connect(m_group, &QButtonGroup::idClicked, this, &CMainTabBar::selectedFunction);
    connect(m_hiddenButton, &QToolButton::clicked, this, &CMainTabBar::onShowHidenTab);
    // Connected before selectedFunction, and Qt calls slots in that order, so the tab is already
    // shown and checked when listeners hear of it.
    connect(m_mapper, &QSignalMapper::mappedInt, this, &CMainTabBar::setCurrentIndex);
    connect(m_mapper, &QSignalMapper::mappedInt, this, &CMainTabBar::selectedFunction);
    connect(m_mapper, &QSignalMapper::mappedString, this, &CMainTabBar::onSelectSkin);
    connect(m_updateButton, &QToolButton::clicked, this, &CMainTabBar::updateApp);
    connect(m_updateButton, &QToolButton::clicked, this, &CMainTabBar::onUpdate);
    connect(m_skinButton, &QToolButton::clicked, this, &CMainTabBar::onSkin);
    connect(version, &CAppVersionInfo::appUpdated, m_updateButton, &QToolButton::setVisible);
}

// "Electronic map view" has 19 characters and a space at position 10, so it becomes "Electronic"
// and " map view", the space staying on the second line. A long name without white space from
// position 5 on comes back unchanged.
QString CMainTabBar::shownName(const QString& name, bool* wrapped)
{
    *wrapped = false;
    if (name.size() <= 15)
        return name;
    for (int i = 5; i < name.size(); ++i) {
        if (name.at(i).isSpace()) {
            *wrapped = true;
            return name.left(i) + QLatin1Char('\n') + name.mid(i);
        }
    }
    return name;
}

// Gives -1 when no tab is checked.
int CMainTabBar::currentId() const
{
    return m_group->checkedId();
}

// Moves the last visible tab to the end of the hidden list, from where it is also the first to
// come back. Pass true when the strip loses a tab, and false when another tab takes its place and
// the tally must stay.
void CMainTabBar::hideLastVisible(bool countWidth)
{
    if (m_visible.isEmpty())
        return;
    CMainTab* last = m_visible.takeLast();
    last->hide();
    m_hidden.append(last);
    if (countWidth)
        m_usedWidth -= kTabWidth;
}

void CMainTabBar::updateHiddenButton()
{
    m_hiddenButton->setVisible(!m_hidden.isEmpty());
}

// For an id that already has a tab, the other arguments are ignored and the tab is just made
// current. An id of -1 draws the next number from the counter. selectedFunction is not emitted.
int CMainTabBar::addTab(const QString& tabName, const QIcon& icon, bool bClose, QWidget* grabWidget, int id)
{
    if (id == -1)
        id = m_idCounter++;
    bool wrapped = false;
    const QString shown = shownName(tabName, &wrapped);
    if (!m_tabs.contains(id)) {
        auto* tab = new CMainTab(this);
        connect(tab, &CMainTab::dropWidget, this, &CMainTabBar::dropWidget);
        sTabInfo info;
        info.id = id;
        info.name = shown;
        info.icon = icon;
        info.closable = bClose;
        info.widget = grabWidget;
        if (bClose)
            tab->setToolTip(tr("Drag Out of the window"));
        tab->setTabInfo(info, wrapped);
        tab->show();
        m_group->addButton(tab->button(), id);
        m_tabs.insert(id, tab);
        // Index 1 is right behind the logo; a closable tab goes one further, behind the first tab.
        // The insert into m_visible below must mirror this, as the end of that list decides which
        // tab gives way.
        m_layout->insertWidget(bClose ? 2 : 1, tab);
        // With a bar 1020 wide the room is 400: a fifth tab finds the tally at 400, so the last
        // one is hidden and the tally stays. Before the bar is shown nothing is hidden here;
        // resizeEvent settles it.
        if (m_usedWidth >= room() && isVisible())
            hideLastVisible(false);
        else
            m_usedWidth += kTabWidth;
        m_visible.insert(bClose ? qMin(1, int(m_visible.size())) : 0, tab);
        connect(tab, &CMainTab::closed, this, &CMainTabBar::onClosed);
    }
    setCurrentIndex(id);
    updateHiddenButton();
    // Place the new tab now: a grab of the drag picture may come before the next layout pass.
    m_layout->activate();
    return id;
}

void CMainTabBar::setCurrentIndex(int id)
{
    CMainTab* tab = m_tabs.value(id);
    if (!tab)
        return;
    // A hidden tab trades places with the last visible one, so the tally does not change. With A,
    // C, B visible, choosing the closable D gives A, D, C and hides B.
    if (m_hidden.contains(tab)) {
        const bool closable = tab->tabInfo().closable;
        m_layout->removeWidget(tab);
        m_layout->insertWidget(1 + (closable ? 1 : 0), tab);
        tab->show();
        m_hidden.removeOne(tab);
        m_visible.insert(closable ? qMin(1, int(m_visible.size())) : 0, tab);
        hideLastVisible(false);
    }
    // The exclusive group unchecks the previous tab.
    tab->button()->setChecked(true);
}

bool CMainTabBar::selectTab(int id)
{
    setCurrentIndex(id);
    emit selectedFunction(id);
    return true;
}

// Removes the tab from the map, the lists and the group, then makes the first visible tab current,
// not the neighbour. With releaseRealPlay the live view is closed first, even if the id has no tab
// here.
void CMainTabBar::removeTab(int id, bool releaseRealPlay)
{
    if (releaseRealPlay)
        CFuncWidgetManager::instance()->closeRealPlay(id);
    if (CMainTab* tab = m_tabs.value(id)) {
        tab->hide();
        m_tabs.remove(id);
        m_visible.removeOne(tab);
        // A tab taken from the hidden list by another window must not come back later.
        const bool wasHidden = m_hidden.removeOne(tab);
        m_group->removeButton(tab->button());
        if (m_droppedTab == tab)
            m_droppedTab = nullptr;
        // The call can come from this tab's own closed signal, so deleting it at once would
        // destroy an object still running its code.
        tab->deleteLater();
        // A hidden tab takes the freed place and the tally stays; with none waiting, the tally
        // drops by one tab. Removing a tab that was itself hidden changes neither, since it was
        // not counted.
        if (!m_hidden.isEmpty() && !wasHidden) {
            CMainTab* back = m_hidden.takeLast();
            if (back->isHidden()) {
                back->show();
                m_visible.append(back);
            }
        } else if (!wasHidden) {
            m_usedWidth -= kTabWidth;
        }
        if (m_tabs.isEmpty()) {
            emit tabIsEmpty();
        } else if (!m_visible.isEmpty()) {
            const int first = m_visible.first()->tabInfo().id;
            if (first >= 0) {
                setCurrentIndex(first);
                emit selectedFunction(first);
            }
        }
        m_idCounter = qMax(0, m_idCounter - 1);
    }
    updateHiddenButton();
}

// Reached from the close button and from a drag out of the window; both release the live view.
void CMainTabBar::onClosed(QToolButton* button)
{
    if (!button)
        return;
    removeTab(m_group->id(button), true);
}

void CMainTabBar::storeLiveViewState()
{
    CFuncWidgetManager* manager = CFuncWidgetManager::instance();
    CGlobalData* data = CGlobalData::instance();
    for (int slot = 0; slot < CFuncWidgetManager::kLiveSlots; ++slot) {
        const bool open = manager->isRealPlayOpened(slot);
        // The flag is written for every slot, open or not, while a closed slot keeps its stored
        // pane count.
        data->setPageOpened(slot, open);
        if (!open)
            continue;
        // Only a live-view page knows its pane count; other pages leave it as it is.
        if (auto* live = dynamic_cast<ILiveViewPage*>(manager->existingFunctionWidget(FunctionId::liveView(slot))))
            data->setPageWndCount(slot, live->getWindowMode());
    }
}

// The state is stored before the live views are closed, as it records which of them are open.
void CMainTabBar::onClose()
{
    storeLiveViewState();
    if (CGlobalLogic* facade = CGlobalLogic::current())
        facade->stopAllRecord();
    // The group also holds the buttons of hidden tabs, which a walk over the visible list would
    // miss.
    for (QAbstractButton* b : m_group->buttons())
        CFuncWidgetManager::instance()->closeRealPlay(m_group->id(b));
    if (m_window)
        m_window->close();
    close();
}

void CMainTabBar::onMaxNormal(bool)
{
    toggleMaximised(getSkinPath());
}

void CMainTabBar::onMinimal()
{
    if (m_window)
        m_window->showMinimized();
}

// The menu is modal and local: a choice reaches setCurrentIndex through the mapper while exec
// runs, after the loop over the hidden list has ended.
void CMainTabBar::onShowHidenTab()
{
    QMenu menu(this);
    for (CMainTab* tab : m_hidden) {
        QAction* a = menu.addAction(tab->tabInfo().icon, tab->tabInfo().name);
        m_mapper->setMapping(a, tab->tabInfo().id);
        connect(a, &QAction::triggered, m_mapper, qOverload<>(&QSignalMapper::map));
    }
    menu.exec(m_hiddenButton->mapToGlobal(m_hiddenButton->rect().bottomLeft()) - QPoint(40, 0));
}

void CMainTabBar::onSkin()
{
    QMenu menu(this);
    const QString current = AppSettings::getTheme();
    const QStringList folders = QDir(torvik::InProgramFolder(QStringLiteral("skin")))
                                    .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        // Only the shown text is translated. The mapping carries the plain folder name, which
        // onSelectSkin compares with the stored theme.
        QAction* a = menu.addAction(tr(folder.toUtf8().constData()));
        if (folder == current) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        m_mapper->setMapping(a, folder);
        connect(a, &QAction::triggered, m_mapper, qOverload<>(&QSignalMapper::map));
    }
    menu.exec(QCursor::pos());
}

void CMainTabBar::onSelectSkin(const QString& name)
{
    if (name == AppSettings::getTheme())
        return;
    // The answer is the index of the button pressed: 0 for yes, 1 for no, and -1 when the box is
    // dismissed.
    const int answer = CMessageBox::question(QApplication::activeWindow(), tr("Prompt"),
                                             tr("Do you want to restart this application immediately?"), tr("Yes"),
                                             tr("No"));
    // Escape or closing the box is no answer: the skin stays as it was.
    if (answer != 0 && answer != 1)
        return;
    // Both answers store the skin; no merely leaves out the restart.
    AppSettings::setTheme(name);
    if (answer != 0)
        return;
    storeLiveViewState();
    const QString folder = LoggedInUserFolder();
    if (!folder.isEmpty()) {
        const CIniSettings user(folder + QStringLiteral("/config.ini"));
        const QVariant resume = user.Value(QStringLiteral("Monitor/ResumePreview"), false);
        // The setting may be written as a word or a number: "TRUE" and "1" both count as on, "0"
        // and a missing entry as off.
        if (resume.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || resume.toInt() != 0)
            CGlobalData::instance()->savePreviewXml(folder);
    }
    // Ends the event loop with 799 as the result of exec(), so everything to be kept must be saved
    // above.
    QCoreApplication::exit(799);
}

void CMainTabBar::onUpdate()
{
    CAppVersionInfo::instance()->startUpdate();
}

void CMainTabBar::onAbout()
{
    CAboutDialog dialog;
    dialog.exec();
}

void CMainTabBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, SkinColorTable::color(MainTitleBackBegin));
    gradient.setColorAt(1, SkinColorTable::color(MainTitleBackEnd));
    p.fillRect(rect(), gradient);
}

void CMainTabBar::resizeEvent(QResizeEvent* event)
{
    // Hides tabs until the tally is below the room, then brings them back until it reaches or
    // passes it. Four tabs in a room of 250 go from 400 down to 200, then one returns and the
    // tally ends at 300. The check for an empty list ends the loop when the room is zero or
    // negative.
    while (m_usedWidth >= room() && !m_visible.isEmpty())
        hideLastVisible(true);
    while (m_usedWidth < room() && !m_hidden.isEmpty()) {
        CMainTab* back = m_hidden.takeLast();
        back->show();
        m_visible.append(back);
        m_usedWidth += kTabWidth;
    }
    updateHiddenButton();
    CTitleBar::resizeEvent(event);
}

// A tab drag has the tab as its source, not the bar, so the bar's own tabs pass here and are
// sorted out in dropEvent.
void CMainTabBar::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->source() != this)
        event->accept();
}

void CMainTabBar::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->source() != this)
        event->accept();
}

void CMainTabBar::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (event->source() == this || !data || !QString::fromUtf8(data->data(QStringLiteral("id"))).isEmpty()
        || data->hasFormat(QStringLiteral("application/x-qabstractitemmodeldatalist")))
        return;
    event->accept();
    // A drag from another program has no source object, and one from another widget is no tab;
    // both end here without a signal.
    auto* tab = qobject_cast<CMainTab*>(event->source());
    if (!tab)
        return;
    // The tab came back to its own bar: LinkAction tells its mouseMoveEvent to leave it in place.
    if (tab->parent() == this) {
        event->setDropAction(Qt::LinkAction);
        return;
    }
    // TargetMoveAction keeps the source tab from closing itself and reporting a drag out, so only
    // this bar announces the move.
    event->setDropAction(Qt::TargetMoveAction);
    m_droppedTab = tab;
    m_foreignDrop = true;
    emit dropWidget(tab->tabInfo(), 1);
}
