// The decoder wall against the real facade, library and simulator: the display box's
// panes and the digital-channel entry a dropped channel writes, which the simulated
// decoder then really pulls; the wall's drops, drags and menu; the panel's schemes;
// the scheme name dialog; the right the page needs; and pictures of each window.
#include <QComboBox>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>

#include "cdeccofingpanel.h"
#include "cdecoderdisplaybox.h"
#include "cdialogtitle.h"
#include "cdrawerbox.h"
#include "cmyfiltertreeview.h"
#include "cfuncwidgetmanager.h"
#include "cinputdialog.h"
#include "cmessagebox.h"
#include "cvideownd.h"
#include "cvideowidget.h"
#include "cvideoframe.h"
#include "csimdevice.h"
#include "csimhost.h"
#include <QMimeData>
#include "cxmldecoderpreprogrammanager.h"
#include "deviceconfigtypes.h"
#include "functionids.h"
#include "kalvo_client.h"
#include "mapwallpages.h"
#include "gallery.h"
#include "modalbox.h"
#include "mouse.h"
#include "qsubwidget.h"
#include "qtvwallscene.h"
#include "remotedeviceentry.h"
#include "shellflow.h"
#include "windowmanager.h"

#include <QDrag>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <atomic>
#include <thread>

using namespace remotedevice;

namespace {

// The fleet index is the simulator's number for a device: it goes into the fleet entry, into
// control commands such as "DECODER 3", and into the address and port lookups. It is not the id
// the client gives the device when it is added, which m_decoder holds; mixing the two up addresses
// another device.
constexpr int kDecoder = 3;  // the fleet index of the decoder
constexpr int kHikCamera = 4;  // a camera of another maker, which the decoder cannot pull
constexpr int kWallDecoder = 5;  // a decoder of four outputs, none analog

// Asks the item's own model for the drag data, so a drop target gets the rows in the format a real
// drag from that tree carries. A null item gives null, which the tests check for before the drop.
// The caller owns the returned object and has to keep it until the drop has been handled.
QMimeData* RowsOf(QStandardItem* item)
{
    return item ? item->model()->mimeData({item->index()}) : nullptr;
}

// Sends the enter and then the drop straight to the scene, without a view in between, so the point
// is in scene coordinates and is not rounded to pixels. Both events carry the same data and offer
// a copy. The data stays the caller's.
void SceneDrop(QGraphicsScene* scene, QMimeData* data, QPointF at)
{
    QGraphicsSceneDragDropEvent enter(QEvent::GraphicsSceneDragEnter);
    enter.setScenePos(at);
    enter.setMimeData(data);
    enter.setPossibleActions(Qt::CopyAction);
    enter.setProposedAction(Qt::CopyAction);
    QApplication::sendEvent(scene, &enter);
    QGraphicsSceneDragDropEvent drop(QEvent::GraphicsSceneDrop);
    drop.setScenePos(at);
    drop.setMimeData(data);
    drop.setPossibleActions(Qt::CopyAction);
    drop.setProposedAction(Qt::CopyAction);
    QApplication::sendEvent(scene, &drop);
}

// Turns a scene point into a viewport pixel and sends the event to the viewport, where a graphics
// view takes its mouse input. `button` is the one that changed and `held` those down during the
// event: a drag step therefore passes NoButton with LeftButton held, and a release the reverse.
void Mouse(QGraphicsView* view, QEvent::Type type, QPointF scenePoint, Qt::MouseButton button,
           Qt::MouseButtons held)
{
    const QPoint at = view->mapFromScene(scenePoint);
    QMouseEvent e(type, at, view->viewport()->mapToGlobal(at), button, held, {});
    QApplication::sendEvent(view->viewport(), &e);
}

// Copies four bytes in the host's byte order; memcpy is used because a field at some offset of the
// array need not be aligned for an int32_t. The offset plus four must lie within the array, as
// nothing checks it here.
int32_t I32(const QByteArray& r, int offset)
{
    int32_t v = 0;
    memcpy(&v, r.constData() + offset, 4);
    return v;
}

// The counterpart of I32: exactly four bytes, so that replacing four bytes of a record with them
// keeps the record's length and the offsets behind them.
QByteArray I32Of(int32_t v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

}  // namespace

// One shell flow, with its simulator and logged-in client, serves the whole run, and Qt Test runs
// the slots in the order they are declared. State is carried along: the display test expects
// untouched outputs and so comes before the tests that bind them, and later tests use panes of
// their own. The main decoder has two analog channels, so pane n stands for digital entry and
// output n - 2. Results are checked on two sides, in the pane's text and in what the simulated
// decoder reports.
class TstDecoderWall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void paneCounts_data();
    void paneCounts();
    void paneTexts_data();
    void paneTexts();
    void displayShowsTheDecoder();
    void droppedChannelIsPulledByTheDecoder();
    void draggedWithThePointer_data();
    void draggedWithThePointer();
    void refusedBindings();
    void dropThatBindsNothingSaysWhy_data();
    void dropThatBindsNothingSaysWhy();
    void wrongRemotePasswordIsReported();
    void boundOutputTellsItsState_data();
    void boundOutputTellsItsState();
    void recordCallsKeepTheWindowAlive();
    void wallDropsAndDrags();
    void wallMenuAndStates();
    void panelSchemes();
    void unreadableSchemeFileIsKept();
    void nameDialog_data();
    void nameDialog();
    void nameDialogRefusals();
    void typedNameNamesTheScheme_data();
    void typedNameNamesTheScheme();
    void titlesShowWhole();
    void pictures();
    void pageNeedsTheConfigurationRight();

private:
    // Reads the digital-channel record from the simulator's control channel and not through the
    // client, so it shows what the decoder really holds. A reply that does not begin with "HEX "
    // gives an empty array; a test that indexes into the record has to check the size first.
    QByteArray storedRecord()
    {
        const QStringList out = m_flow.sim().Control(
            QStringLiteral("BLOB %1 %2 -1 0 %3").arg(kDecoder).arg(DeviceConfig::kCmdDigitalChannel).arg(kRecordSize));
        return out.value(0).startsWith("HEX ") ? QByteArray::fromHex(out[0].mid(4).toLatin1()) : QByteArray();
    }
    // Returns the decoder's report, which the tests index by output, in the form "OUTPUT 0
    // device=dev0 channel=3 frames=12 state=playing". Each call asks afresh, so the call can stand
    // inside a waiting check. Read a line with value(): it gives an empty string where there is no
    // such line.
    QStringList outputs(int decoder = kDecoder)
    {
        return m_flow.sim().Control(QStringLiteral("DECODER %1").arg(decoder));
    }
    // Goes from the pane's index to its window handle, from there to its video widget, and returns
    // the frame on which drops are delivered. An index without a pane gives null.
    QWidget* paneTarget(CDecoderDisplayBox* box, int index)
    {
        CVideoWidget* pane = box->panes()->videoWidget(box->panes()->wndHandle(index));
        return pane ? static_cast<QWidget*>(pane->surface()->frame()) : nullptr;
    }
    QString paneText(CDecoderDisplayBox* box, int index);
    // The channel counts from 0, while a pane's label counts from 1: channel 3 here is shown as
    // ":4" on the decoder's display.
    QStandardItem* cameraChannel(long device, int channel)
    {
        return CModelManager::instance()->findChannelItem(CModelManager::CameraTree, device, channel, 2);
    }
    // The file a panel reads its schemes from when it is constructed and writes on saving. Tests
    // that depend on the schemes present remove or write it before they make their panel.
    QString schemeFile() const { return m_flow.filePath("data/users/admin/DecoderXml.xml"); }
    CDecoderDisplayBox* openDisplay();

    ShellFlow m_flow;
    // The ids the client gave the devices when they were added, 0 until initTestCase has run. The
    // panel, the scene and the models know a device by these, the simulator by its fleet index.
    long m_decoder = 0;
    long m_hikCamera = 0;
    long m_wallDecoder = 0;
    // Made by the first openDisplay() and then shared by the tests that use the decoder's display.
    // It is declared after m_flow, and reset before the flow stops, so that the panel does not
    // outlive the client it works on.
    std::unique_ptr<CDecCofingPanel> m_panel;
};

// Brings up the flow, then adds the devices one after another and waits for each to appear in its
// tree. The later tests look their rows up without waiting, so a device that does not arrive fails
// here and not in the middle of a drop.
void TstDecoderWall::initTestCase()
{
    // The edit has to be in place before start(), which brings the simulated devices up. The
    // decoder gets 2 analog and 14 digital channels, which makes the 16 panes the display test
    // counts; the wall decoder gets 0 and 4, so there pane n is output n without a shift.
    m_flow.editFleet = [](QList<SSimDeviceConfig>& devices) {
        devices << corekit::SimDevice(kDecoder, 2, 14, 3);
        devices.last().name = QStringLiteral("Hall decoder");
        devices << corekit::SimDevice(kHikCamera, 1, 0, 2);
        devices.last().vendor = 2;
        devices << corekit::SimDevice(kWallDecoder, 0, 4, 3);
        devices[0].fps = 10;
    };
    QVERIFY(m_flow.start());
    QVERIFY(m_flow.waitConnected());
    m_decoder = corekit::AddSimDevice(m_flow.logic(), m_flow.sim(), kDecoder, QStringLiteral("Hall decoder"));
    QVERIFY(m_decoder > 0);
    QTRY_VERIFY_WITH_TIMEOUT(CModelManager::instance()->findDeviceItem(CModelManager::DecoderTree, m_decoder), 20000);
    m_wallDecoder = corekit::AddSimDevice(m_flow.logic(), m_flow.sim(), kWallDecoder, QStringLiteral("Wall decoder"));
    QVERIFY(m_wallDecoder > 0);
    QTRY_VERIFY_WITH_TIMEOUT(CModelManager::instance()->findDeviceItem(CModelManager::DecoderTree, m_wallDecoder),
                             20000);
    QTRY_VERIFY_WITH_TIMEOUT(cameraChannel(m_flow.recorder(), 3), 20000);
    m_hikCamera = m_flow.logic()->addDevice(0, 0, m_flow.sim().DeviceAddress(kHikCamera),
                                            m_flow.sim().DevicePort(kHikCamera), QString(), QStringLiteral("admin"),
                                            QString::fromLatin1(corekit::DevicePassword()),
                                            QStringLiteral("Porch camera"), 2);
    QVERIFY(m_hikCamera > 0);
    // A row in the tree does not yet show that the client is logged in to the camera; a login
    // handle above 0 does. Both are awaited, since the box turns down a device that is not online
    // and the test of a refused source needs this camera to be accepted by the box and refused by
    // the decoder.
    QTRY_VERIFY_WITH_TIMEOUT(CModelManager::instance()->findDeviceItem(CModelManager::CameraTree, m_hikCamera)
                                 && [this] {
                                        Kalvo_DeviceInfo info;
                                        return m_flow.logic()->getDeviceInfo(int32_t(m_hikCamera), &info) == 1
                                               && info.LoginHandle > 0;
                                    }(),
                             20000);
}

// The panel goes first, while the client behind it still runs; only then is the flow stopped. The
// order matters because the panel's windows work on the flow's devices.
void TstDecoderWall::cleanupTestCase()
{
    m_panel.reset();
    CMessageBox::setAnswerHook(nullptr);
    m_flow.stop();
}

// Many checks compare the toast with an exact text or expect none, so one left over from the test
// before would mislead them. The answer hook is dropped as well: panelSchemes installs one that
// refers to its local variables, which are gone once that test has returned.
void TstDecoderWall::init()
{
    ClearToast();
    CMessageBox::setAnswerHook(nullptr);
}

// An index without a pane gives a marker text no label equals, so the comparison fails with a
// readable message where a null pointer would have ended the run.
QString TstDecoderWall::paneText(CDecoderDisplayBox* box, int index)
{
    CVideoWidget* pane = box->panes()->videoWidget(box->panes()->wndHandle(index));
    if (!pane)
        return QStringLiteral("<no pane>");
    return pane->surface()->overlayText();
}

// The first call builds and shows the shared panel; each call has the decoder's record read again
// and the panes labelled from it. The tests go on using a box pointer after a further opening, so
// the panel has to keep the same box for its whole life.
CDecoderDisplayBox* TstDecoderWall::openDisplay()
{
    if (!m_panel) {
        m_panel = std::make_unique<CDecCofingPanel>();
        m_panel->resize(1100, 640);
        m_panel->show();
    }
    m_panel->onShowDecoderDisplay(m_decoder);
    return m_panel->display();
}

// The rows stand on both sides of the steps: 4 channels still fit 4 panes and 5 need 8, 9 have a
// layout of their own and 10 go to 16, 36 fill 36 and 37 go to 64. No channels at all still give
// one pane.
void TstDecoderWall::paneCounts_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("panes");
    const QList<QPair<int, int>> table = {{0, 1}, {1, 1}, {2, 4}, {4, 4}, {5, 8}, {6, 8}, {8, 8}, {9, 9},
                                          {10, 16}, {16, 16}, {17, 25}, {25, 25}, {26, 36}, {36, 36}, {37, 64}, {40, 64}};
    for (const auto& [channels, panes] : table)
        QTest::addRow("%d", channels) << channels << panes;
}

void TstDecoderWall::paneCounts()
{
    QFETCH(int, channels);
    QFETCH(int, panes);
    QCOMPARE(CDecoderDisplayBox::paneCount(channels), panes);
}

void TstDecoderWall::paneTexts_data()
{
    QTest::addColumn<int>("enable");
    QTest::addColumn<int>("mode");
    QTest::addColumn<uint>("selected");
    QTest::addColumn<QString>("text");
    QTest::newRow("disabled") << 0 << 0 << 1u << "UnEnable";
    QTest::newRow("tour, one chosen") << 1 << 2 << 1u << "Tour Configured";
    QTest::newRow("tour, none chosen") << 1 << 2 << 0u << "UnEnable";
    QTest::newRow("single, none chosen") << 1 << 0 << 0u << "Not Configured";
    QTest::newRow("single, second source") << 1 << 0 << 2u << "127.0.9.2:1";
    QTest::newRow("single, last source") << 1 << 0 << 32u << "127.0.9.32:1";
    // Numbers the list does not have: nothing read past it.
    QTest::newRow("single, 33") << 1 << 0 << 33u << "Not Configured";
    QTest::newRow("single, all bits") << 1 << 0 << 0xFFFFFFFFu << "Not Configured";
}

void TstDecoderWall::paneTexts()
{
    QFETCH(int, enable);
    QFETCH(int, mode);
    QFETCH(uint, selected);
    QFETCH(QString, text);
    // A record of zeros, so that just the fields set below can influence the text.
    std::vector<char> record(size_t(kRecordSize), '\0');
    // An entry other than the first, so that code which forgot to add the entry's offset would
    // read zeros and fail.
    const int entry = 5;
    configrecord::RecordView r(record.data(), kRecordSize);
    r.setU8(channelOffset(entry) + kChannelEnable, enable);
    r.setI32(channelOffset(entry) + kChannelConnectMode, mode);
    r.setU32(channelOffset(entry) + kChannelSelected, selected);
    // Every source gets its own address, its number counted from 1, so the text shows which one
    // was read. The remote channel is 0 throughout and has to come out as ":1".
    for (int k = 0; k < kMaxEntries; ++k) {
        r.setText(entryOffset(entry, k) + kAddress, kAddressWidth, QStringLiteral("127.0.9.%1").arg(k + 1));
        r.setI32(entryOffset(entry, k) + kRemoteChannel, 0);
    }
    QCOMPARE(CDecoderDisplayBox::digitalPaneText(record.data(), kRecordSize, entry), text);
}

// Expects the 14 digital panes unbound, so it has to run before a test binds an output. The two
// analog panes come first and carry a fixed text instead of a source.
void TstDecoderWall::displayShowsTheDecoder()
{
    CDecoderDisplayBox* box = openDisplay();
    QVERIFY(box && box->isVisible());
    QCOMPARE(box->size(), QSize(800, 600));
    QCOMPARE(box->panes()->wndCountOfPage(0), 16);  // 2 analog + 14 digital
    QCOMPARE(paneText(box, 0), QStringLiteral("Analog Channel"));
    QCOMPARE(paneText(box, 1), QStringLiteral("Analog Channel"));
    for (int i = 2; i < 16; ++i)
        QCOMPARE(paneText(box, i), QStringLiteral("Not Configured"));

    // A decoder that is no longer stored: said, and the display goes away.
    m_panel->onShowDecoderDisplay(9999);
    QCOMPARE(Toast(),
             QStringLiteral("The device's id is not existing!Please delete this PreProgram and add the device again!"));
    QVERIFY(!box->isVisible());
    m_panel->hide();
    m_panel->show();
}

// Follows one drop the whole way: the pane's label, the record the decoder stores, and the output
// that logs in to the source and plays. Pane 2 is digital entry 0 and pane 3 entry 1. The bindings
// stay in the decoder for the tests after this one.
void TstDecoderWall::droppedChannelIsPulledByTheDecoder()
{
    CDecoderDisplayBox* box = openDisplay();
    const QByteArray before = storedRecord();
    // Without this check an empty reply would go on into the comparison below, which addresses
    // bytes by their offset in a full record.
    QCOMPARE(before.size(), kRecordSize);

    // Channel 3 of the recorder (4 analog channels) onto the first digital pane.
    std::unique_ptr<QMimeData> rows(RowsOf(cameraChannel(m_flow.recorder(), 3)));
    QVERIFY(rows);
    DropOn(paneTarget(box, 2), QPoint(5, 5), rows.get(), Qt::CopyAction);
    QVERIFY2(Toast().isEmpty(), qPrintable(Toast()));
    const QString address = m_flow.sim().DeviceAddress(0);
    QCOMPARE(paneText(box, 2), address + QStringLiteral(":4"));

    // Entry 0 as the decoder now holds it, byte for byte; all else as it was.
    QByteArray expected = before;
    // The expected record starts as a copy of the old one and just entry 0 is changed in it, so a
    // write that touched another channel's bytes shows up as a difference.
    const int block = int(channelOffset(0));
    expected[block + kChannelEnable] = 1;
    expected.replace(block + kChannelSelected, 4, I32Of(1));
    expected[block + kChannelFlag] = 1;
    // Built from zeros, so what follows a text within its field must be zero too: a longer user
    // name or address left over from an earlier binding would be found.
    QByteArray source(kEntrySize, '\0');
    source[kEnable] = 1;
    source.replace(kUserName, 5, "admin");
    source.replace(kPassword, int(strlen(corekit::DevicePassword())), corekit::DevicePassword());
    source.replace(kAddress, int(address.size()), address.toLatin1());
    source.replace(kPort, 4, I32Of(m_flow.sim().DevicePort(0)));
    // The channel is stored counted from 0, so the recorder's fourth channel is a 3 here while the
    // pane says ":4".
    source.replace(kRemoteChannel, 4, I32Of(3));
    source.replace(kConfigName, 4, "Auto");
    source.replace(kDeviceType, 4, I32Of(1));  // a recorder: not an IP camera
    source.replace(kStream, 4, I32Of(1));
    QByteArray entries(kMaxEntries * kEntrySize, '\0');
    // The new source takes the first place and the other places of the list are expected empty: a
    // drop replaces the channel's whole list of sources and does not append to it.
    entries.replace(0, kEntrySize, source);
    expected.replace(int(entryOffset(0, 0)), entries.size(), entries);
    const QByteArray after = storedRecord();
    QCOMPARE(after.size(), kRecordSize);
    // Collects the offsets that differ, 20 at the most, and compares that list with an empty one.
    // A failure then prints where in the record the bytes went wrong, which a comparison of the
    // whole arrays would not tell.
    QList<int> differ;
    for (int i = 0; i < kRecordSize; ++i)
        if (after[i] != expected[i] && differ.size() < 20)
            differ << i;
    QCOMPARE(differ, QList<int>());

    // The decoder's output really logs in to the recorder and pulls that channel.
    QTRY_VERIFY_WITH_TIMEOUT(outputs().value(0).contains("state=playing") && !outputs().value(0).contains("frames=0 "),
                             15000);
    QVERIFY2(outputs().value(0).startsWith("OUTPUT 0 device=dev0 channel=3 frames="), qPrintable(outputs().value(0)));

    // The camera's device row stands for its channel 0; an IP camera's entry says so.
    std::unique_ptr<QMimeData> camera(
        RowsOf(CModelManager::instance()->findDeviceItem(CModelManager::CameraTree, m_flow.camera())));
    QVERIFY(camera);
    // Dropped on the pane's strip above its picture: still that pane's.
    QWidget* strip = paneTarget(box, 3)->parentWidget();
    // The point is mapped into the box and the drop delivered to the box itself, not to the pane's
    // frame, so the box has to find the pane from the position.
    QVERIFY(DropOn(box, strip->mapTo(box, QPoint(strip->width() / 2, 2)), camera.get(), Qt::CopyAction));
    QCOMPARE(paneText(box, 3), m_flow.sim().DeviceAddress(1) + QStringLiteral(":1"));
    const QByteArray second = storedRecord();
    QCOMPARE(I32(second, int(entryOffset(1, 0)) + kDeviceType), 0);
    QCOMPARE(I32(second, int(entryOffset(1, 0)) + kRemoteChannel), 0);
    QTRY_VERIFY_WITH_TIMEOUT(outputs().value(1).startsWith("OUTPUT 1 device=dev1 channel=0")
                                 && outputs().value(1).contains("state=playing"),
                             15000);
    // The record written stays: the next opening labels the panes from it.
    m_panel->onShowDecoderDisplay(m_decoder);
    QCOMPARE(paneText(box, 2), address + QStringLiteral(":4"));
}

namespace {

// Where the X server shows a point of a widget: its window's place as the server has
// it, not as Qt believes it (a belief that went wrong is what lost the drops).
QPoint OnScreen(QWidget* w, QPoint local)
{
    QProcess xwininfo;
    // The id asked for is that of the top-level window, since a child widget need not have a
    // window of its own at the X server. The widget's offset within its window is added at the
    // end.
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(w->window()->winId())});
    if (!xwininfo.waitForFinished(30000))
        return QPoint(-1, -1);
    const QString out = QString::fromLatin1(xwininfo.readAllStandardOutput());
    // Absolute means measured from the screen's corner, and the sign is allowed for because a
    // window can lie partly outside the screen's left or upper edge.
    static const QRegularExpression x(QStringLiteral("Absolute upper-left X:\\s+(-?\\d+)"));
    static const QRegularExpression y(QStringLiteral("Absolute upper-left Y:\\s+(-?\\d+)"));
    const QRegularExpressionMatch mx = x.match(out), my = y.match(out);
    if (!mx.hasMatch() || !my.hasMatch())
        return QPoint(-1, -1);
    return QPoint(mx.captured(1).toInt(), my.captured(1).toInt()) + w->mapTo(w->window(), local);
}

// What the program reports of an operator's drag, for the hand beside it to wait on:
// the list's view saw the pointer's last move, the list started its drag, the drag
// came over the target at the point the pointer stands on (a drag taken for one at
// another point drops elsewhere). Set on the GUI thread, read on the hand's.
class DragReports : public QObject
{
public:
    // Three objects are watched: the list itself for the drag object that becomes its child, its
    // viewport for the mouse, which an item view receives there, and the target for the drag
    // events. `overAt` is in the target's own coordinates, as the positions of its drag events
    // are.
    DragReports(QAbstractItemView* list, QWidget* target, QPoint overAt)
        : m_list(list), m_target(target), m_overAt(overAt)
    {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        target->installEventFilter(this);
    }
    // Uses the watched widgets, so the object must be destroyed before them. In the test it is
    // declared after the panel and therefore goes first.
    ~DragReports() override
    {
        m_list->removeEventFilter(this);
        m_list->viewport()->removeEventFilter(this);
        m_target->removeEventFilter(this);
    }
    // Atomic because the GUI thread writes them while the hand's thread reads. -1 stands for no
    // move seen yet.
    std::atomic<int> movedX{-1}, movedY{-1};
    std::atomic<bool> started{false}, over{false};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The child is told of while it is still being made: what it is shows once the
        // drag's own loop runs.
        if (watched == m_list && event->type() == QEvent::ChildAdded) {
            // The check runs later, from the event queue, and the child may be deleted by then;
            // the guarded pointer is null in that case and the cast gives null too. `started` is
            // combined with its old value, so another child made after the drag does not clear it
            // again.
            QPointer<QObject> child = static_cast<QChildEvent*>(event)->child();
            QMetaObject::invokeMethod(
                this, [this, child] { started = started || qobject_cast<QDrag*>(child.data()); }, Qt::QueuedConnection);
        }
        if (watched == m_list->viewport() && event->type() == QEvent::MouseMove) {
            // Global coordinates, since the hand compares them with the screen points it gave to
            // the X server's pointer.
            const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            movedX = at.x();
            movedY = at.y();
        }
        // The value is assigned anew with each enter or move, so `over` falls back to false when
        // the drag moves on to another point. An enter event derives from the move event, which
        // makes the one cast right for both.
        if (watched == m_target && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove))
            over = static_cast<QDragMoveEvent*>(event)->position().toPoint() == m_overAt;
        // Nothing is held back: the filter only listens, and the list and the target handle their
        // events as usual.
        return false;
    }

private:
    QAbstractItemView* m_list;
    QWidget* m_target;
    QPoint m_overAt;
};

// On the hand's thread: until `done` holds, or false after `ms`.
bool HandWaits(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the time, so one that already holds costs no sleep. It runs
    // on the hand's thread and should therefore read nothing but the atomics of DragReports, no
    // widget.
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The operator's drag with the X server's own pointer, from `from` to `to` (screen
// points), each step taken once the program has seen the one before: moves on the
// list until its drag has started, then over to the target, released once the target
// has the drag over it. Runs beside the event loop (the drag runs one of its own until
// the drop); an empty text when it went through, else what did not come.
QString DragWithThePointer(DragReports& reports, QPoint from, QPoint to)
{
    using windowmanager::Xdotool;
    const auto at = [](QPoint p) {
        return QStringList{"mousemove", "--sync", QString::number(p.x()), QString::number(p.y())};
    };
    // Puts the pointer on the row first and presses there, as the press decides which row the list
    // will drag.
    if (!Xdotool(at(from) + QStringList{"mousedown", "1"}))
        return QStringLiteral("xdotool failed");
    QString missing;
    // Short steps along the row: the list starts a drag on a move beyond the drag
    // distance that follows the press and a first move.
    QPoint start = from;
    // At most 12 steps of 4 pixels, 48 in all, which fits in the 60 pixels the caller leaves to
    // the right of the press. The points are counted from the press and not from the last
    // position, so they do not drift, and the loop ends as soon as the drag has started.
    for (int step = 1; step <= 12 && !reports.started; ++step) {
        start = from + QPoint(4 * step, 0);
        if (!Xdotool(at(start)))
            return QStringLiteral("xdotool failed");
        // The result is not used: whether the move was seen or the time ran out, the next step or
        // the check after the loop decides. Waiting here keeps several moves from arriving as one.
        HandWaits([&] { return reports.started || (reports.movedX == start.x() && reports.movedY == start.y()); },
                  15000);
    }
    if (!reports.started) {
        missing = QStringLiteral("the list started no drag");
    } else {
        // Ten equal parts of the way from the last point reached, so the pointer does not jump
        // back to the row; with step 10 the position is exactly `to`. These moves are not awaited
        // singly, just the drag's arrival over the target after the last one.
        for (int step = 1; step <= 10; ++step)
            Xdotool(at(start + (to - start) * step / 10));
        if (!HandWaits([&] { return reports.over.load(); }, 15000))
            missing = QStringLiteral("the drag never came over the target");
    }
    // Let go also when the drag did not reach the target: a button still down would keep the
    // drag's own event loop running and the test would not get back to its checks.
    Xdotool({"mouseup", "1"});
    return missing;
}

}  // namespace

// The source counts channels from 0 and the row's name from 1, so "channel 1" is the row about
// channel 2. The camera stands for channel 0 of device dev1, the recorder's channels belong to
// dev0. Output -1 takes the way where nothing may be bound.
void TstDecoderWall::draggedWithThePointer_data()
{
    QTest::addColumn<QString>("source");  // "camera", or "channel <n>" of the recorder, counted from 0
    QTest::addColumn<int>("output");      // -1: dropped on the box's title
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QString>("toast");
    QTest::newRow("camera onto output 1") << "camera" << 0 << false << QString();
    QTest::newRow("channel 2 onto output 2, maximised") << "channel 1" << 1 << true << QString();
    QTest::newRow("channel 3 onto output 3") << "channel 2" << 2 << false << QString();
    QTest::newRow("channel 4 onto output 4") << "channel 3" << 3 << false << QString();
    QTest::newRow("camera onto the title") << "camera" << -1 << false
                                           << "Drop the camera on one of the decoder's outputs.";
}

// The operator drags a camera or a channel from the panel's camera list onto an output
// of the display box with the X server's own pointer, under a window manager, and the
// decoder's output then plays it; dropped beside the outputs, the operator is told.
// Each row opens the page afresh, as a new start of the program does: where the box's
// window sits is settled anew each time.
void TstDecoderWall::draggedWithThePointer()
{
    QFETCH(QString, source);
    QFETCH(int, output);
    QFETCH(bool, maximised);
    QFETCH(QString, toast);
    if (!UnderWindowManager())
        QSKIP("needs an X server with a window manager: the ctest entry ending in _wm");
    CDecCofingPanel panel;
    panel.resize(1100, 640);
    panel.show();
    // Positions on the screen mean something only once the window is shown there, so both the
    // panel and the box are awaited before a point is taken from them.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.onShowDecoderDisplay(m_wallDecoder);
    CDecoderDisplayBox* box = panel.display();
    QVERIFY(box && box->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->panes()->wndCountOfPage(0), 4);
    if (maximised)
        QVERIFY(MaximiseAndWait(&panel));
    // The operator opens the drawer's "Cameras" and finds the row.
    panel.findChild<CDrawerBox*>()->setCurrentItem(1);
    CMyFilterTreeView* list = panel.cameraTree();
    list->expandAll();
    QStandardItem* item = source == "camera"
                              ? CModelManager::instance()->findDeviceItem(CModelManager::CameraTree, m_flow.camera())
                              : cameraChannel(m_flow.recorder(), source.section(' ', 1).toInt());
    QVERIFY(item);
    QModelIndex index = item->index();
    // The item belongs to the source model, but the view may show a filtered copy of it. Without
    // the mapping, the view would be asked for the place of an index that is not its own and give
    // no usable rectangle.
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(list->model()))
        index = proxy->mapFromSource(index);
    list->scrollTo(index);
    // The pointer presses at the row's place on the screen, so the row has to be scrolled into
    // sight before that place is worked out.
    QTRY_VERIFY(list->viewport()->rect().contains(list->visualRect(index).center()));
    // Where Qt takes the box to be is where the server shows it.
    const QPoint boxOnScreen = OnScreen(box, QPoint(0, 0));
    QVERIFY2(box->windowHandle()->position() == boxOnScreen,
             qPrintable(QStringLiteral("Qt puts the box at %1,%2, the screen shows it at %3,%4")
                            .arg(box->windowHandle()->position().x())
                            .arg(box->windowHandle()->position().y())
                            .arg(boxOnScreen.x())
                            .arg(boxOnScreen.y())));
    // For the title the target is the whole box, because the drop is meant to reach the box and
    // not one of its panes.
    QWidget* target = output >= 0 ? paneTarget(box, output) : static_cast<QWidget*>(box);
    QVERIFY(target);
    const QPoint overAt = output >= 0 ? target->rect().center() : box->findChild<CDialogTitle*>()->geometry().center();
    const QPoint to = OnScreen(target, overAt);
    // On the row's text, with room on its right for the first short moves.
    const QRect row = list->visualRect(index);
    const QPoint from =
        OnScreen(list->viewport(), QPoint(qMin(row.left() + 30, list->viewport()->width() - 60), row.center().y()));
    // What each output is bound to, without its running frame count.
    const auto bindings = [this] {
        return outputs(kWallDecoder).replaceInStrings(QRegularExpression(QStringLiteral(" frames=.*")), QString());
    };
    // Taken before the drag, so that a drop beside the outputs can be shown to have changed no
    // binding. The toast is cleared at the same point, as what it says afterwards must come from
    // this drag.
    const QStringList before = bindings();
    ClearToast();

    // Set up before the hand starts, or its first move could pass unnoticed.
    DragReports reports(list, target, overAt);
    std::atomic<bool> done{false};
    QString missing;
    // The hand needs a thread of its own: it waits for what the program reports, and the program
    // can report nothing while its GUI thread waits. `done` is set after `missing` has been
    // written, so the text is complete when the flag is seen.
    std::thread hand([&] {
        missing = DragWithThePointer(reports, from, to);
        done = true;
    });
    // Keeps the event loop running while the hand works, without which the list would see no press
    // and start no drag.
    const bool handDone = QTest::qWaitFor([&] { return done.load(); }, 120000);
    // Joined before the checks, because a failing QVERIFY returns from the function at once, and
    // destroying a std::thread that has not been joined ends the whole program.
    hand.join();
    QVERIFY(handDone);
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY2(StackedAbove(box, &panel), "the display box sank behind the panel's window");

    if (output < 0) {
        QTRY_COMPARE(Toast(), toast);
        // The picture once the toast has faded in.
        FancyMessageBox* shown = FancyMessageBox::instance();
        if (QTest::qWaitFor([shown] { return shown->opacity() > 0.99; }, 10000))
            QVERIFY(Save(box->screen()->grabWindow(0).toImage(), "decoderwall-drop-beside-the-outputs"));
        QCOMPARE(bindings(), before);
        return;
    }
    // The space after the channel's number belongs to the comparison: it keeps "channel=1" from
    // matching a channel 10.
    const QString expected = source == "camera" ? QStringLiteral("OUTPUT %1 device=dev1 channel=0 ").arg(output)
                                                : QStringLiteral("OUTPUT %1 device=dev0 channel=%2 ")
                                                      .arg(output)
                                                      .arg(source.section(' ', 1));
    QTRY_VERIFY_WITH_TIMEOUT(outputs(kWallDecoder).value(output).startsWith(expected)
                                 && outputs(kWallDecoder).value(output).contains("state=playing")
                                 && !outputs(kWallDecoder).value(output).contains("frames=0 "),
                             60000);
    // Checked after the output plays, so that a complaint raised on the way to a successful
    // binding would be found as well.
    QVERIFY2(Toast().isEmpty(), qPrintable(Toast()));
    if (output == 0)
        QVERIFY(Save(box->screen()->grabWindow(0).toImage(), "decoderwall-drag-under-wm"));
}

// Goes through the reasons to turn a binding down and checks after them that the decoder's record
// is still the one read at the start. setRemoteChannel is called directly for the cases no row of
// the tree can bring about, such as a device id that does not exist or a null pane.
void TstDecoderWall::refusedBindings()
{
    CDecoderDisplayBox* box = openDisplay();
    const QByteArray before = storedRecord();
    std::unique_ptr<QMimeData> rows(RowsOf(cameraChannel(m_flow.recorder(), 1)));
    DropOn(paneTarget(box, 0), QPoint(5, 5), rows.get(), Qt::CopyAction);
    QCOMPARE(Toast(), QStringLiteral("This channel is an analog channel."));

    box->setRemoteChannel(box->panes()->wndHandle(5), 9999, 0);
    QCOMPARE(Toast(), QStringLiteral("The device is not Online."));
    // The recorder's analog channels are 0 to 3, so 4 is the first number beyond them and is taken
    // for a digital channel.
    box->setRemoteChannel(box->panes()->wndHandle(5), m_flow.recorder(), 4);
    QCOMPARE(Toast(), QStringLiteral("Digital channel can not set."));
    // A layout of 25 panes on a decoder with 16 channels: pane 20 exists on the screen but no
    // channel stands behind it. The message is the same as for a null handle.
    box->changePageNo(25);
    box->setRemoteChannel(box->panes()->wndHandle(20), m_flow.recorder(), 0);
    QCOMPARE(Toast(), QStringLiteral("Set channel failed, check channel is exist."));
    box->setRemoteChannel(nullptr, m_flow.recorder(), 0);
    QCOMPARE(Toast(), QStringLiteral("Set channel failed, check channel is exist."));
    QCOMPARE(storedRecord(), before);

    // A decoder that refuses the save: said, and the pane keeps its text.
    m_panel->onShowDecoderDisplay(m_decoder);
    // The refusal now comes from the decoder and not from the box's own checks. The text of pane 6
    // is remembered first, since the pane may take the new source's name only after the save went
    // through.
    m_flow.sim().Control(QStringLiteral("FAULT %1 save fail").arg(kDecoder));
    const QString shown = paneText(box, 6);
    std::unique_ptr<QMimeData> again(RowsOf(cameraChannel(m_flow.recorder(), 2)));
    DropOn(paneTarget(box, 6), QPoint(5, 5), again.get(), Qt::CopyAction);
    QCOMPARE(Toast(), QStringLiteral("set channel failed"));
    QCOMPARE(paneText(box, 6), shown);
    // With the read refused there is nothing to label the panes from, so the opening reports it
    // and hides the display.
    m_flow.sim().Control(QStringLiteral("FAULT %1 get fail").arg(kDecoder));
    m_panel->onShowDecoderDisplay(m_decoder);
    QCOMPARE(Toast(), QStringLiteral("Get digital channel config failed."));
    QVERIFY(!box->isVisible());
    // The tests that follow use the same decoder and would run into the fault, so it is lifted
    // here.
    m_flow.sim().Control(QStringLiteral("FAULT %1 off").arg(kDecoder));
    QCOMPARE(storedRecord(), before);
}

// Each row has its own message, which names the dropped item where there is one and says what to
// drag instead. "Default Group" is the group the recorder's row sits in.
void TstDecoderWall::dropThatBindsNothingSaysWhy_data()
{
    QTest::addColumn<QString>("dropped");
    QTest::addColumn<QString>("toast");
    QTest::newRow("a recorder's own row")
        << "recorder" << "Gate recorder has channels of its own: drag one of them onto an output.";
    QTest::newRow("a decoder") << "decoder"
                               << "Hall decoder is a decoder: an output shows a camera, not another decoder.";
    QTest::newRow("a group") << "group" << "Default Group is a group: drag one of its cameras onto an output.";
    QTest::newRow("text of another program")
        << "text" << "Only a camera or a channel of the Cameras list can be shown on an output.";
    QTest::newRow("a channel beside the outputs") << "beside" << "Drop the camera on one of the decoder's outputs.";
}

// A drop the decoder cannot take binds nothing, and the operator learns why and what
// to drag instead; the list keeps its rows.
void TstDecoderWall::dropThatBindsNothingSaysWhy()
{
    QFETCH(QString, dropped);
    QFETCH(QString, toast);
    CDecoderDisplayBox* box = openDisplay();
    const QByteArray before = storedRecord();
    const QString shown = paneText(box, 5);
    CModelManager* models = CModelManager::instance();
    QStandardItem* recorder = models->findDeviceItem(CModelManager::CameraTree, m_flow.recorder());
    // The group row is reached as the recorder's parent, so that parent has to exist before the
    // case is chosen.
    QVERIFY(recorder && recorder->parent());
    std::unique_ptr<QMimeData> data;
    if (dropped == "recorder") {
        data.reset(RowsOf(recorder));
    } else if (dropped == "decoder") {
        data.reset(RowsOf(models->findDeviceItem(CModelManager::DecoderTree, m_decoder)));
    } else if (dropped == "group") {
        data.reset(RowsOf(recorder->parent()));
    } else if (dropped == "beside") {
        data.reset(RowsOf(cameraChannel(m_flow.recorder(), 1)));
    } else {
        // Plain text without the rows a model would put in, as another program's drag would bring
        // it.
        data = std::make_unique<QMimeData>();
        data->setText(QStringLiteral("127.0.12.1"));
    }
    QVERIFY(data);
    QWidget* target = dropped == "beside" ? static_cast<QWidget*>(box) : paneTarget(box, 5);
    // Beside the outputs: on the box's title.
    const QPoint at = dropped == "beside" ? box->findChild<CDialogTitle*>()->geometry().center() : QPoint(5, 5);
    // Offered as a move, which would have the list take the rows out once done.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // The drag is accepted even though nothing will be bound: a refused enter would bring no drop,
    // and with it no chance to explain.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    // The action is what the drag's source gets to see. A result of MoveAction would have the list
    // remove its rows; IgnoreAction tells it that nothing was taken.
    QCOMPARE(drop.dropAction(), Qt::IgnoreAction);
    QCOMPARE(Toast(), toast);
    QCOMPARE(paneText(box, 5), shown);
    QCOMPARE(storedRecord(), before);
}

// The client keeps the old password and writes it into the decoder's entry. The box therefore
// accepts the drop and labels pane 7, which is output 5, and the error shows only when the decoder
// itself tries to log in to the recorder.
void TstDecoderWall::wrongRemotePasswordIsReported()
{
    CDecoderDisplayBox* box = openDisplay();
    // The recorder's password changes behind the client, which stays logged in.
    m_flow.sim().OnHostThread([&] {
        m_flow.sim().Host()->Devices()[0]->ChangePassword("admin", corekit::DevicePassword(), "changed-pw-1");
    });
    std::unique_ptr<QMimeData> rows(RowsOf(cameraChannel(m_flow.recorder(), 0)));
    DropOn(paneTarget(box, 7), QPoint(5, 5), rows.get(), Qt::CopyAction);
    QCOMPARE(paneText(box, 7), m_flow.sim().DeviceAddress(0) + QStringLiteral(":1"));
    QTRY_COMPARE_WITH_TIMEOUT(outputs().value(5),
                              QStringLiteral("OUTPUT 5 device=dev0 channel=0 frames=0 state=wrong_password"), 15000);
    // The password is set back because later tests bind channels of the same recorder and expect
    // them to play.
    m_flow.sim().OnHostThread([&] {
        m_flow.sim().Host()->Devices()[0]->ChangePassword("admin", "changed-pw-1", corekit::DevicePassword());
    });
}

// Each row binds a pane of its own, 8 to 11, which are outputs 6 to 9. The bindings stay, so by
// the later rows the decoder also has the failing outputs of the rows before. Two different states
// of the output, "refused_17" and "wrong_password", lead to the same label and reason.
void TstDecoderWall::boundOutputTellsItsState_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("pane");
    QTest::addColumn<QString>("state");  // what the decoder's output itself reports
    QTest::addColumn<QString>("label");  // the pane's line above the source; none while it plays
    QTest::addColumn<QString>("why");
    const QString refused = QStringLiteral("the source refused the decoder's login");
    QTest::newRow("refused: a camera of another maker")
        << "other maker" << 8 << "refused_17" << "Login Refused" << refused;
    QTest::newRow("refused: a wrong password") << "password" << 9 << "wrong_password" << "Login Refused" << refused;
    QTest::newRow("not answering") << "nobody" << 10 << "unknown_address" << "Not Connected" << "it cannot be reached";
    QTest::newRow("connected") << "recorder" << 11 << "playing" << "" << "";
}

// The decoder takes the record, then tells in its state record how the output is doing:
// a source that refused the decoder's login, one that does not answer and one it plays
// each read as such, also when the display is opened again.
void TstDecoderWall::boundOutputTellsItsState()
{
    QFETCH(QString, source);
    QFETCH(int, pane);
    QFETCH(QString, state);
    QFETCH(QString, label);
    QFETCH(QString, why);
    CDecoderDisplayBox* box = openDisplay();
    const int output = pane - 2;
    std::unique_ptr<QMimeData> rows;
    QString shown;
    // Runs however the test ends, also when a failed check returns early, so the recorder gets its
    // password back for the next row. For the other sources it does nothing.
    const auto restore = qScopeGuard([&] {
        if (source == "password")
            m_flow.sim().OnHostThread([&] {
                m_flow.sim().Host()->Devices()[0]->ChangePassword("admin", "changed-pw-2", corekit::DevicePassword());
            });
    });
    if (source == "other maker") {
        rows.reset(RowsOf(CModelManager::instance()->findDeviceItem(CModelManager::CameraTree, m_hikCamera)));
        shown = m_flow.sim().DeviceAddress(kHikCamera) + QStringLiteral(":1");
    } else if (source == "password") {
        // The recorder's password changes behind the client, which stays logged in.
        m_flow.sim().OnHostThread([&] {
            m_flow.sim().Host()->Devices()[0]->ChangePassword("admin", corekit::DevicePassword(), "changed-pw-2");
        });
        rows.reset(RowsOf(cameraChannel(m_flow.recorder(), 1)));
        shown = m_flow.sim().DeviceAddress(0) + QStringLiteral(":2");
    } else if (source == "recorder") {
        rows.reset(RowsOf(cameraChannel(m_flow.recorder(), 2)));
        shown = m_flow.sim().DeviceAddress(0) + QStringLiteral(":3");
    } else {
        // Where nothing answers there is no camera to drag: the entry is written through
        // the library, and the display opened on it.
        std::vector<char> record(size_t(kRecordSize), '\0');
        const int32_t decoder = int32_t(m_decoder);
        const int32_t type = ConfigType::kDigitalChannel;
        // Read with -1 for the whole record, changed in one entry, and written back under that
        // output's number below, so the other channels go back with the values they had.
        QVERIFY(Kalvo_Client_GetDeviceConfig_V2(decoder, -1, type, record.data(), kRecordSize, -1) > 0);
        configrecord::RecordView r(record.data(), kRecordSize);
        r.setU8(channelOffset(output) + kChannelEnable, 1);
        r.setI32(channelOffset(output) + kChannelConnectMode, 0);
        r.setU32(channelOffset(output) + kChannelSelected, 1);
        r.setU8(entryOffset(output, 0) + kEnable, 1);
        r.setText(entryOffset(output, 0) + kAddress, kAddressWidth, QStringLiteral("127.0.0.1"));
        r.setI32(entryOffset(output, 0) + kPort, HeldClosedPort());
        r.setI32(entryOffset(output, 0) + kRemoteChannel, 0);
        QVERIFY(Kalvo_Client_SetDeviceConfig_V2(decoder, output, type, record.data(), kRecordSize) >= 0);
        shown = QStringLiteral("127.0.0.1:1");
    }
    // Null rows are right just for the source that is written through the library; for the others
    // they would mean that the row was not found in the tree.
    QVERIFY(rows || source == "nobody");
    ClearToast();
    if (rows)
        DropOn(paneTarget(box, pane), QPoint(5, 5), rows.get(), Qt::CopyAction);
    else
        m_panel->onShowDecoderDisplay(m_decoder);
    QTRY_VERIFY_WITH_TIMEOUT(outputs().value(output).endsWith(QStringLiteral("state=") + state), 15000);
    // The state stands on a line above the source, for instance "Login Refused" over the address
    // and ":2". A playing output shows the source alone.
    const QString text = label.isEmpty() ? shown : label + QLatin1Char('\n') + shown;
    const QString told = shown + QStringLiteral(" (%1)").arg(why);
    // Used twice, after the drop and after opening the display again. The message differs: after a
    // drop it must be exactly the one about this output, while an opening reports the failing
    // outputs together and is searched for this one's part.
    const auto check = [&](bool fromDrop) {
        // The decoder tells an output's state later than it takes the record, so the label is
        // complete only once the box waits for no more states.
        QTRY_VERIFY_WITH_TIMEOUT(!box->awaitsStates(), 15000);
        QCOMPARE(paneText(box, pane), text);
        if (why.isEmpty())
            QVERIFY2(!Toast().contains(shown), qPrintable(Toast()));
        else if (fromDrop)  // the drop's message names its own output only
            QCOMPARE(Toast(), QStringLiteral("The decoder cannot show %1.").arg(told));
        else  // with every other output the decoder cannot show
            QVERIFY2(Toast().contains(told), qPrintable(Toast()));
    };
    check(bool(rows));
    // A failed check inside the lambda returns from the lambda and not from the test, so the test
    // has to ask for itself whether to go on.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(Save(Picture(box), QStringLiteral("decoderwall-display-") + QString(source).replace(' ', '-')));
    // Opened again: told again.
    ClearToast();
    m_panel->onShowDecoderDisplay(m_decoder);
    check(false);
}

// Calls showDecoder() directly with the decoder's answer held back and measures from a timer
// whether the event loop kept running meanwhile. It also checks that the box ends in order: cursor
// restored, no longer busy, and usable again once the fault is lifted.
void TstDecoderWall::recordCallsKeepTheWindowAlive()
{
    CDecoderDisplayBox* box = openDisplay();
    // The decoder holds its answer back: the window keeps painting under the busy cursor.
    m_flow.sim().Control(QStringLiteral("FAULT %1 get stall").arg(kDecoder));
    int ticks = 0;
    bool busyCursor = false;
    QTimer probe;
    // The timer can fire only if the waiting call lets events through. `busyCursor` keeps a true
    // once seen, since the cursor is gone again by the time it is checked.
    connect(&probe, &QTimer::timeout, this, [&] {
        ++ticks;
        busyCursor = busyCursor
                     || (box->isBusy() && QApplication::overrideCursor()
                         && QApplication::overrideCursor()->shape() == Qt::BusyCursor);
    });
    probe.start(10);
    QElapsedTimer t;
    t.start();
    const bool shown = box->showDecoder(m_decoder);
    probe.stop();
    qInfo("record read held back for %lld ms", t.elapsed());
    // With a tick every 10 ms, 20 of them stand for about 200 ms of running event loop. A call
    // that blocked the thread would leave the count near 0.
    QVERIFY(ticks >= 20);
    QVERIFY(busyCursor);
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!box->isBusy());
    // The held answer never came: the read failed, and said so.
    QVERIFY(!shown);
    QCOMPARE(Toast(), QStringLiteral("Get digital channel config failed."));
    m_flow.sim().Control(QStringLiteral("FAULT %1 off").arg(kDecoder));
    QVERIFY(box->showDecoder(m_decoder));
}

// Works through one item's life on the wall: dropped, resized by two handles, moved, then clicked
// in view mode. Each step starts from the place and size the one before left behind, so a changed
// number carries on into the checks below it.
void TstDecoderWall::wallDropsAndDrags()
{
    CDecCofingPanel panel;
    panel.resize(1100, 640);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTVWallScene* scene = panel.scene();
    CXmlDecoderPreProgramManager* store = panel.store();
    DecoderPreProgram* scheme = store->createPreProgram(QStringLiteral("Drops"));
    scene->loadPreProgram(scheme);
    std::unique_ptr<QMimeData> decoder(
        RowsOf(CModelManager::instance()->findDeviceItem(CModelManager::DecoderTree, m_decoder)));
    QVERIFY(decoder);

    // Outside the edit mode a drop is refused with a message and the scheme stays empty; the same
    // drop is repeated after the mode is switched on.
    SceneDrop(scene, decoder.get(), QPointF(150.7, 40.2));
    QCOMPARE(Toast(), QStringLiteral("Not Edit Status!"));
    QVERIFY(scheme->wnds.empty());

    scene->setEditStatus(true);
    SceneDrop(scene, decoder.get(), QPointF(150.7, 40.2));
    QCOMPARE(scheme->wnds.size(), size_t(1));
    const DecoderPreProgramWnd* w = scheme->wnds[0].get();
    // The drop point loses its fractions, 150.7 becoming 150, and the item gets 100 x 80. The
    // right and bottom edges are stored inclusive: 150 + 100 - 1 = 249 and 40 + 80 - 1 = 119.
    QCOMPARE(QList<int>({w->devID, w->left, w->top, w->right, w->bottom}),
             QList<int>({int(m_decoder), 150, 40, 249, 119}));
    QCOMPARE(w->name, QStringLiteral("Hall decoder"));
    CDecoderItem* item = scene->item(m_decoder);
    QVERIFY(item);
    QCOMPARE(item->pos(), QPointF(150, 40));
    QCOMPARE(QSizeF(item->itemWidth(), item->itemHeight()), QSizeF(100, 80));
    SceneDrop(scene, decoder.get(), QPointF(500, 500));  // once per wall
    QCOMPARE(scheme->wnds.size(), size_t(1));
    // Not a decoder row: refused.
    std::unique_ptr<QMimeData> channel(RowsOf(cameraChannel(m_flow.recorder(), 0)));
    SceneDrop(scene, channel.get(), QPointF(600, 600));
    QCOMPARE(scene->items().size(), 1);

    // Bottom-right handle by (+50, +20): 150 x 100 at the same place.
    QGraphicsView* view = panel.view();
    // The item is brought into the view and selected, as the handles belong to a selected item,
    // and the events are processed so that the view is up to date before its points are used.
    view->centerOn(item);
    item->setSelected(true);
    item->update();
    QApplication::processEvents();
    const double s = item->handleSize();
    // The centre of the bottom-right handle: its square begins two handle sizes and one pixel in
    // from the item's edge, and half a handle leads to its middle.
    const QPointF handle = item->mapToScene(QPointF(100 - 2 * s - 1 + s / 2, 80 - 2 * s - 1 + s / 2));
    Mouse(view, QEvent::MouseButtonPress, handle, Qt::LeftButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, handle + QPointF(50, 20), Qt::NoButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, handle + QPointF(50, 20), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(QSizeF(item->itemWidth(), item->itemHeight()), QSizeF(150, 100));
    QCOMPARE(item->pos(), QPointF(150, 40));
    // The scheme's window follows the item once the button is released: 150 + 150 - 1 = 299 and 40
    // + 100 - 1 = 139.
    QCOMPARE(QList<int>({w->left, w->top, w->right, w->bottom}), QList<int>({150, 40, 299, 139}));

    // Top-left handle: (+60, 0) leaves an outline of 28; on to (+80, 0) would leave 8.
    const QPointF topLeft = item->mapToScene(QPointF(s + 1 + s / 2, s + 1 + s / 2));
    Mouse(view, QEvent::MouseButtonPress, topLeft, Qt::LeftButton, Qt::LeftButton);
    // A move by 110 takes the left edge of a 150 wide item to 40 wide. The outline is narrower by
    // one handle on each side, hence 150 - 2s - 110.
    Mouse(view, QEvent::MouseMove, topLeft + QPointF(60 + 50, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(item->outline()->rect().width(), 150 - 2 * s - 110);
    // By 140 the item would be 10 wide, less than its two handles' margin leaves room for, so this
    // step is not taken and the outline stays as it was. The release at that point then uses the
    // last accepted size: 40 wide, with the left edge at 150 + 110 = 260.
    Mouse(view, QEvent::MouseMove, topLeft + QPointF(140, 0), Qt::NoButton, Qt::LeftButton);
    QCOMPARE(item->outline()->rect().width(), 150 - 2 * s - 110);
    Mouse(view, QEvent::MouseButtonRelease, topLeft + QPointF(140, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(QSizeF(item->itemWidth(), item->itemHeight()), QSizeF(40, 100));
    QCOMPARE(item->pos(), QPointF(260, 40));

    // Moving stops at the wall's edge.
    const QPointF middle = item->mapToScene(QPointF(20, 50));
    Mouse(view, QEvent::MouseButtonPress, middle, Qt::LeftButton, Qt::LeftButton);
    // From 260 a move by -200 leads to 60 and is taken. The next, by -300, would put the left edge
    // at -40; that step is dropped and the item stays at 60 and is not pushed on to 0.
    Mouse(view, QEvent::MouseMove, middle + QPointF(-200, 0), Qt::NoButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, middle + QPointF(-300, 0), Qt::NoButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, middle + QPointF(-300, 0), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(item->pos(), QPointF(60, 40));
    QCOMPARE(w->left, 60);

    // In view mode nothing moves; the clicks still speak.
    scene->setEditStatus(false);
    QSignalSpy right(scene, &QTVWallScene::rightClicked);
    QSignalSpy twice(scene, &QTVWallScene::doubleClicked);
    const QPointF on = item->mapToScene(QPointF(20, 50));
    Mouse(view, QEvent::MouseButtonPress, on, Qt::LeftButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseMove, on + QPointF(100, 100), Qt::NoButton, Qt::LeftButton);
    Mouse(view, QEvent::MouseButtonRelease, on + QPointF(100, 100), Qt::LeftButton, Qt::NoButton);
    QCOMPARE(item->pos(), QPointF(60, 40));
    QStringList offered;
    // Arranged before the press, because the menu opens in answer to the click and the entries
    // have to be read while it shows.
    WhenMenuShows([&](QMenu* m) { offered = MenuEntries(m); });  // the panel's menu
    Mouse(view, QEvent::MouseButtonPress, on, Qt::RightButton, Qt::RightButton);
    Mouse(view, QEvent::MouseButtonRelease, on, Qt::RightButton, Qt::NoButton);
    QCOMPARE(right.size(), 1);
    QCOMPARE(right.first().first().value<long>(), m_decoder);
    QCOMPARE(offered, QStringList{"Preview"});
    Mouse(view, QEvent::MouseButtonDblClick, on, Qt::LeftButton, Qt::LeftButton);
    QCOMPARE(twice.size(), 1);
    scene->clear();
}

// Checks which entries the decoder's menu has in view mode, from the tree and in edit mode, then
// that deleting takes the decoder off both the scene and the scheme, and last that the login
// signals colour the item.
void TstDecoderWall::wallMenuAndStates()
{
    CDecCofingPanel panel;
    panel.resize(1100, 640);
    panel.show();
    DecoderPreProgram* scheme = panel.store()->createPreProgram(QStringLiteral("Menu"));
    auto wnd = std::make_unique<DecoderPreProgramWnd>();
    *wnd = DecoderPreProgramWnd{int(m_decoder), 10, 10, 109, 89, QStringLiteral("Hall decoder")};
    scheme->wnds.push_back(std::move(wnd));
    // The selector carries the scheme as a plain pointer in the entry's data, from which the panel
    // gets its current scheme. The entry is added by hand because the scheme was made directly in
    // the store; choosing the last index then shows it.
    panel.schemeSelector()->addItem(scheme->name, QVariant::fromValue(static_cast<void*>(scheme)));
    panel.schemeSelector()->setCurrentIndex(panel.schemeSelector()->count() - 1);
    QCOMPARE(panel.currentScheme(), scheme);

    QStringList offered;
    WhenMenuShows([&](QMenu* m) { offered = MenuEntries(m); });
    panel.onShowDecRightMenu(m_decoder);
    QCOMPARE(offered, QStringList{"Preview"});
    // The id the menu was opened for is reset to -1 once the menu has closed, so a later action
    // cannot fall on the decoder of an earlier menu.
    QCOMPARE(panel.menuDecoder(), -1L);
    panel.onModify(true);
    WhenMenuShows([&](QMenu* m) { offered = MenuEntries(m); });
    // The tree's menu has no "Delete" even in edit mode: that entry takes a decoder off the wall,
    // which is the wall's own menu's matter.
    panel.onShowDecRightMenu(m_decoder, 0);  // the decoder tree's menu
    QCOMPARE(offered, QStringList{"Preview"});
    WhenMenuShows([&](QMenu* m) {
        offered = MenuEntries(m);
        m->actions().at(1)->trigger();
    });
    panel.onShowDecRightMenu(m_decoder);
    QCOMPARE(offered, QStringList({"Preview", "Delete"}));
    QVERIFY(!panel.scene()->item(m_decoder));
    QVERIFY(scheme->wnds.empty());

    // The login state colours a decoder; other ids change nothing.
    panel.onModify(false);
    scheme->wnds.push_back(std::make_unique<DecoderPreProgramWnd>(DecoderPreProgramWnd{int(m_decoder), 10, 10, 109, 89, "d"}));
    panel.scene()->loadPreProgram(scheme);
    // The signals are emitted by hand, so the colours can be checked without a real loss of
    // connection. The item may change a little later, hence the waiting comparisons.
    emit m_flow.logic()->deviceDisconected(m_decoder);
    QTRY_COMPARE(panel.scene()->item(m_decoder)->stateColor(), QColor(127, 127, 127));
    // An id that is not on the wall comes first; it must pass without effect, and the decoder's
    // own signal after it must still be handled.
    emit m_flow.logic()->deviceConnected(9999);
    emit m_flow.logic()->deviceConnected(m_decoder);
    QTRY_COMPARE(panel.scene()->item(m_decoder)->stateColor(), QColor(49, 135, 194));
}

// Follows the scheme file through two panels: the first creates, saves and switches schemes, the
// second reads back what was written and deletes it. The file is removed at the start so that the
// names proposed begin at 1.
void TstDecoderWall::panelSchemes()
{
    QFile::remove(schemeFile());
    // Asks whether a button would show if the panel did, not whether it is on the screen now. The
    // second panel below is not shown, and a plain visibility check would call its buttons hidden.
    auto visible = [](CDecCofingPanel& p) {
        QStringList out;
        for (const char* name : {"m_btnNew", "m_btnModify", "m_btnDelete", "m_btnSave"})
            if (p.button(name)->isVisibleTo(&p))
                out << p.button(name)->text();
        return out;
    };
    {
        CDecCofingPanel panel;
        panel.show();
        QCOMPARE(panel.schemeSelector()->count(), 0);
        QCOMPARE(visible(panel), QStringList{"New"});
        QCOMPARE(panel.scene()->items().size(), 0);

        QString proposed;
        WhenModalShows<CInputDialog>([&](CInputDialog* d) {
            proposed = d->line()->text();
            d->okButton()->click();
        });
        panel.onNewScheme();
        QCOMPARE(proposed, QStringLiteral("New Scheme 1"));
        QCOMPARE(panel.currentScheme()->name, QStringLiteral("New Scheme 1"));
        QVERIFY(panel.editMode());
        QCOMPARE(visible(panel), QStringList{"save"});
        // A new scheme lives in memory until it is saved; the file appears with the click on the
        // save button below.
        QVERIFY(!QFile::exists(schemeFile()));
        std::unique_ptr<QMimeData> decoder(
            RowsOf(CModelManager::instance()->findDeviceItem(CModelManager::DecoderTree, m_decoder)));
        SceneDrop(panel.scene(), decoder.get(), QPointF(20, 30));
        panel.button("m_btnSave")->click();
        QCOMPARE(visible(panel), QStringList({"New", "Modify", "Delete"}));
        QVERIFY(QFile::exists(schemeFile()));

        WhenModalShows<CInputDialog>([&](CInputDialog* d) {
            proposed = d->line()->text();
            d->line()->setText(QStringLiteral("Lobby"));
            d->okButton()->click();
        });
        panel.onNewScheme();
        QCOMPARE(proposed, QStringLiteral("New Scheme 2"));
        // Leaving the unsaved scheme asks; OK saves it.
        QStringList asked;
        // Answers the question with 0, the first button, which is "OK", and records what was
        // asked. The hook refers to local variables and must not outlive this test.
        CMessageBox::setAnswerHook([&](const QString& title, const QString& text, const QStringList& buttons) {
            asked << title << text << buttons;
            return 0;
        });
        panel.schemeSelector()->setCurrentIndex(0);
        QCOMPARE(asked, QStringList({"Prompt", "Current Scheme has not been saved, do you want to save it or not?",
                                     "OK", "Cancel"}));
        QVERIFY(!panel.editMode());
        QCOMPARE(panel.currentScheme()->name, QStringLiteral("New Scheme 1"));
        QCOMPARE(panel.scene()->items().size(), 1);
        // Saved before the switch: the new scheme was the one shown.
        QFile f(schemeFile());
        f.open(QIODevice::ReadOnly);
        const QByteArray saved = f.readAll();
        QVERIFY(saved.contains("name=\"Lobby\" used=\"1\""));
        QVERIFY(saved.contains("name=\"New Scheme 1\" used=\"0\""));
        // "Modify", a move, another scheme: nothing asked.
        asked.clear();
        panel.button("m_btnModify")->click();
        // Changes the window's place in the scheme itself. Switching away does not ask and does
        // not undo it either; the save below writes it, and the second panel finds the 70 again.
        panel.scene()->item(m_decoder)->wnd()->left = 70;
        panel.schemeSelector()->setCurrentIndex(1);
        QVERIFY(asked.isEmpty());
        panel.onSavePreProgram();
    }
    {
        // The scheme marked used comes back shown; the others listed in id order.
        CDecCofingPanel panel;
        QCOMPARE(panel.schemeSelector()->count(), 2);
        QCOMPARE(panel.schemeSelector()->itemText(0), QStringLiteral("New Scheme 1"));
        QCOMPARE(panel.currentScheme()->name, QStringLiteral("Lobby"));
        panel.schemeSelector()->setCurrentIndex(0);
        QCOMPARE(panel.scene()->item(m_decoder)->wnd()->left, 70);
        QString proposed;
        WhenModalShows<CInputDialog>([&](CInputDialog* d) {
            proposed = d->line()->text();
            d->cancelButton()->click();
        });
        panel.onNewScheme();
        QCOMPARE(proposed, QStringLiteral("New Scheme 2"));
        QCOMPARE(panel.schemeSelector()->count(), 2);
        // Made in the store without an entry in the selector. The next proposal still skips to 3,
        // so the names taken are looked up in the store and not in the list shown.
        DecoderPreProgram* second = panel.store()->createPreProgram(QStringLiteral("New Scheme 2"));
        WhenModalShows<CInputDialog>([&](CInputDialog* d) {
            proposed = d->line()->text();
            d->cancelButton()->click();
        });
        panel.onNewScheme();
        QCOMPARE(proposed, QStringLiteral("New Scheme 3"));
        QVERIFY(panel.store()->removePreProgram(second->id));
        // Each click removes the scheme shown, and after the first the other one is shown, so two
        // clicks empty the list.
        panel.button("m_btnDelete")->click();
        panel.button("m_btnDelete")->click();
        QCOMPARE(panel.schemeSelector()->count(), 0);
        QCOMPARE(visible(panel), QStringList{"New"});
        QCOMPARE(panel.scene()->items().size(), 0);
        QFile f(schemeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The space matters: the root element's name ends in PROGRAM too, but is followed by a
        // bracket, so this finds entries of schemes and not the root. The file itself stays, and
        // the deletions were written without a separate save.
        QVERIFY(!f.readAll().contains("PROGRAM "));
    }
}

void TstDecoderWall::unreadableSchemeFileIsKept()
{
    QDir().mkpath(QFileInfo(schemeFile()).path());
    // The first scheme is complete and the second breaks off inside an attribute, so a reader
    // could get part of the way. Saving what it got would lose the rest, which is why the whole
    // text must survive in the copy.
    const QByteArray broken = "<PPRPROGRAM><PROGRAM id=\"1\" name=\"Kept\" used=\"1\"/><PROGRAM id=\"2\" used=";
    {
        QFile f(schemeFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(broken);
    }
    CDecCofingPanel panel;
    QCOMPARE(Toast(), QStringLiteral("The scheme file could not be read in full; it is kept as %1.bak").arg(schemeFile()));
    // The save writes a new scheme file; the copy has to be byte for byte the broken one even
    // after that.
    panel.onSavePreProgram();
    QFile kept(schemeFile() + ".bak");
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), broken);
    // Both files are removed so that panels made by later tests do not start from the broken one.
    QFile::remove(schemeFile());
    QFile::remove(schemeFile() + ".bak");
}

// The second row holds the nine characters that are filtered, between two letters that must
// remain; the third shows that a space, a hyphen and brackets get through.
void TstDecoderWall::nameDialog_data()
{
    QTest::addColumn<QString>("typed");  // a key per character
    QTest::addColumn<QString>("line");
    QTest::newRow("filtered keys") << "a/b:c" << "abc";
    QTest::newRow("all nine") << "x\"*/:<>?\\|y" << "xy";
    QTest::newRow("others pass") << "Hall-2 (B)" << "Hall-2 (B)";
}

void TstDecoderWall::nameDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, line);
    CInputDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("CInputDialog"));
    QCOMPARE(dialog.size(), QSize(180, 85));
    dialog.show();
    // Real key events, since the filter works on keys: text that reaches the line in another way
    // passes it, as the insertion at the end shows.
    QTest::keyClicks(dialog.line(), typed);
    QCOMPARE(dialog.line()->text(), line);
    // The keypad's slash too: the key counts, not where it sits.
    QTest::keyClick(dialog.line(), Qt::Key_Slash, Qt::KeypadModifier);
    QCOMPARE(dialog.line()->text(), line);
    // Pasted text is not filtered.
    dialog.line()->insert(QStringLiteral("/"));
    QCOMPARE(dialog.line()->text(), line + "/");
}

void TstDecoderWall::nameDialogRefusals()
{
    CDecCofingPanel panel;
    panel.store()->createPreProgram(QStringLiteral("Scheme 1"));
    struct Case { QString text; QString warning; bool ok; };
    // Names are compared exactly: another case or a trailing space makes a different name, and
    // blanks alone do not count as empty. "a/b" is accepted as well because the text is set and
    // not typed.
    const QList<Case> cases = {{QString(), "Scheme name can't be empty", false},
                               {"Scheme 1", "Scheme name has existing", false},
                               {"scheme 1", QString(), true},
                               {"Scheme 1 ", QString(), true},
                               {"   ", QString(), true},
                               {"a/b", QString(), true}};
    for (const Case& c : cases) {
        QStringList warned;
        bool stayedOpen = false;
        WhenModalShows<CInputDialog>([&](CInputDialog* d) {
            d->line()->setText(c.text);
            if (!c.warning.isEmpty()) {
                // Arranged before OK is clicked, as the warning opens during that click and waits
                // for an answer of its own.
                WhenModalShows<QMessageBox>([&, d](QMessageBox* box) {
                    warned << box->windowTitle() << box->text();
                    box->button(QMessageBox::Ok)->click();
                    // Put off until the warning has closed, to see whether the dialog behind it is
                    // still open. It is then cancelled, as otherwise getText() would not return.
                    // Tied to the dialog, the call is dropped if that is gone.
                    QTimer::singleShot(0, d, [&, d] {
                        stayedOpen = d->isVisible();
                        d->cancelButton()->click();
                    });
                });
            }
            d->okButton()->click();
        });
        // Starts as true, so a refused name passes only if getText() really sets it to false. The
        // text typed is returned in either case, which makes this flag the one way to tell a
        // confirmed name.
        bool ok = true;
        const QString got = CInputDialog::getText(&panel, "New Scheme", "Scheme Name:", QLineEdit::Normal, "x", &ok);
        QCOMPARE(ok, c.ok);
        QCOMPARE(got, c.text);
        if (!c.warning.isEmpty()) {
            QCOMPARE(warned, QStringList({"Prompt", c.warning}));
            QVERIFY(stayedOpen);
        }
    }
    // Escape: not confirmed, the line's text returned all the same.
    WhenModalShows<CInputDialog>([](CInputDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    bool ok = true;
    QCOMPARE(CInputDialog::getText(&panel, "t", "p", QLineEdit::Normal, "Kept", &ok), QStringLiteral("Kept"));
    QVERIFY(!ok);
}

void TstDecoderWall::typedNameNamesTheScheme_data()
{
    QTest::addColumn<bool>("maximised");
    QTest::newRow("window") << false;
    // Offscreen windows do not maximise.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QTest::newRow("maximised window") << true;
}

// "New" opens the name dialog; what the operator types at once, without a click,
// replaces the proposal, and Enter saves the scheme under it.
void TstDecoderWall::typedNameNamesTheScheme()
{
    QFETCH(bool, maximised);
    QFile::remove(schemeFile());
    CDecCofingPanel panel;
    panel.resize(1100, 640);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    if (maximised) {
        if (!UnderWindowManager())
            QSKIP("needs an X server with a window manager: the ctest entry ending in _wm");
        QVERIFY(MaximiseAndWait(&panel));
    }
    // The panel is made the active window first, so that the dialog has to take the keyboard over
    // from it, as it does for an operator.
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&panel));
    const bool xServer = QGuiApplication::platformName() == QLatin1String("xcb");
    bool active = false, typed = false;
    WhenModalShows<CInputDialog>([&](CInputDialog* d) {
        active = QTest::qWaitForWindowActive(d);
        const QString picture = QString("decoderwall-name-dialog-opened-%1%2")
                                    .arg(xServer ? "x11-" : "", QTest::currentDataTag()).replace(' ', '-');
        if (xServer) {
            // The screen, with the window it was opened from.
            (void)QTest::qWaitFor([d] { return ShownOnScreen(d, {d->rect().center()}); }, 5000);
            Save(d->screen()->grabWindow(0).toImage(), picture);
        } else {
            Save(Picture(d), picture);
        }
        if (xServer) {
            // Keys of the X server, delivered where the dialog has the keyboard.
            typed = QProcess::execute("xdotool", {"type", "--delay", "20", "Lobby 2"}) == 0
                    && QProcess::execute("xdotool", {"key", "Return"}) == 0;
        } else {
            // Where the window system would deliver them: the focus widget, else the dialog.
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : d;
            QTest::keyClicks(to, QStringLiteral("Lobby 2"));
            QTest::keyClick(to, Qt::Key_Return);
            typed = true;
        }
        // A dialog the keys did not end is not left open.
        if (!QTest::qWaitFor([d] { return !d->isVisible(); }, 10000))
            d->cancelButton()->click();
    });
    // Returns once the dialog has ended, so both flags have been set by then. With the scheme file
    // removed there was no scheme before, and a current one must come from this dialog.
    panel.button("m_btnNew")->click();
    QVERIFY(active);
    QVERIFY(typed);
    QVERIFY2(panel.currentScheme(), "the dialog ended without a scheme");
    QCOMPARE(panel.currentScheme()->name, QStringLiteral("Lobby 2"));
}

// Where the centred title of a bar ends, against the first of its buttons that shows.
static bool TitleClearOfButtons(CTitleBar* bar)
{
    // The width is measured in bold 12 point, so it fits only as long as the bar draws its title
    // in that font.
    QFont f = bar->font();
    f.setPointSize(12);
    f.setWeight(QFont::Bold);
    const int text = QFontMetrics(f).horizontalAdvance(bar->title());
    // Starts at the bar's full width, so a bar without visible buttons is checked against its own
    // edge. Just the buttons showing at this moment count, so the bar has to be on the screen when
    // this is called.
    int firstButton = bar->width();
    for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->isVisible())
            firstButton = std::min(firstButton, b->x());
    // The centred text begins at half of what the bar has left over: in a bar 180 wide, a text of
    // 80 runs from 50 to 130, and the first button may begin at 130 or further right.
    return (bar->width() - text) / 2 + text <= firstButton;
}

// The frameless windows of the wall show their titles whole in their own bars.
void TstDecoderWall::titlesShowWhole()
{
    CDecCofingPanel panel;
    QString title;
    bool clear = false;
    // Title and buttons are read while the dialog is open, as it is gone once getText() has
    // returned. Then it is rejected, so no name comes of it.
    WhenModalShows<CInputDialog>([&](CInputDialog* d) {
        title = d->titleBar()->title();
        clear = TitleClearOfButtons(d->titleBar());
        Save(Picture(d), "scheme-name-dialog");
        d->reject();
    });
    bool ok = true;
    CInputDialog::getText(&panel, "New Scheme", "Scheme Name:", QLineEdit::Normal, "New Scheme 1", &ok);
    QVERIFY(!ok);
    QCOMPARE(title, QStringLiteral("New Scheme"));
    QVERIFY2(clear, "the title runs under the buttons");

    CDecoderDisplayBox* box = openDisplay();
    auto* bar = box->findChild<CDialogTitle*>();
    QVERIFY(bar);
    QCOMPARE(bar->title(), QStringLiteral("Hall decoder"));
    QVERIFY(TitleClearOfButtons(bar));
}

void TstDecoderWall::pictures()
{
    // Three decoders of the fleet on a wall with a scheme; the trees beside it.
    QFile::remove(schemeFile());
    {
        CXmlDecoderPreProgramManager store;
        const QByteArray path = schemeFile().toLocal8Bit();
        store.loadFile(path.constData());
        DecoderPreProgram* s = store.createPreProgram(QStringLiteral("Control room"));
        s->used = true;
        // The edges are inclusive, so 60 to 459 is 400 wide. The two ids counted up from the
        // decoder's are not among the devices added here; the wall shows them from the scheme's
        // own entries.
        const QList<DecoderPreProgramWnd> wnds = {{int(m_decoder), 60, 60, 459, 299, "Hall decoder"},
                                                  {int(m_decoder) + 100, 520, 60, 919, 299, "Lobby decoder"},
                                                  {int(m_decoder) + 101, 60, 340, 919, 579, "Gate decoder"}};
        for (const DecoderPreProgramWnd& w : wnds)
            s->wnds.push_back(std::make_unique<DecoderPreProgramWnd>(w));
        // The file has to be written before the panel is constructed, since the panel reads it
        // then, and `used` makes this scheme the one it shows.
        QCOMPARE(store.save(), 0);
    }
    CDecCofingPanel panel;
    panel.resize(1100, 640);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    panel.view()->fitInView(QRectF(0, 0, 1000, 620), Qt::KeepAspectRatio);
    panel.findChild<CDrawerBox*>()->setCurrentItem(0);
    emit m_flow.logic()->deviceDisconected(m_decoder + 101);
    QTRY_COMPARE(panel.scene()->items().size(), 3);
    // Sets the colour directly, so the picture shows one decoder offline whether or not the signal
    // above has been handled yet.
    panel.scene()->item(m_decoder + 101)->setStateColor(CDecoderItem::kOffline);
    QVERIFY(Save(Picture(&panel), "decoderwall-view"));
    panel.onModify(true);
    panel.scene()->item(m_decoder)->setSelected(true);
    panel.findChild<CDrawerBox*>()->setCurrentItem(1);
    panel.cameraTree()->expandAll();
    QVERIFY(Save(Picture(&panel), "decoderwall-edit"));

    panel.onShowDecoderDisplay(m_decoder);
    QVERIFY(panel.display()->isVisible());
    QVERIFY(Save(Picture(panel.display()), "decoderwall-display"));

    WhenModalShows<CInputDialog>([](CInputDialog* d) {
        Save(Picture(d), "decoderwall-name-dialog");
        d->cancelButton()->click();
    });
    panel.onNewScheme();
}

// Logs another user in on the shared client, so it stands last: a test after it would run without
// the configuration right. The page is fetched twice to show that the manager keeps one widget per
// function and does not build a second.
void TstDecoderWall::pageNeedsTheConfigurationRight()
{
    RegisterMapWallPages();
    QWidget* page = CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::Decoder);
    QVERIFY(qobject_cast<CDecCofingPanel*>(page));
    QCOMPARE(CFuncWidgetManager::instance()->getFunctionWidget(FunctionId::Decoder), page);
    QVERIFY(CFuncWidgetManager::checkPower(FunctionId::Decoder));
    // An operator with every right but the configuration one.
    const int rights = 0xFFFF & ~(1 << 3);
    QVERIFY(m_flow.logic()->addUser(QStringLiteral("op"), QStringLiteral("op-Pass-1"), rights) > 0);
    QVERIFY(corekit::LogInAs(m_flow.logic(), QStringLiteral("op"), QStringLiteral("op-Pass-1"), 0));
    QVERIFY(!CFuncWidgetManager::checkPower(FunctionId::Decoder));
    QVERIFY(CFuncWidgetManager::checkPower(FunctionId::Log));
}

QTEST_MAIN(TstDecoderWall)
#include "tst_decoderwall.moc"
