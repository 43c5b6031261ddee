/*
 * Edits one tour in a working record, m_record, and hands it to CGlobalLogic when saved. load()
 * fills the record and the form and must run before the dialog is shown. Window bindings go into
 * the record as soon as they are made, while name, stay time and layout stay in the widgets until
 * store() reads them. m_tourIndex decides whether a save appends a tour or edits one, and
 * projectEdited reports each save that succeeded.
 */
#include "ctourprojectconfig.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <cstring>

#include "ccappedintvalidator.h"
#include "cdevicetreewidget.h"
#include "cglobaldata.h"
#include "cgloballogic.h"
#include "cvideownd.h"
#include "cvtoolbtnpanel.h"
#include "fancymessagebox.h"
#include "recordtext.h"

namespace {

constexpr int kLayouts[] = {1, 4, 6, 8, 9, 16};
// The largest saved view that onBindView accepts, equal to the largest layout offered in kLayouts.
constexpr int kMaxViewWindows = 16;

QToolButton* Button(const QString& text, QWidget* parent, const QSize& size, bool minimumOnly)
{
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(QStringLiteral("CommonToolButton"));
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // With a minimum only, the button can widen to fit a longer translated text, as the Fixed
    // policy follows the size hint.
    if (minimumOnly)
        b->setMinimumSize(size);
    else
        b->setFixedSize(size);
    return b;
}

}  // namespace

CTourProjectConfig::CTourProjectConfig(QWidget* parent) : QDialog(parent)
{
    setFixedSize(800, 480);
    setWindowTitle(tr("Tour Config"));
    setWindowIcon(QIcon(getSkinPath() + QStringLiteral("/icons/torvik.png")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* grid = new QGridLayout(this);
    m_nameEdit = new QLineEdit(this);
    m_nameEdit->setMaxLength(32);
    m_nameEdit->setContextMenuPolicy(Qt::NoContextMenu);
    m_stayEdit = new QLineEdit(QStringLiteral("15"), this);
    // store() tests only the lower limit itself, so kMaxStay is applied here and nowhere else in
    // the editor.
    m_stayEdit->setValidator(new CCappedIntValidator(kMinStay, kMaxStay, m_stayEdit));
    m_stayEdit->setContextMenuPolicy(Qt::NoContextMenu);
    grid->addWidget(new QLabel(tr("Name:"), this), 0, 0);
    grid->addWidget(m_nameEdit, 0, 1);
    grid->addWidget(new QLabel(tr("StayTime:"), this), 0, 2);
    grid->addWidget(m_stayEdit, 0, 3);
    grid->addWidget(new QLabel(tr("(Seconds)"), this), 0, 4);

    m_videoGrid = new CVideoWnd(this);
    m_videoGrid->setStyleSheet(QStringLiteral("#CVideoWnd{background-color:rgb(92,101,118);}"));
    m_videoGrid->init(5, CVideoWnd::kMaxPanes, 6);
    m_videoGrid->SetShowWndNum(CVideoWnd::kMaxPanes);
    m_videoGrid->SetShowWndNum(4);
    grid->addWidget(m_videoGrid, 1, 0, 1, 5);

    m_devices = new CDeviceTreeWidget(this, 6);
    m_devices->setMinimumSize(200, 200);
    m_devices->setMaximumWidth(200);
    m_devices->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    grid->addWidget(m_devices, 0, 5, 2, 2);

    m_layouts = new CVToolBtnPanel(kLayouts, int(std::size(kLayouts)), this, true);
    m_layouts->setObjectName(QStringLiteral("VToolBtnPanel"));
    m_layouts->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_layouts->setMaximumHeight(50);
    grid->addWidget(m_layouts, 3, 0, 1, 4);

    m_continue = Button(tr("Save And Continue"), this, QSize(120, 35), true);
    m_save = Button(tr("Save"), this, QSize(75, 35), false);
    m_cancel = Button(tr("Cancel"), this, QSize(75, 35), false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_continue);
    buttons->addWidget(m_save);
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    grid->addLayout(buttons, 3, 4, 1, 3);

    connect(m_save, &QToolButton::clicked, this, &CTourProjectConfig::onSave);
    connect(m_continue, &QToolButton::clicked, this, &CTourProjectConfig::onContinue);
    // Cancel only closes: bindings already changed in m_record are dropped when the next load()
    // resets it.
    connect(m_cancel, &QToolButton::clicked, this, &CTourProjectConfig::close);
    // The panel's request to play a channel is taken here as a request to bind it.
    connect(m_devices, &CDeviceTreeWidget::realPlay, this, &CTourProjectConfig::onBindChannel);
    connect(m_devices, &CDeviceTreeWidget::doubleClickedView, this, &CTourProjectConfig::onBindView);
    connect(m_videoGrid, &CVideoWnd::wndBtnClicked, this, &CTourProjectConfig::onVideoOpration);
    // The layout buttons drive the grid directly. The record learns of the new layout only in
    // store(), which reads it back from the grid.
    connect(m_layouts, &CVToolBtnPanel::changeWindowMode, m_videoGrid, &CVideoWnd::SetShowWndNum);
}

QString CTourProjectConfig::bindingText(const Kalvo_DeviceInfo& device, int channel, int stream) const
{
    const QString streamText = stream == 0 ? tr("Main Stream") : tr("Sub Stream");
    const QString name = recordtext::Text(device.Name);
    // Devices of type 2 are shown without a channel number. For the others the zero-based channel
    // is shown from 1: channel 0, stream 0 of "Gate" reads "Gate - 1 - Main Stream".
    if (device.DeviceType == 2)
        return name + QStringLiteral(" - ") + streamText;
    return name + QStringLiteral(" - ") + QString::number(channel + 1) + QStringLiteral(" - ") + streamText;
}

void CTourProjectConfig::unbind(int window)
{
    // The record entry and the pane's text change together, so the grid shows what would be saved.
    // The index isn't checked here; the caller must pass a valid one.
    m_record.Windows[window] = Kalvo_ProjectWindow{};
    m_videoGrid->setWndText(m_videoGrid->wndHandle(window), tr("Unbinding Channel"));
}

void CTourProjectConfig::load(int index)
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    const int count = logic->getTourProjectsCount();
    m_record = TourProjectInfo{};
    if (index >= 0 && logic->getTourProject(index, &m_record) == 1) {
        m_tourIndex = index;
    } else {
        // Reached for a negative index and also when the stored tour can't be read. The record is
        // reset again because the failed read may have filled part of it, and index -1 makes the
        // next save append. With 3 tours stored, the suggested name ends in 4.
        m_record = TourProjectInfo{};
        m_tourIndex = -1;
        recordtext::Set(m_record.Name, sizeof m_record.Name, tr("Project") + QLatin1Char(' ') + QString::number(count + 1));
        m_record.StayTime = kMinStay;
        m_record.WindowMode = 4;
    }
    // Runs over all panes, not just those of the current layout, so that a pane revealed later by
    // a larger layout has the right text. Windows must hold at least kMaxPanes entries.
    for (int w = 0; w < CVideoWnd::kMaxPanes; ++w) {
        const Kalvo_ProjectWindow& entry = m_record.Windows[w];
        Kalvo_DeviceInfo device;
        QString text = tr("Unbinding Channel");
        // A bound device the library no longer knows is shown as such, never with an earlier tour's text.
        if (entry.Valid == 1)
            text = logic->getDeviceInfo(entry.DeviceID, &device) == 1 ? bindingText(device, entry.Channel, entry.Stream)
                                                                      : CGlobalLogic::errorString(-2);
        m_videoGrid->setWndText(m_videoGrid->wndHandle(w), text);
    }
    m_videoGrid->SetShowWndNum(m_record.WindowMode);
    // A channel opened from the device panel binds the active window: the first one
    // is active from the start, so the first double-click binds.
    m_videoGrid->SetActiveWnd(0);
    m_nameEdit->setText(recordtext::Text(m_record.Name));
    m_stayEdit->setText(QString::number(m_record.StayTime));
}

bool CTourProjectConfig::bindWindow(int window, long device, int channel, int stream)
{
    // Each check comes before the first change, so a false result leaves both the record and the
    // pane as they were.
    if (window < 0 || window >= CVideoWnd::kMaxPanes)
        return false;
    Kalvo_DeviceInfo record;
    if (CGlobalLogic::instance()->getDeviceInfo(int32_t(device), &record) != 1)
        return false;
    for (int w = 0; w < CVideoWnd::kMaxPanes; ++w) {
        const Kalvo_ProjectWindow& e = m_record.Windows[w];
        // The stream isn't compared: a channel on its main stream in window 0 can't also be bound
        // to window 1 on its sub stream. The window itself is skipped, so binding the same channel
        // there again can switch its stream.
        if (w != window && e.Valid == 1 && e.DeviceID == device && e.Channel == channel) {
            FancyMessageBox::showMessage(tr("Channel has been binded!"));
            return false;
        }
    }
    m_videoGrid->setWndText(m_videoGrid->wndHandle(window), bindingText(record, channel, stream));
    Kalvo_ProjectWindow& e = m_record.Windows[window];
    e = Kalvo_ProjectWindow{};
    e.Valid = 1;
    e.DeviceID = int32_t(device);
    e.Channel = channel;
    e.Stream = stream;
    return true;
}

void CTourProjectConfig::onBindChannel(long device, int channel, int stream, int)
{
    void* active = m_videoGrid->activeWnd();
    const int window = active ? m_videoGrid->wndIndex(active) : -1;
    if (window < 0)
        return;
    // The active pane moves on only after a successful bind, so a series of double-clicks fills
    // the panes in turn and a refused channel leaves the same pane waiting.
    if (bindWindow(window, device, channel, stream))
        m_videoGrid->ActiveNext();
}

void CTourProjectConfig::onBindView(int viewId)
{
    Kalvo_ProjectInfo view{};
    if (CGlobalLogic::instance()->getViewProject(viewId, &view) != 1)
        return;
    // The size is tested before anything is unbound, so a view of 25 windows is refused with the
    // current bindings intact.
    if (view.WindowMode > kMaxViewWindows) {
        FancyMessageBox::showMessage(QStringLiteral("%1 %2").arg(tr("Max Window Num is")).arg(kMaxViewWindows));
        return;
    }
    // Old bindings are cleared first, or bindWindow() would refuse channels of the view that the
    // tour already uses in other windows.
    for (int w = 0; w < CVideoWnd::kMaxPanes; ++w)
        unbind(w);
    m_videoGrid->SetShowWndNum(view.WindowMode);
    for (int w = 0; w < view.WindowMode && w < CVideoWnd::kMaxPanes; ++w) {
        const Kalvo_ProjectWindow& e = view.Windows[w];
        if (e.Valid == 1)
            bindWindow(w, e.DeviceID, e.Channel, e.Stream);
    }
}

void CTourProjectConfig::onVideoOpration(void* pane, Btn_Type_EX button)
{
    if (button != BTN_STOP)
        return;
    const int window = m_videoGrid->wndIndex(pane);
    if (window >= 0)
        unbind(window);
}

int CTourProjectConfig::store(bool* refused)
{
    *refused = true;
    bool number = false;
    int stay = m_stayEdit->text().toInt(&number, 10);
    // Empty or non-numeric text counts as 0 and so fails the minimum test below; 15 itself passes.
    if (!number)
        stay = 0;
    if (stay < kMinStay) {
        FancyMessageBox::showMessage(tr("stay time max more than 15 seconds"));
        return 0;
    }
    // The bindings are already in m_record, so only layout, stay time and name are collected here.
    m_record.WindowMode = m_videoGrid->wndCountOfPage(0);
    m_record.StayTime = stay;
    if (m_nameEdit->text().contains(QLatin1Char('\''))) {
        FancyMessageBox::showMessage(tr("name can't contains American single quotes!"));
        return 0;
    }
    recordtext::Set(m_record.Name, sizeof m_record.Name, m_nameEdit->text(), 63);
    *refused = false;
    CGlobalLogic* logic = CGlobalLogic::instance();
    return m_tourIndex < 0 ? logic->appendTourProject(&m_record) : logic->editTourProject(m_tourIndex, &m_record);
}

bool CTourProjectConfig::saved()
{
    bool refused = false;
    // Zero alone is ambiguous: a refused form has already shown its message, while a zero from the
    // library still needs one. The flag tells them apart.
    const int result = store(&refused);
    if (refused)
        return false;
    // A tour the library did not take stays in the editor, and its tile as it was.
    if (result <= 0) {
        FancyMessageBox::showMessage(CGlobalLogic::errorString(result));
        return false;
    }
    // For a new tour the index is read back from the record whose address was given to
    // appendTourProject().
    if (m_tourIndex < 0)
        m_tourIndex = m_record.TourIndex;
    emit projectEdited(m_record);
    return true;
}

void CTourProjectConfig::onSave()
{
    if (saved())
        close();
}

void CTourProjectConfig::onContinue()
{
    // Starts a new tour in the same dialog. After a failed save the form keeps its contents for
    // correction.
    if (saved())
        load(-1);
}
