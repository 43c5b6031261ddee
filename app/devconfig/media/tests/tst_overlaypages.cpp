/*
 * Drives the overlay page and its helper widgets through ConfigFlow and checks what they show and
 * store. The title, mask and name tests build a display record as raw bytes, store it, open the
 * page on it, act on the widgets, then save and compare the stored bytes. Stored positions run
 * from 0 to 8192 over a picture of 500 by 350 pixels, so expected numbers convert between the two
 * scales. The time preview, drag bounds and stand-alone name dialog are tested without opening the
 * page.
 */
#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include "cchannelnameset.h"
#include "configflow.h"
#include "coutputmodeconfig.h"
#include "coverplayosdwidget.h"
#include "functionids.h"
#include "mediapages.h"
#include "modalbox.h"

using namespace DeviceConfig;
using Page = COutputModeConfig;

namespace {

// slot is a byte offset inside the channel's entry, not an index: the mask test passes 0, 28, 56
// and 84 for its four masks. Four bytes replace four, so nothing after the slot shifts.
void Slot(QByteArray& r, int channel, int slot, int left, int top, int right, int bottom, bool on)
{
    const int s = Page::kEntries + Page::kEntrySize * channel + slot;
    r.replace(s + Page::kLeft, 4, I32Bytes(left));
    r.replace(s + Page::kTop, 4, I32Bytes(top));
    r.replace(s + Page::kRight, 4, I32Bytes(right));
    r.replace(s + Page::kBottom, 4, I32Bytes(bottom));
    r[s + Page::kShown] = char(on ? 1 : 0);
}

// The field is zeroed first, so no end of an older, longer text stays behind the new one. text
// must not be longer than width, or the second replace runs over the next field.
void Text(QByteArray& r, int offset, int width, const QByteArray& text)
{
    r.replace(offset, width, QByteArray(width, '\0'));
    r.replace(offset, text.size(), text);
}

QList<int> SlotOf(const QByteArray& r, int channel, int slot)
{
    const int s = Page::kEntries + Page::kEntrySize * channel + slot;
    return {I32(r, s + Page::kLeft), I32(r, s + Page::kTop), I32(r, s + Page::kRight), I32(r, s + Page::kBottom),
            int(r[s + Page::kShown])};
}

// A press, a move by d and a release, with the global positions a hand would give.
void Drag(QWidget* w, QPoint from, QPoint d, bool release = true)
{
    // Taken once, before the press: the widget moves while it is dragged, so mapping again later
    // could give another point.
    const QPoint global = w->mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent move(QEvent::MouseMove, from + d, global + d, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    // Without a release the drag stays open, which osdDragBounds needs for its second press.
    if (release) {
        QMouseEvent up(QEvent::MouseButtonRelease, from + d, global + d, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w, &up);
    }
}

}  // namespace

// All tests share one ConfigFlow. Qt Test runs cleanup after each test function and each data row,
// so a fault set by one test does not reach the next.
class TestOverlayPages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        RegisterMediaConfigPages();
        QVERIFY(m_flow.start());
    }
    void cleanupTestCase() { m_flow.stop(); }
    void cleanup()
    {
        m_flow.control(QStringLiteral("FAULT 0 off"));
        m_flow.control(QStringLiteral("BLOBRESET 0"));
        m_flow.host()->onReturnMainPanel();
    }

    void timePreview_data();
    void timePreview();
    void groups_data();
    void groups();
    void titlePlacedDraggedSaved();
    void masks();
    void nameEdits();
    void cancelSendsNothing();
    void nameTooLongAnswer();
    void osdDragBounds();
    void channelNameDialog();
    void channelNameDialogFromPage();

private:
    // Stores the record before it binds and opens, so the page reads what the test has just set.
    // An empty record leaves the stored one alone. Null means that storing or binding failed, so
    // callers check the page first.
    Page* openOverlay(const QByteArray& record, int channel = 0)
    {
        if (!record.isEmpty() && !m_flow.setStored(0, kCmdDisplay, 0, 0, record))
            return nullptr;
        if (!m_flow.bind(0, channel))
            return nullptr;
        return m_flow.open<Page>(ConfigFunctionId::Overlay);
    }
    QByteArray display() { return m_flow.stored(0, kCmdDisplay, 0); }
    QByteArray saveAndRead(Page* page)
    {
        // An older toast must go first, or waitToast could take it for the answer to this save.
        ClearToast();
        QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
        // Type 40 has no page name: the toast starts with its blank.
        if (!ConfigFlow::waitToast(" Save Config Success"))
            return {};
        return display();
    }
    ConfigFlow m_flow;
};

// Orders 0, 1 and 2 give y-m-d, m-d-y and d-m-y; separators 0, 1 and 2 give a dot, a dash and a
// slash. Numbers are not padded. In the 12 hour rows, 14 and 23 become 2 and 11 with PM.
void TestOverlayPages::timePreview_data()
{
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("separator");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("text");
    QTest::newRow("y-m-d 12 h, afternoon") << 0 << 1 << 1 << 14 << "2024-3-7 2:5:9 PM";
    QTest::newRow("12 h, noon") << 0 << 1 << 1 << 12 << "2024-3-7 12:5:9 AM";
    QTest::newRow("12 h, midnight") << 0 << 1 << 1 << 0 << "2024-3-7 0:5:9 AM";
    QTest::newRow("12 h, 23") << 0 << 1 << 1 << 23 << "2024-3-7 11:5:9 PM";
    QTest::newRow("m/d/y 24 h") << 1 << 2 << 0 << 14 << "3/7/2024 14:5:9";
    QTest::newRow("d.m.y") << 2 << 0 << 0 << 9 << "7.3.2024 9:5:9";
    // An unknown value drops only its own part. Here the date goes but the blank before the time
    // stays; below, 2024, 3 and 7 run together, and then the time goes while the blank stays.
    QTest::newRow("unknown order") << 5 << 0 << 0 << 9 << " 9:5:9";
    QTest::newRow("unknown separator") << 0 << 7 << 0 << 9 << "202437 9:5:9";
    QTest::newRow("unknown format") << 0 << 1 << 2 << 9 << "2024-3-7 ";
}

void TestOverlayPages::timePreview()
{
    QFETCH(int, order);
    QFETCH(int, separator);
    QFETCH(int, format);
    QFETCH(int, hour);
    QFETCH(QString, text);
    QByteArray r(ConfigType::recordSize(ConfigType::kOutputMode), '\0');
    const std::pair<int, int> fields[] = {{Page::kYear, 2024}, {Page::kMonth, 3},        {Page::kDay, 7},
                                          {Page::kHour, hour}, {Page::kMinute, 5},       {Page::kSecond, 9},
                                          {Page::kDateOrder, order}, {Page::kDateSeparator, separator},
                                          {Page::kTimeFormat, format}};
    for (const auto& [offset, value] : fields)
        r.replace(offset, 4, I32Bytes(value));
    QCOMPARE(Page::timePreview(configrecord::RecordView(r.data(), int32_t(r.size()))), text);
}

void TestOverlayPages::groups_data()
{
    QTest::addColumn<int>("showAll");
    QTest::addColumn<int>("channel");
    // One digit per control, 1 for visible. The order must match the names in groups(), whose
    // empty name gives the blank.
    QTest::addColumn<QString>("shown");  // name, field, title, time, masks, +; display group
    // Analog 4, digital 4; each row starts from everything shown.
    QTest::newRow("analog channel 2") << 0 << 2 << "111111 000";
    // With 4 analog and 4 digital channels, 0 to 3 are analog and 4 to 7 digital. Channel 9 lies
    // past both, so the page leaves the controls as the load before set them.
    QTest::newRow("digital channel 5") << 0 << 5 << "110000 000";
    QTest::newRow("channel 9: as it was") << 0 << 9 << "111111 111";
    QTest::newRow("the device, -1") << 0 << -1 << "000000 111";
    QTest::newRow("show all, the device") << 1 << -1 << "111111 111";
}

// Which controls a record shows; with the device itself chosen no channel's entry is
// read or written, whatever the record says.
void TestOverlayPages::groups()
{
    QFETCH(int, showAll);
    QFETCH(int, channel);
    QFETCH(QString, shown);
    Page* page = openOverlay({});
    QVERIFY(page);
    char* buffer = page->configBuffer();
    configrecord::RecordView r(buffer, page->configSize());
    const int bound = DeviceConfigContext::channel;
    auto load = [&](int all, int ch) {
        r.setU8(Page::kShowAll, all);
        r.setI32(Page::kAnalog, 4);
        r.setI32(Page::kDigital, 4);
        DeviceConfigContext::channel = ch;
        page->onUpdateConfig(ConfigType::kOutputMode, DeviceConfigContext::deviceId, ch, buffer);
    };
    // Shows everything first; without this the channel 9 row would depend on what was visible
    // before.
    load(1, 0);
    load(showAll, channel);
    QString state;
    for (const char* name : {"label", "lineEditChannelName", "checkBoxEnableChannel", "checkBoxEnableTime",
                             "checkBoxReginMaskOverLay", "toolButtonAddReginMask", "", "label_4",
                             "horizontalSliderTransparency", "checkBoxRecordStatus"})
        state += *name ? (Child(page, name)->isVisible() ? '1' : '0') : ' ';
    QCOMPARE(state, shown);
    QVERIFY(!Child(page, "label_2")->isVisible());
    QVERIFY(!Child(page, "toolButtonChannelNameSetting")->isVisible());
    ConfigFlow::picture(page, "overlay-groups-" + QString(QTest::currentDataTag()).replace(' ', '-').remove(',').remove(':'));
    if (channel < 0) {
        const QByteArray before(buffer, page->configSize());
        QSignalSpy saves(page, &CConfigPageBase::saveConfig);
        page->onSaveConfig();
        QCOMPARE(saves.count(), 1);
        const QList<int> moved = ConfigFlow::diff(QByteArray(buffer, page->configSize()), before);
        // A changed byte outside this range would mean that a channel's entry was written although
        // no channel is chosen.
        for (int offset : moved)
            QVERIFY2(offset >= Page::kTransparency && offset <= Page::kAntiShake, qPrintable(QString::number(offset)));
    }
    DeviceConfigContext::channel = bound;
}

// A 2-byte title stored at the far corner sits there; dragged to the picture's middle
// it is stored at 4096, 4096 with its 32 by 24 bitmap.
void TestOverlayPages::titlePlacedDraggedSaved()
{
    QByteArray r = display();
    // 8192 is the far edge, 500 and 350 in pixels. The title is 2 bytes of 8 pixels wide and 24
    // high, so it is held back at 484, 326 to stay inside the picture.
    Slot(r, 0, Page::kTitleSlot, 8192, 8192, 0, 0, true);
    Slot(r, 0, Page::kTimeSlot, 0, 0, 0, 0, true);
    Text(r, Page::kEntries + Page::kTitleText, 80, "AB");
    Text(r, Page::kNames, 64, "AB");
    // Marks the bitmap area, so untouched bytes can be told from written ones. 32 by 24 pixels at
    // one bit each take 32 * 24 / 8 = 96 bytes; the other 3904 must still be 0x33.
    r.replace(Page::kBitmap, 4000, QByteArray(4000, '\x33'));
    Page* page = openOverlay(r);
    QVERIFY(page);
    const QRect pic(page->picture()->mapTo(page, QPoint(0, 0)), page->picture()->size());
    QCOMPARE(pic.size(), QSize(500, 350));
    COverplayOSDWidget* title = page->osdLabel(0);
    QVERIFY(title && title->isVisible());
    QCOMPARE(title->geometry(), QRect(pic.x() + 500 - 16, pic.y() + 350 - 24, 16, 24));
    QVERIFY(page->osdLabel(1)->isVisible());
    QCOMPARE(page->osdLabel(1)->pos(), pic.topLeft());

    // The step is the target minus the present place, so the press point inside the title does not
    // matter. Offset 250 is stored as 250 * 8192 / 500 = 4096, and 175 as 175 * 8192 / 350 = 4096.
    Drag(title, QPoint(4, 4), QPoint(pic.x() + 250, pic.y() + 175) - title->pos());
    QCOMPARE(title->pos(), QPoint(pic.x() + 250, pic.y() + 175));
    const QByteArray after = saveAndRead(page);
    QVERIFY(!after.isEmpty());
    QCOMPARE(SlotOf(after, 0, Page::kTitleSlot).mid(0, 2), (QList<int>{4096, 4096}));
    QCOMPARE(I32(after, Page::kBitmapWidth), 32);
    QCOMPARE(I32(after, Page::kBitmapHeight), 24);
    const QByteArray bits = after.mid(Page::kBitmap, 96);
    QVERIFY(bits.count('\0') < 96);           // the text is drawn
    QVERIFY(bits.count('\xff') < 96);         // on a light ground
    QCOMPARE(after.mid(Page::kBitmap + 96, 3904), QByteArray(3904, '\x33'));

    // Unchecked: the flag goes to 0, the stored place stays.
    Child<QCheckBox>(page, "checkBoxEnableChannel")->setChecked(false);
    QVERIFY(!title->isVisible());
    const QByteArray unchecked = saveAndRead(page);
    QCOMPARE(SlotOf(unchecked, 0, Page::kTitleSlot), (QList<int>{4096, 4096, 0, 0, 0}));
}

// Masks from the record, "+" for the hidden ones, the close button, and the overlay
// switch that clears every flag and keeps the edges.
void TestOverlayPages::masks()
{
    QByteArray r = display();
    Slot(r, 0, Page::kTitleSlot, 400, 400, 0, 0, true);
    Slot(r, 0, Page::kTimeSlot, 4000, 7800, 0, 0, true);
    Slot(r, 0, 0, 0, 0, 8192, 8192, true);
    Slot(r, 0, 28, 4096, 4096, 6144, 6144, true);
    Slot(r, 0, 56, 100, 200, 300, 400, false);
    Slot(r, 0, 84, 500, 600, 700, 800, false);
    Page* page = openOverlay(r);
    QVERIFY(page);
    const QRect pic(page->picture()->mapTo(page, QPoint(0, 0)), page->picture()->size());
    QVERIFY(Child<QCheckBox>(page, "checkBoxReginMaskOverLay")->isChecked());
    // QRect's second point is the last pixel inside, so 500 pixels end at x + 499. For the next
    // mask 6144 * 500 / 8192 = 375 ends at 374, and 6144 * 350 / 8192 = 262.5 is cut to 262 and
    // ends at 261. Saving turns 262 into 262 * 8192 / 350 = 6132.
    QCOMPARE(page->mask(0)->geometry(), QRect(pic.topLeft(), QPoint(pic.x() + 499, pic.y() + 349)));
    QCOMPARE(page->mask(1)->geometry(), QRect(QPoint(pic.x() + 250, pic.y() + 175), QPoint(pic.x() + 374, pic.y() + 261)));
    QVERIFY(page->mask(0)->isVisible() && page->mask(1)->isVisible());
    QVERIFY(page->mask(2)->isHidden() && page->mask(3)->isHidden());
    // The capture of the channel arrives behind the overlays.
    QTRY_VERIFY_WITH_TIMEOUT(!page->picture()->pixmap().isNull(), 15000);
    // Made small just for the image, where it would cover the rest. It gets its full size back
    // before the save, which takes the edges of shown masks from the widgets.
    page->mask(0)->setRect(pic.x() + 20, pic.y() + 200, pic.x() + 139, pic.y() + 299);
    ConfigFlow::picture(page, "overlay-picture-title-time-masks");

    auto* plus = Child<QToolButton>(page, "toolButtonAddReginMask");
    QTest::mouseClick(plus, Qt::LeftButton);
    QVERIFY(page->mask(2)->isVisible());
    QCOMPARE(page->mask(2)->geometry(), QRect(pic.topLeft(), QSize(100, 100)));
    QTest::mouseClick(plus, Qt::LeftButton);
    QVERIFY(page->mask(3)->isVisible());
    QTest::mouseClick(plus, Qt::LeftButton);  // all four shown: nothing more
    const QRect third = page->mask(3)->geometry();
    QTest::mouseClick(page->mask(3)->closeButton(), Qt::LeftButton);
    QVERIFY(page->mask(3)->isHidden());
    QCOMPARE(page->mask(3)->geometry(), third);
    page->mask(0)->setRect(pic.x(), pic.y(), pic.x() + 499, pic.y() + 349);

    QByteArray after = saveAndRead(page);
    QVERIFY(!after.isEmpty());
    QCOMPARE(SlotOf(after, 0, 0), (QList<int>{0, 0, 8192, 8192, 1}));
    // 262 rows down is not quite 6144/8192 of 350: the bottom comes back a little short.
    QCOMPARE(SlotOf(after, 0, 28), (QList<int>{4096, 4096, 6144, 6132, 1}));
    // The mask that + showed replaces its stored edges with 1638 and 2340, the cut results of
    // these divisions. The closed mask below keeps its old edges, so the place of a hidden mask is
    // not written.
    QCOMPARE(SlotOf(after, 0, 56), (QList<int>{0, 0, 100 * 8192 / 500, 100 * 8192 / 350, 1}));
    QCOMPARE(SlotOf(after, 0, 84), (QList<int>{500, 600, 700, 800, 0}));

    Child<QCheckBox>(page, "checkBoxReginMaskOverLay")->setChecked(false);
    QVERIFY(!plus->isEnabled());
    QVERIFY(page->mask(0)->isHidden() && page->mask(1)->isHidden());
    after = saveAndRead(page);
    QCOMPARE(SlotOf(after, 0, 0), (QList<int>{0, 0, 8192, 8192, 0}));
    QCOMPARE(SlotOf(after, 0, 28), (QList<int>{4096, 4096, 6144, 6132, 0}));
    QCOMPARE(SlotOf(after, 0, 56), (QList<int>{0, 0, 100 * 8192 / 500, 100 * 8192 / 350, 0}));
}

// A backslash or quote is refused with a toast; 42 bytes fit, the 43rd does not.
void TestOverlayPages::nameEdits()
{
    QByteArray r = display();
    Text(r, Page::kNames, 64, "Gate");
    Slot(r, 0, Page::kTitleSlot, 0, 0, 0, 0, true);
    Page* page = openOverlay(r);
    QVERIFY(page);
    auto* name = Child<QLineEdit>(page, "lineEditChannelName");
    QCOMPARE(name->text(), QStringLiteral("Gate"));
    ClearToast();
    QTest::keyClicks(name, "\\");
    QCOMPARE(Toast(), QStringLiteral("Unsupport character"));
    QCOMPARE(name->text(), QStringLiteral("Gate"));
    ClearToast();
    name->setText("Gate \"2\"");
    QCOMPARE(Toast(), QStringLiteral("Unsupport character"));
    QCOMPARE(name->text(), QStringLiteral("Gate"));
    // U+00E9 takes two bytes in UTF-8, so 21 of them make exactly 42. The limit and the title's
    // width count bytes, not characters.
    const QString twoByte(21, QChar(0xE9));
    name->setText(twoByte);
    QCOMPARE(name->text(), twoByte);
    QCOMPARE(page->osdLabel(0)->width(), 8 * 42);
    ClearToast();
    // One more would make 44 bytes; it is refused without a toast, unlike a backslash or quote.
    name->end(false);
    name->insert(QString(QChar(0xE9)));
    QCOMPARE(name->text(), twoByte);
    QCOMPARE(Toast(), QString());
    const QByteArray after = saveAndRead(page);
    QCOMPARE(after.mid(Page::kNames, 43), twoByte.toUtf8() + '\0');
}

void TestOverlayPages::cancelSendsNothing()
{
    Page* page = openOverlay({});
    QVERIFY(page);
    auto* slider = Child<QSlider>(page, "horizontalSliderTransparency");
    const int stored = slider->value();
    // The new value must differ from the stored one, or the check after reopening would prove
    // nothing.
    slider->setValue(stored == 255 ? 130 : 255);
    QCOMPARE(Child<QLabel>(page, "label_5")->text(), QString::number(slider->value()));
    QSignalSpy saves(page, &CConfigPageBase::saveConfig);
    QSignalSpy back(page, &Page::returnToMainPanel);
    QTest::mouseClick(CommandButton(page, "toolButtonCancel"), Qt::LeftButton);
    QCOMPARE(back.count(), 1);
    QCOMPARE(saves.count(), 0);
    page = openOverlay({});
    QVERIFY(page);
    // slider comes from the first opening, so this relies on the second open giving the same page
    // object, loaded again.
    QCOMPARE(slider->value(), stored);
}

// The device's answer -40 to a save of this record is the host's toast about the name.
void TestOverlayPages::nameTooLongAnswer()
{
    Page* page = openOverlay({});
    QVERIFY(page);
    // The device's code that the library turns into -40.
    QCOMPARE(m_flow.control(QStringLiteral("FAULT 0 save fail code=-11404 cmd=%1").arg(kCmdDisplay)).value(0),
             QStringLiteral("OK"));
    ClearToast();
    QTest::mouseClick(CommandButton(page, "toolButtonApply"), Qt::LeftButton);
    QVERIFY2(ConfigFlow::waitToast("channel name is too long"), qPrintable(Toast()));
}

// A 336-pixel title on a 500 by 350 picture stays between (px, py) and (px + 164,
// py + 326); a second press during a drag does not restart it.
void TestOverlayPages::osdDragBounds()
{
    QWidget parent;
    parent.resize(700, 500);
    const QPoint p(40, 30);
    auto* osd = new COverplayOSDWidget(&parent, 0);
    osd->resize(336, 24);
    osd->move(p + QPoint(10, 10));
    osd->setOsdBounds(p.x(), p.y(), 500, 350, QString(42, 'x'));
    Drag(osd, QPoint(5, 5), QPoint(-1000, -1000));
    QCOMPARE(osd->pos(), p);
    Drag(osd, QPoint(5, 5), QPoint(1000, 1000));
    QCOMPARE(osd->pos(), p + QPoint(164, 326));
    Drag(osd, QPoint(5, 5), QPoint(-20, -20), false);
    QCOMPARE(osd->pos(), p + QPoint(144, 306));
    // The second press is no new start: the next move still counts from the first.
    Drag(osd, QPoint(15, 5), QPoint(-10, 0), true);
    // Counted from p, the first press was at 169, 331 and this move ends at 149, 311. That is a
    // step of -20, -20 from the start at 164, 326, so the widget stays at 144, 306. A new drag
    // would have taken it to 134, 306.
    QCOMPARE(osd->pos(), p + QPoint(144, 306));
}

// Five channels make three rows; 63 bytes are no warning, 64 are; the names come back
// cut to their 64-byte slots.
void TestOverlayPages::channelNameDialog()
{
    QByteArray names(4096, '\0');
    for (int i = 0; i < 5; ++i)
        Text(names, 64 * i, 64, "CAM0" + QByteArray::number(i + 1));
    CChannelNameSet dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("ChannelName Setting"));
    QCOMPARE(dialog.setChannelNames(names.constData(), nullptr, nullptr, 5, 5, 0), 1);
    dialog.resize(550, (5 / 2) * 35 + 100);
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    QList<QList<int>> cells;
    // Channel i sits in row i / 2, its field in column 1 for even i and column 4 for odd, so the
    // fifth is alone in the third row.
    for (QLineEdit* e : dialog.edits()) {
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(e), &row, &column, &rs, &cs);
        cells << QList<int>{row, column};
    }
    QCOMPARE(cells, (QList<QList<int>>{{0, 1}, {0, 4}, {1, 1}, {1, 4}, {2, 1}}));
    QCOMPARE(dialog.edits()[4]->text(), QStringLiteral("CAM05"));
    dialog.show();
    Save(Picture(&dialog), "channel-name-dialog");
    ClearToast();
    // 63 bytes and a terminating zero just fill a slot. With 64 there is no room for the zero, so
    // channelNames writes the first 63.
    dialog.edits()[0]->setText(QString(63, 'n'));
    QCOMPARE(Toast(), QString());
    dialog.edits()[0]->setText(QString(64, 'n'));
    QCOMPARE(Toast(), QStringLiteral("The channel name is too long!"));
    dialog.edits()[1]->setText(QString(70, 'm'));
    // Filled with 0x7f, so the zeros checked below must come from channelNames.
    QByteArray out(4096, '\x7f');
    QCOMPARE(dialog.channelNames(out.data()), 1);
    QCOMPARE(out.mid(0, 64), QByteArray(63, 'n') + '\0');
    QCOMPARE(out.mid(64, 64), QByteArray(63, 'm') + '\0');
    QCOMPARE(out.mid(128, 6), QByteArray("CAM03") + '\0');
}

// Opened from the page, OK gives the names to the record the page saves.
void TestOverlayPages::channelNameDialogFromPage()
{
    Page* page = openOverlay({});
    QVERIFY(page);
    bool shown = false;
    // Set up before the dialog opens, because the test gets control back only when the modal
    // dialog has closed.
    WhenModalShows<CChannelNameSet>([&](CChannelNameSet* d) {
        shown = d->edits().size() == 4;
        Save(Picture(d), "overlay-channel-names");
        d->edits()[3]->setText("Back door");
        QTest::mouseClick(d->findChild<QToolButton*>("toolButtonOK"), Qt::LeftButton);
    });
    page->onChannelNameSetting();
    QVERIFY(shown);
    const QByteArray after = saveAndRead(page);
    // The fourth name starts 64 * 3 = 192 bytes into the names; 9 letters and the zero make 10.
    QCOMPARE(after.mid(Page::kNames + 64 * 3, 10), QByteArray("Back door") + '\0');
}

// QTEST_MAIN makes the QApplication the widgets need; the moc include after it is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestOverlayPages)
#include "tst_overlaypages.moc"
