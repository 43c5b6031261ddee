/*
 * Opens the encode page on one device, moves the tree's highlight with a single arrow key and
 * presses Apply, then checks which device was sent the record. ConfigFlow runs the host window and
 * answers control commands such as CLEAR and SENT, which tell what reached a device. Clicks and
 * keys take one of two routes, picked once at the start and kept in m_x: real pointer and key
 * events under a window manager, or QTest events sent straight to the widgets. encodeShown() is
 * the meeting point of both halves of the test, since it waits until the shared page has caught up
 * with the bound device.
 */
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

#include "cdevicetreeview.h"
#include "cdevicetreewidget.h"
#include "cencodeconfig.h"
#include "cencodemediaconfig.h"
#include "cmodelmanager.h"
#include "configflow.h"
#include "functionids.h"
#include "mediapages.h"
#include "windowmanager.h"

using namespace DeviceConfig;

// The configuration window's tree moved by keys, as an operator's keyboard gives them
// (through the X server under a window manager, where one runs): the page and its
// Apply follow the highlighted device.
class TestConfigTreeKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterMediaConfigPages();
        QVERIFY(m_flow.start());
        // Decided once, so that a run does not mix X server events with QTest ones.
        m_x = UnderWindowManager();
        qInfo("keys and clicks %s", m_x ? "through the X server" : "from QTest");
    }
    void cleanupTestCase() { m_flow.stop(); }
    void cleanup()
    {
        // A failure here returns from cleanup() at once, so the host then stays on the page it was
        // showing.
        QVERIFY(m_flow.settled());
        m_flow.host()->onReturnMainPanel();
    }

    void applyGoesToTheHighlightedDevice_data();
    void applyGoesToTheHighlightedDevice();

private:
    CDeviceTreeView* view() const { return m_flow.host()->findChild<CDeviceTreeWidget*>()->tree()->view(); }
    // Index 1 is the camera, which is looked up as a device whatever channel is given; for the
    // recorder a negative channel gives the device's own row and any other one the channel's row.
    // A row that is not found gives an invalid index.
    QModelIndex item(int index, int channel) const
    {
        CModelManager* models = CModelManager::instance();
        const long id = m_flow.deviceId(index);
        QStandardItem* found = channel < 0 || index == 1 ? models->findDeviceItem(0, int(id))
                                                         : models->findChannelItem(0, int(id), channel, 2);
        return found ? found->index() : QModelIndex();
    }
    bool click(const QModelIndex& index)
    {
        CDeviceTreeView* v = view();
        // visualRect() is in viewport coordinates, so the row has to be scrolled into view before
        // its centre is taken, or the click could land outside the viewport.
        v->scrollTo(index);
        const QPoint at = v->visualRect(index).center();
        if (m_x)
            return PointerClick(v->viewport(), at);
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at);
        return true;
    }
    // Without X the key goes to the view itself. Through xdotool it goes to whatever holds the
    // keyboard focus, so the window must be active and the tree focused first. Any key but Down is
    // sent as Up.
    bool key(Qt::Key k)
    {
        if (!m_x) {
            QTest::keyClick(view(), k);
            return true;
        }
        return windowmanager::Xdotool({QStringLiteral("key"), k == Qt::Key_Down ? QStringLiteral("Down")
                                                                                : QStringLiteral("Up")});
    }
    // The encode function shown and its read of the bound channel answered.
    CEncodeConfig* encodeShown(long device)
    {
        auto* box = qobject_cast<CEncodeConfig*>(m_flow.host()->page(ConfigFunctionId::EncodeConfig));
        // Both devices share one page object, so being visible is not enough: the bound id must
        // match as well, the page must be enabled and the main stream's rates must have arrived.
        // Gives null after 30 seconds.
        if (!box || !QTest::qWaitFor([&] {
                return DeviceConfigContext::deviceId == device && box->isVisible() && box->mediaPage()->isEnabled()
                       && Child<QComboBox>(box->mediaPage(), "comboBoxBitRateMain")->count() > 0;
            }, 30000))
            return nullptr;
        return box;
    }

    ConfigFlow m_flow;
    bool m_x = false;
};

void TestConfigTreeKeys::applyGoesToTheHighlightedDevice_data()
{
    QTest::addColumn<int>("from");         // 0 the recorder's fourth channel, 1 the camera
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("key");
    // One key press is enough only while the recorder's fourth channel and the camera are
    // neighbouring rows of the expanded tree.
    QTest::newRow("Down from a recorder's channel to the camera") << 0 << 1 << int(Qt::Key_Down);
    QTest::newRow("Up from the camera to a recorder's channel") << 1 << 0 << int(Qt::Key_Up);
}

// Encode page of one device, one key in the tree, Apply: the record goes to the device
// the tree highlights, read from it, and nothing to the one it left.
void TestConfigTreeKeys::applyGoesToTheHighlightedDevice()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, key);
    CDeviceConfigWidget* host = m_flow.host();
    QWidget* window = host->window();
    window->raise();
    window->activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(window->isActiveWindow(), 30000);
    CDeviceTreeView* tree = view();
    // Channel rows under a collapsed recorder are hidden, and arrow keys pass over hidden rows.
    tree->expandAll();
    const int fourth = 3;
    QVERIFY(click(item(from, fourth)));
    // The click has to have bound the device before the function is selected, as the page opens on
    // the bound device.
    QTRY_COMPARE_WITH_TIMEOUT(DeviceConfigContext::deviceId, m_flow.deviceId(from), 30000);
    host->onFunctionSelected(ConfigFunctionId::EncodeConfig);
    QVERIFY(encodeShown(m_flow.deviceId(from)));
    // The click on the tree came before the page was opened, so the focus is set again for the key
    // that follows.
    tree->setFocus();
    QTRY_VERIFY(tree->hasFocus());

    // The fetched column named key hides the method, hence the explicit this.
    QVERIFY(this->key(Qt::Key(key)));
    const QModelIndex target = item(to, fourth);
    QTRY_COMPARE_WITH_TIMEOUT(tree->currentIndex(), target, 30000);
    CEncodeConfig* box = encodeShown(m_flow.deviceId(to));
    QVERIFY2(box, "the page did not follow the highlight");
    QCOMPARE(DeviceConfigContext::channel, to == 0 ? fourth : 0);
    QVERIFY(tree->selectionModel()->isSelected(target));
    ConfigFlow::picture(host, QStringLiteral("devconfig-tree-after-%1").arg(key == Qt::Key_Down ? "down" : "up"));

    // Both logs are emptied just before Apply, so what SENT lists afterwards comes from this save
    // and not from opening the pages.
    for (int d : {0, 1})
        m_flow.control(QStringLiteral("CLEAR %1").arg(d));
    ClearToast();
    QAbstractButton* apply = CommandButton(box, "toolButtonApply");
    if (m_x)
        QVERIFY(PointerClick(apply, apply->rect().center()));
    else
        QTest::mouseClick(apply, Qt::LeftButton);
    QVERIFY2(ConfigFlow::waitToast(QStringLiteral("Encode Save Config Success")), qPrintable(ToastHistory::instance().seen()));
    // The space after the number ends it, so a longer command number that starts with the same
    // digits does not match.
    const QString set = QStringLiteral("ConfigSet command=%1 ").arg(kCmdEncode);
    const QStringList reached = m_flow.control(QStringLiteral("SENT %1").arg(to)).filter(set);
    // The encode record is the device's whole one, every channel in it.
    QCOMPARE(reached.size(), 1);
    // Wider than the filter above: no ConfigSet of any command may have reached the device the
    // highlight left.
    QVERIFY(m_flow.control(QStringLiteral("SENT %1").arg(from)).filter(QStringLiteral("ConfigSet ")).isEmpty());
}

QTEST_MAIN(TestConfigTreeKeys)
#include "tst_configtreekeys.moc"
