#include <QAbstractButton>
#include <QScopeGuard>
#include <QSet>
#include <QStyle>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cstring>

#include "calarminputconfig.h"
#include "calarmperiod.h"
#include "cconfigpagebase.h"
#include "configflow.h"
#include "mediapages.h"
#include "networkpages.h"
#include "systempages.h"

// Every configuration page, built and wired by the host as the program builds them,
// opened the way an operator opens them.
class TestEveryPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { m_flow.stop(); }
    void everyLinkHasItsEnds();
    void pagesPrintNothingUnasked_data();
    void pagesPrintNothingUnasked();
    void commandButtonsClearOfTheEdge_data() { pagesPrintNothingUnasked_data(); }
    void commandButtonsClearOfTheEdge();

private:
    // Opens each function the panel offers for the bound device and, for each page or tab
    // shown once it has read its record, hands over the function's page and what shows.
    void openEveryFunction(const std::function<void(QWidget* page, QWidget* shown)>& opened);

    ConfigFlow m_flow;
};

namespace {

QStringList g_defaultMessages;
QtMessageHandler g_previous = nullptr;

void Listen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The offscreen platform's own warnings are the test's surroundings, not the program's;
    // a warning of Qt's own categories (a refused connection, say) is the program's fault.
    const bool ours = context.category && std::strcmp(context.category, "default") == 0;
    if ((ours || type >= QtWarningMsg) && !message.startsWith(QLatin1String("This plugin does not support")))
        g_defaultMessages << QString::fromLatin1(context.category ? context.category : "?") + QLatin1String(": ") + message;
    if (g_previous)
        g_previous(type, context, message);
}

// The pages of a function as shown: the page, or each tab of a container in turn.
void ShowEveryTab(QWidget* page, const std::function<void(QWidget*)>& shown)
{
    const QList<QTabWidget*> tabs = page->findChildren<QTabWidget*>();
    if (tabs.isEmpty()) {
        shown(page);
        return;
    }
    for (QTabWidget* t : tabs)
        for (int i = 0; i < t->count(); ++i) {
            t->setCurrentIndex(i);
            shown(t->currentWidget());
        }
}

}  // namespace

void TestEveryPage::initTestCase()
{
    RegisterMediaConfigPages();
    RegisterNetworkConfigPages();
    RegisterSystemConfigPages();
    QVERIFY(m_flow.start());
}

void TestEveryPage::everyLinkHasItsEnds()
{
    QVERIFY2(m_flow.host()->unwiredLinks().isEmpty(), qPrintable(m_flow.host()->unwiredLinks().join(QLatin1String("; "))));
    for (int id = ConfigFunctionId::Network; id <= ConfigFunctionId::Overlay; ++id)
        QVERIFY2(m_flow.host()->page(id), qPrintable(QString::number(id)));
}

void TestEveryPage::pagesPrintNothingUnasked_data()
{
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("channel");
    QTest::newRow("recorder") << 0 << -1;
    QTest::newRow("recorder channel") << 0 << 0;
    QTest::newRow("camera") << 1 << 0;
}

void TestEveryPage::pagesPrintNothingUnasked()
{
    QFETCH(int, device);
    QFETCH(int, channel);
    QVERIFY(m_flow.bind(device, channel));
    g_defaultMessages.clear();
    g_previous = qInstallMessageHandler(Listen);
    auto restore = qScopeGuard([] { qInstallMessageHandler(g_previous); });
    int opened = 0;
    openEveryFunction([&](QWidget* page, QWidget*) {
        if (auto* alarms = qobject_cast<CAlarmInputConfig*>(page)) {
            QTest::mouseClick(alarms->findChild<QToolButton*>("toolButtoPeriodSetting"), Qt::LeftButton);
            alarms->period()->close();
            ClearToast();
            QTest::mouseClick(CommandButton(alarms, "toolButtonApply"), Qt::LeftButton);
            QVERIFY(QTest::qWaitFor([] { return !Toast().isEmpty(); }, 10000));
        }
        ++opened;
    });
    QVERIFY(opened > 0);
    QCOMPARE(g_defaultMessages, QStringList());
}

// At 1080 x 720 a page's Apply, OK and Cancel keep clear of the window's edges, as far
// at least as a layout keeps its contents by default. Each page is pictured as shown.
void TestEveryPage::commandButtonsClearOfTheEdge()
{
    QFETCH(int, device);
    QFETCH(int, channel);
    QVERIFY(m_flow.bind(device, channel));
    m_flow.host()->resize(1080, 720);
    auto restore = qScopeGuard([host = m_flow.host()] { host->resize(1180, 720); });
    QTRY_COMPARE(m_flow.host()->size(), QSize(1080, 720));
    QStringList touching;
    QSet<QAbstractButton*> seen;
    openEveryFunction([&](QWidget* page, QWidget* shown) {
        ConfigFlow::picture(shown, QStringLiteral("page-%1-%2").arg(QLatin1String(shown->metaObject()->className()),
                                                                    QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')));
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>(QStringLiteral("CommonToolButton"))) {
            if (!b->isVisible() || seen.contains(b))
                continue;
            seen.insert(b);
            QWidget* window = b->window();
            const QRect at(b->mapTo(window, QPoint(0, 0)), b->size());
            const int right = window->width() - at.x() - at.width();
            const int bottom = window->height() - at.y() - at.height();
            // What a layout keeps around a widget inside a window.
            const int margin = page->style()->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, page);
            if (right < margin || bottom < margin)
                touching << QStringLiteral("%1 %2: %3 px right, %4 px below")
                                .arg(QLatin1String(page->metaObject()->className()), b->text())
                                .arg(right).arg(bottom);
        }
    });
    QVERIFY(!seen.isEmpty());
    QVERIFY2(touching.isEmpty(), qPrintable(touching.join(QLatin1String("; "))));
}

void TestEveryPage::openEveryFunction(const std::function<void(QWidget*, QWidget*)>& opened)
{
    CDeviceConfigPanel* panel = m_flow.host()->panel();
    for (int g : {3, 4, 5}) {
        for (QAbstractButton* button : panel->group(g)->buttonGroup()->buttons()) {
            if (button->isHidden())
                continue;
            const int id = panel->group(g)->buttonGroup()->id(button);
            m_flow.host()->onFunctionSelected(id);
            QWidget* page = m_flow.host()->page(id);
            QVERIFY(page);
            ShowEveryTab(page, [&](QWidget* shown) {
                if (!shown)
                    return;
                QList<CConfigPageBase*> pages = shown->findChildren<CConfigPageBase*>();
                pages << qobject_cast<CConfigPageBase*>(shown);
                for (CConfigPageBase* p : pages)
                    if (p && p->isVisible())
                        QVERIFY2(QTest::qWaitFor([p] { return p->isEnabled(); }, 10000), p->metaObject()->className());
                opened(page, shown);
            });
            m_flow.host()->onReturnMainPanel();
        }
    }
}

QTEST_MAIN(TestEveryPage)
#include "tst_everypage.moc"
