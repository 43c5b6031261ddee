/*
 * Builds the panel for video wall schemes, with device trees at the side and a scheme list above
 * the wall, and keeps the schemes in an XML file of the logged-in user. Choosing a scheme runs
 * onComboScheme, which loads it into the scene and makes it m_current; showButtons then switches
 * the buttons and the scene between viewing and editing. The store owns the scheme records, while
 * the combo box, the scene and m_current hold plain pointers to them. A record must therefore be
 * off the wall and out of m_current before the store drops it.
 */
#include "cdeccofingpanel.h"

#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QGraphicsView>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>

#include "cdecoderdisplaybox.h"
#include "cdrawerbox.h"
#include "cgloballogic.h"
#include "cinputdialog.h"
#include "cmapfile.h"
#include "cmessagebox.h"
#include "cmodelmanager.h"
#include "cmyfiltertreeview.h"
#include "fancymessagebox.h"
#include "modelroles.h"
#include "qtvwallscene.h"

namespace {

// Ends the search for a free name. If all 256 are taken, the last one is proposed and the operator
// can type another.
constexpr int kMaxProposals = 256;

QToolButton* Button(QWidget* parent, const char* name)
{
    auto* b = new QToolButton(parent);
    // button() finds the button by this name.
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(100, 24);
    return b;
}

// DecoderXml.xml of the logged-in user; empty when the name cannot name a folder.
QString SchemeFile()
{
    const QString folder = mapfile::UserFolder();
    if (folder.isEmpty())
        return QString();
    // The folder is made on first use, so that a later save has a place to write to.
    QDir().mkpath(folder);
    return folder + QStringLiteral("/DecoderXml.xml");
}

}  // namespace

CDecCofingPanel::CDecCofingPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("CDecCofingPanel"));
    setWindowTitle(QStringLiteral("Form"));
    auto* horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    m_drawer = new CDrawerBox(this);
    m_drawer->setObjectName(QStringLiteral("m_drawer"));
    m_drawer->setFrameShape(QFrame::StyledPanel);
    m_drawer->setFrameShadow(QFrame::Sunken);
    horizontalLayout->addWidget(m_drawer);
    auto* gridLayout = new QGridLayout;
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    horizontalLayout->addLayout(gridLayout);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("TVWallTop"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(15, 3, 15, 3);
    m_lbScheme = new QLabel(top);
    m_lbScheme->setObjectName(QStringLiteral("m_lbScheme"));
    m_comboBox = new QComboBox(top);
    m_comboBox->setObjectName(QStringLiteral("m_comboBox"));
    m_comboBox->setMinimumWidth(200);
    topLayout->addWidget(m_lbScheme);
    topLayout->addWidget(m_comboBox);
    topLayout->addStretch();
    gridLayout->addWidget(top, 0, 0, 1, 2);

    m_view = new QGraphicsView(this);
    m_view->setObjectName(QStringLiteral("view"));
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridLayout->addWidget(m_view, 1, 0, 1, 2);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Bottom"));
    bottom->setMinimumHeight(36);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setSpacing(6);
    bottomLayout->setContentsMargins(9, 0, 9, 0);
    bottomLayout->addStretch();
    m_btnNew = Button(bottom, "m_btnNew");
    m_btnModify = Button(bottom, "m_btnModify");
    m_btnDelete = Button(bottom, "m_btnDelete");
    m_btnSave = Button(bottom, "m_btnSave");
    for (QToolButton* b : {m_btnNew, m_btnModify, m_btnDelete, m_btnSave})
        bottomLayout->addWidget(b);
    gridLayout->addWidget(bottom, 2, 0, 1, 2);

    initTrees();
    m_drawer->setFixedWidth(175);
    m_drawer->addItem(tr("Decoder"), m_decoderTree);
    m_drawer->addItem(tr("Cameras"), m_cameraTree);

    // The view does not take ownership of a scene and no parent is given, so the destructor
    // deletes it.
    m_scene = new QTVWallScene;
    m_scene->setSceneRect(0, 0, 2000, 1000);
    m_view->setScene(m_scene);
    m_view->setDragMode(QGraphicsView::ScrollHandDrag);

    m_file = SchemeFile();
    m_store = std::make_unique<CXmlDecoderPreProgramManager>();
    // Kept in a variable so that the pointer handed to loadFile stays valid during the call.
    // Without a user folder loadFile gets null.
    const QByteArray path = m_file.toLocal8Bit();
    m_store->loadFile(m_file.isEmpty() ? nullptr : path.constData());
    // A save writes only what was read: the operator learns where the rest is kept.
    if (!m_store->backupFile().isEmpty())
        FancyMessageBox::showMessage(tr("The scheme file could not be read in full; it is kept as %1")
                                         .arg(QDir::toNativeSeparators(m_store->backupFile())));
    // Runs before the combo box is connected below, so filling it does not call onComboScheme;
    // loadSchemes does that itself for the scheme in use.
    loadSchemes();

    m_lbScheme->setText(tr("Scheme"));
    m_btnNew->setText(tr("New"));
    m_btnModify->setText(tr("Modify"));
    m_btnDelete->setText(tr("Delete"));
    m_btnSave->setText(tr("save"));

    // clicked carries a bool. Connected directly, it would reach onModify as false and bring up
    // the viewing buttons; the lambdas leave the declared defaults in force.
    connect(m_btnSave, &QToolButton::clicked, this, [this] { onSavePreProgram(); });
    connect(m_btnModify, &QToolButton::clicked, this, [this] { onModify(); });
    connect(m_btnNew, &QToolButton::clicked, this, &CDecCofingPanel::onNewScheme);
    connect(m_btnDelete, &QToolButton::clicked, this, &CDecCofingPanel::onRemoveScheme);
    connect(m_scene, &QTVWallScene::doubleClicked, this, &CDecCofingPanel::onShowDecoderDisplay);
    connect(m_scene, &QTVWallScene::rightClicked, this, [this](long id) { onShowDecRightMenu(id); });
    connect(CGlobalLogic::instance(), &CGlobalLogic::deviceDisconected, m_scene, &QTVWallScene::onDeviceDisconnect);
    connect(CGlobalLogic::instance(), &CGlobalLogic::deviceConnected, m_scene, &QTVWallScene::onDeviceConnect);
    // Connected last, after the list has been filled.
    connect(m_comboBox, &QComboBox::currentIndexChanged, this, &CDecCofingPanel::onComboScheme);
}

CDecCofingPanel::~CDecCofingPanel()
{
    // The items point into the store's records: the wall goes first.
    delete m_scene;
}

void CDecCofingPanel::initTrees()
{
    const auto make = [this](int kind) {
        auto* tree = new CMyFilterTreeView(this);
        tree->setModel(CModelManager::instance()->getModel(kind));
        tree->expandAll();
        tree->setDragEnabled(true);
        tree->setDragDropMode(QAbstractItemView::DragOnly);
        return tree;
    };
    m_decoderTree = make(CModelManager::DecoderTree);
    m_decoderTree->setObjectName(QStringLiteral("DecoderTree"));
    m_cameraTree = make(CModelManager::CameraTree);
    m_cameraTree->setObjectName(QStringLiteral("CameraTree"));
    // Mouse events of an item view arrive at its viewport, so the filter sits there.
    m_decoderTree->viewport()->installEventFilter(this);
}

QToolButton* CDecCofingPanel::button(const QString& objectName) const
{
    return findChild<QToolButton*>(objectName);
}

bool CDecCofingPanel::schemeNameExists(const QString& name) const
{
    return m_store->nameExists(name);
}

// Save shows while editing, the other three while not. The scene and m_edit are switched in the
// same place so that they agree with the buttons; m_edit also decides whether the wall's menu
// offers Delete.
void CDecCofingPanel::showButtons(bool editing)
{
    m_btnNew->setVisible(!editing);
    m_btnDelete->setVisible(!editing);
    m_btnModify->setVisible(!editing);
    m_btnSave->setVisible(editing);
    m_scene->setEditStatus(editing);
    m_edit = editing;
}

void CDecCofingPanel::loadSchemes()
{
    // With nothing to modify or delete, New is the one button left.
    if (m_store->schemes().empty()) {
        m_btnNew->show();
        m_btnModify->hide();
        m_btnSave->hide();
        m_btnDelete->hide();
        return;
    }
    for (const auto& [id, scheme] : m_store->schemes()) {
        m_comboBox->addItem(scheme->name, QVariant::fromValue(static_cast<void*>(scheme.get())));
        // If several schemes are marked as used, each is opened in turn and onComboScheme clears
        // the mark of the one before, so the last remains.
        if (scheme->used) {
            m_comboBox->setCurrentIndex(m_comboBox->count() - 1);
            onComboScheme(m_comboBox->count() - 1);
        }
    }
    showButtons(false);
}

void CDecCofingPanel::onComboScheme(int nIndex)
{
    // The combo box has already moved on, but m_current is still the scheme left behind. Both
    // answers clear the flag, so the question comes once.
    if (m_unsaved) {
        const int answer = CMessageBox::warning(this, tr("Prompt"),
                                                tr("Current Scheme has not been saved, do you want to save it or not?"),
                                                tr("OK"), tr("Cancel"));
        if (answer == 0)
            onSavePreProgram(true);
        m_unsaved = false;
        m_openInEdit = false;
    }
    auto* scheme = static_cast<DecoderPreProgram*>(m_comboBox->itemData(nIndex).value<void*>());
    // An emptied combo box reports index -1, whose item data holds no pointer. The wall is then
    // cleared and no scheme is current.
    if (!scheme || nIndex < 0) {
        m_scene->clear();
        m_current = nullptr;
        m_openInEdit = false;
        showButtons(false);
        return;
    }
    // Marks the scheme to be opened at the next start; the mark reaches the file with the next
    // save.
    scheme->used = true;
    m_scene->loadPreProgram(scheme);
    // Choosing the current scheme again must not clear the mark just set.
    if (m_current && m_current != scheme)
        m_current->used = false;
    m_current = scheme;
    showButtons(m_openInEdit);
}

void CDecCofingPanel::onNewScheme()
{
    QString proposal;
    for (int n = 1; n <= kMaxProposals; ++n) {
        proposal = tr("New Scheme") + QStringLiteral(" %1").arg(n);
        if (!m_store->nameExists(proposal))
            break;
    }
    bool ok = false;
    const QString name = CInputDialog::getText(this, tr("New Scheme"), tr("Scheme Name:"), QLineEdit::Normal, proposal, &ok);
    if (!ok || name.isEmpty())
        return;
    DecoderPreProgram* scheme = m_store->createPreProgram(name);
    // Without a record from the store the list stays as it was.
    if (!scheme)
        return;
    // Set before addItem: in an empty combo box the first item becomes current at once and runs
    // onComboScheme, which reads this flag.
    m_openInEdit = true;
    m_comboBox->addItem(name, QVariant::fromValue(static_cast<void*>(scheme)));
    m_comboBox->setCurrentIndex(m_comboBox->count() - 1);
    // Set after the change of index. Set earlier, it would make onComboScheme ask about the scheme
    // that is just being opened.
    m_unsaved = true;
}

void CDecCofingPanel::onModify(bool bModify)
{
    showButtons(bModify);
}

// Serves both the save button and the question in onComboScheme. The argument is not used.
void CDecCofingPanel::onSavePreProgram(bool)
{
    m_openInEdit = false;
    m_unsaved = false;
    showButtons(false);
    m_store->save();
}

void CDecCofingPanel::onRemoveScheme()
{
    if (!m_current)
        return;
    // The id is copied first, because the record is gone by the time the list is updated.
    const int id = m_current->id;
    // Off the wall before its records go.
    m_scene->clear();
    // Must be null before removeItem, which moves the combo box on and runs onComboScheme; that
    // would otherwise clear the used mark through a pointer to the removed record.
    m_current = nullptr;
    m_store->removePreProgram(id);
    m_comboBox->removeItem(m_comboBox->currentIndex());
    m_openInEdit = false;
    m_unsaved = false;
    showButtons(false);
    // A removal is written at once and does not wait for the save button.
    m_store->save();
    // The last scheme is gone, so New alone stays, as after loading an empty store.
    if (m_comboBox->count() == 0) {
        m_btnModify->hide();
        m_btnDelete->hide();
    }
}

// The decoder's id is held in m_menuDecoder while exec runs, which is when onMenuTriggered reads
// it; afterwards it returns to -1. The numbers stored in the actions are the cases of that switch.
void CDecCofingPanel::onShowDecRightMenu(long decId, int nAuto)
{
    m_menuDecoder = decId;
    QMenu menu(this);
    menu.addAction(tr("Preview"))->setData(0);
    // The decoder tree passes 0 and so gets Preview alone. A click on the wall offers Delete as
    // well, but only while editing.
    if (nAuto != 0 && m_edit)
        menu.addAction(tr("Delete"))->setData(2);
    connect(&menu, &QMenu::triggered, this, &CDecCofingPanel::onMenuTriggered);
    // The menu lives on the stack, so the pointer is valid only until exec returns.
    m_menu = &menu;
    menu.exec(QCursor::pos());
    m_menu = nullptr;
    m_menuDecoder = -1;
}

void CDecCofingPanel::onMenuTriggered(QAction* action)
{
    switch (action->data().toInt()) {
    case 0:
        onShowDecoderDisplay(m_menuDecoder);
        break;
    case 2:
        m_scene->removeDecoder(m_menuDecoder);
        break;
    default:
        break;
    }
}

void CDecCofingPanel::onShowDecoderDisplay(long decId)
{
    // Made at first use and placed over the view's top left corner. Later calls reuse the box
    // without moving it.
    if (!m_display) {
        m_display = new CDecoderDisplayBox(this);
        m_display->resize(800, 600);
        m_display->move(m_view->mapToGlobal(QPoint(0, 0)));
    }
    // When the decoder cannot be shown, a box left open from an earlier one is hidden.
    if (m_display->showDecoder(decId))
        m_display->show();
    else
        m_display->hide();
}

// Hiding the panel hides the display box too. It does not come back with the panel; the next
// preview shows it again.
void CDecCofingPanel::setVisible(bool visible)
{
    QFrame::setVisible(visible);
    if (!visible && m_display)
        m_display->hide();
}

bool CDecCofingPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The check for null covers events that arrive before the tree exists.
    if (m_decoderTree && watched == m_decoderTree->viewport() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The event's position is relative to the viewport, as indexAt expects.
        const QModelIndex index = m_decoderTree->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Other rows, and clicks beside the rows, bring up no menu.
        if (index.isValid() && index.data(modelrole::RoleTreeDeviceType).toInt() == 3)
            onShowDecRightMenu(index.data(modelrole::RoleId).toLongLong(), 0);
    }
    // The release is passed on after the menu has closed, so the tree still handles it.
    return QFrame::eventFilter(watched, event);
}
