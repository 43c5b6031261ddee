// The largest configuration page record (the alarm inputs, 166 KB) through the page:
// read-to-shown (show the page until it has filled itself) and save-to-toast (Apply
// until the result toast), each beside the library's own get and set of the same
// record through the facade, measured in the same run against an in-process
// simulator. Run by hand: bench_devconfigpage [rounds].
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "calarminputconfig.h"
#include "configflow.h"
#include "configtypes.h"
#include "functionids.h"
#include "mediapages.h"
#include "pageloop.h"

using namespace ConfigType;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    RegisterMediaConfigPages();
    ConfigFlow flow;
    if (!StartBoundSite(flow, 1))
        return 1;
    CGlobalLogic* logic = CGlobalLogic::instance();
    const long device = flow.deviceId(0);
    const int size = recordSize(kAlarmInput);
    const std::shared_ptr<char[]> buffer(new char[size_t(size)]());
    std::vector<double> bareGet, bareSet, pageRead, pageSave;

    for (int i = 0; i < rounds; ++i) {
        const double read = BareReadMs(device, 1, kAlarmInput, buffer, size, 0);
        if (read < 0)
            return 2;
        bareGet.push_back(read);

        QSignalSpy saved(logic, &CGlobalLogic::deviceConfigSaved);
        QElapsedTimer t;
        t.start();
        logic->setDeviceConfig(int32_t(device), 1, kAlarmInput, buffer, size);
        if (!saved.wait(10000))
            return 3;
        bareSet.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    flow.host()->onFunctionSelected(ConfigFunctionId::AlarmInput);
    auto* page = qobject_cast<CAlarmInputConfig*>(flow.host()->page(ConfigFunctionId::AlarmInput));
    if (!page || !QTest::qWaitFor([&] { return page->isEnabled(); }, 10000))
        return 4;
    for (int i = 0; i < rounds; ++i) {
        const double read = ReadToShown(page);
        if (read < 0)
            return read == -1 ? 7 : 5;
        pageRead.push_back(read);

        ClearToast();
        QElapsedTimer t;
        t.start();
        page->onApply();
        if (!Until([&] { return !Toast().isEmpty(); }))
            return 6;
        pageSave.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double g = Median(bareGet), s = Median(bareSet), r = Median(pageRead), a = Median(pageSave);
    std::printf("type 48, %d bytes, %d rounds, medians in ms\n", size, rounds);
    std::printf("library get %.3f  page read-to-shown %.3f  ratio %.2f\n", g, r, g > 0 ? r / g : 0);
    std::printf("library set %.3f  page save-to-toast %.3f  ratio %.2f\n", s, a, s > 0 ? a / s : 0);
    flow.stop();
    return 0;
}
