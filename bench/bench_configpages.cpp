// Every configuration page of function 13, as an operator opens it from the panel:
// read-to-shown (show the page until it has filled itself), split at the moment its
// record reaches the facade, beside the library's bare read of the same record; and
// Apply-to-answer (the page's save until the library's answer) beside the bare save
// of the same record. Pages whose save moves or clears the simulated device are read
// only. Medians of the rounds, in ms, against an in-process simulator; the figures
// that matter are the ratios within this run. Run by hand: bench_configpages [rounds]
// [nopaint].
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "cbuttonpanel.h"
#include "cconfigpagebase.h"
#include "cmessagebox.h"
#include "configflow.h"
#include "configtypes.h"
#include "functionids.h"
#include "mediapages.h"
#include "networkpages.h"
#include "pageloop.h"
#include "systempages.h"

namespace {

struct Figures {
    QString name;
    int type = 0;
    int size = 0;
    double bare = 0, shown = 0, answered = 0, bareSave = -1, applied = -1;
    QSet<int> before;  // the other records the page's showing waited for
};

// Types whose save readdresses, formats, resets or reconfigures the device under the bench.
bool ReadOnly(int type)
{
    static const QSet<int> types{2, 34, 52, 66, 67, ConfigType::kRemoteChannelAbility, ConfigType::kRemoteDeviceList};
    return types.contains(type) || type == ConfigType::kConfigFile;
}

// The pages a function shows: the page, or each tab of a container in turn.
QList<CConfigPageBase*> ShownPages(QWidget* page)
{
    QList<CConfigPageBase*> out;
    const auto add = [&](QWidget* w) {
        if (auto* p = qobject_cast<CConfigPageBase*>(w); p && p->isVisible() && p->configSize() > 0)
            out << p;
        for (CConfigPageBase* p : w->findChildren<CConfigPageBase*>())
            if (p->isVisible() && p->configSize() > 0 && !out.contains(p))
                out << p;
    };
    const QList<QTabWidget*> tabs = page->findChildren<QTabWidget*>();
    if (tabs.isEmpty())
        add(page);
    for (QTabWidget* t : tabs)
        for (int i = 0; i < t->count(); ++i) {
            t->setCurrentIndex(i);
            if (t->currentWidget())
                add(t->currentWidget());
        }
    return out;
}

bool Bench(ConfigFlow& flow, CConfigPageBase* page, int channel, int rounds, Figures& f)
{
    CGlobalLogic* logic = CGlobalLogic::instance();
    const long device = DeviceConfigContext::deviceId;
    f.name = QString::fromLatin1(page->metaObject()->className());
    f.type = page->configType();
    f.size = page->configSize();
    // The page's own re-show reads; settle it first.
    if (!Until([&] { return page->isEnabled(); }))
        return false;
    const int extra = f.type == ConfigType::kAlarmInput ? 0 : -1;
    const std::shared_ptr<char[]> buffer(new char[size_t(f.size)]());
    std::vector<double> bare, shown, answered, bareSave, applied;
    for (int i = 0; i < rounds; ++i) {
        const double b = BareReadMs(device, channel, f.type, buffer, f.size, extra);
        if (b < 0)
            return false;
        bare.push_back(b);

        QElapsedTimer t;
        double arrived = -1;
        const QMetaObject::Connection c = QObject::connect(
            logic, &CGlobalLogic::deviceConfigUpdated, page, [&](long, int, int type) {
                if (type == f.type && arrived < 0)
                    arrived = double(t.nsecsElapsed()) / 1e6;
                else if (arrived < 0)
                    f.before.insert(type);
            });
        page->hide();
        t.start();
        page->show();
        const bool done = Until([&] { return page->isEnabled(); });
        QObject::disconnect(c);
        if (!done)
            return false;
        shown.push_back(double(t.nsecsElapsed()) / 1e6);
        answered.push_back(arrived);

        if (ReadOnly(f.type))
            continue;
        std::memcpy(buffer.get(), page->configBuffer(), size_t(f.size));
        QSignalSpy bareSaved(logic, &CGlobalLogic::deviceConfigSaved);
        t.start();
        logic->setDeviceConfig(int32_t(device), channel, f.type, buffer, f.size);
        if (!Until([&] { return !bareSaved.isEmpty(); }))
            return false;
        bareSave.push_back(double(t.nsecsElapsed()) / 1e6);

        QSignalSpy saved(logic, &CGlobalLogic::deviceConfigSaved);
        ClearToast();
        t.start();
        page->onSaveConfig();
        // A page that refuses its own values says so and sends nothing.
        if (!Until([&] { return !saved.isEmpty() || !Toast().isEmpty(); }))
            return false;
        if (!saved.isEmpty())
            applied.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    f.bare = Median(bare);
    f.shown = Median(shown);
    f.answered = Median(answered);
    if (!bareSave.empty())
        f.bareSave = Median(bareSave);
    if (!applied.empty())
        f.applied = Median(applied);
    (void)flow;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    RegisterMediaConfigPages();
    RegisterNetworkConfigPages();
    RegisterSystemConfigPages();
    // No question box may wait for an answer: every one is answered "No".
    CMessageBox::setAnswerHook([](const QString&, const QString&, const QStringList&) { return 1; });
    ConfigFlow flow;
    if (!flow.start()) {
        std::fprintf(stderr, "no simulated site\n");
        return 1;
    }
    // "nopaint": the same rounds with the window's painting off, to tell what painting costs.
    const bool paint = !(argc > 2 && qstrcmp(argv[2], "nopaint") == 0);
    flow.host()->window()->setUpdatesEnabled(paint);
    std::vector<Figures> all;
    QSet<QString> done;
    struct Binding { int device; int channel; };
    for (const Binding b : {Binding{0, -1}, Binding{0, 1}, Binding{1, 0}}) {
        if (!flow.bind(b.device, b.channel))
            return 2;
        CDeviceConfigPanel* panel = flow.host()->panel();
        for (int g : {3, 4, 5})
            for (QAbstractButton* button : panel->group(g)->buttonGroup()->buttons()) {
                if (button->isHidden())
                    continue;
                const int id = panel->group(g)->buttonGroup()->id(button);
                flow.host()->onFunctionSelected(id);
                for (CConfigPageBase* page : ShownPages(flow.host()->page(id))) {
                    const QString key = QString::fromLatin1(page->metaObject()->className()) + QString::number(page->configType());
                    if (done.contains(key))
                        continue;
                    done.insert(key);
                    Figures f;
                    if (!Bench(flow, page, b.channel, rounds, f)) {
                        std::fprintf(stderr, "%s (type %d) gave no figure\n", page->metaObject()->className(), page->configType());
                        continue;
                    }
                    all.push_back(f);
                }
                flow.host()->onReturnMainPanel();
            }
    }
    std::sort(all.begin(), all.end(), [](const Figures& a, const Figures& b) { return a.shown > b.shown; });
    std::printf("%d rounds%s, medians in ms; fill = read-to-shown after the record reached the facade\n", rounds,
                paint ? "" : ", painting off");
    std::printf("%-30s %4s %8s | %8s %9s %7s %6s | %8s %9s %6s | before\n", "page", "type", "bytes", "bare get", "to shown",
                "fill", "ratio", "bare set", "to answer", "ratio");
    std::printf("(last column: the types of the records answered first, which the page's read waited behind)\n");
    for (const Figures& f : all) {
        std::printf("%-30s %4d %8d | %8.3f %9.3f %7.3f %6.2f |", qPrintable(f.name), f.type, f.size, f.bare, f.shown,
                    f.shown - f.answered, f.bare > 0 ? f.shown / f.bare : 0);
        if (f.applied >= 0)
            std::printf(" %8.3f %9.3f %6.2f |", f.bareSave, f.applied, f.bareSave > 0 ? f.applied / f.bareSave : 0);
        else
            std::printf(" %8s %9s %6s |", "-", "-", "-");
        QStringList before;
        for (int type : f.before)
            before << QString::number(type);
        before.sort();
        std::printf(" %s\n", qPrintable(before.join(QLatin1Char(','))));
    }
    CMessageBox::setAnswerHook({});
    flow.stop();
    return 0;
}
