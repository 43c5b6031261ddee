// The encoding page and its 3.9 MB record: read-to-shown (show the page until it has
// filled itself) beside the library's get of the same record through the facade, and
// a bit-rate query from a quality change until the page's list is filled, beside the
// library's bit-rate call for the same record through the facade; each pair measured
// in the same run against an in-process simulator. Run by hand: bench_encodepage [rounds].
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "cencodeconfig.h"
#include "cencodemediaconfig.h"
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
    if (!StartBoundSite(flow, 0))
        return 1;
    CGlobalLogic* logic = CGlobalLogic::instance();
    const long device = flow.deviceId(0);
    const int size = recordSize(kEncode);
    const std::shared_ptr<char[]> buffer(new char[size_t(size)]());
    std::vector<double> bareGet, bareRate, pageRead, pageRate;
    int32_t query[32] = {};

    for (int i = 0; i < rounds; ++i) {
        const double read = BareReadMs(device, 0, kEncode, buffer, size, -1);
        if (read < 0)
            return 2;
        bareGet.push_back(read);

        QSignalSpy rate(logic, &CGlobalLogic::deviceConfigGetEncodeBitRateValue);
        QElapsedTimer t;
        t.start();
        logic->getDeviceEncodeConfigBitRateValue(int32_t(device), 0, buffer.get(), 0, 0, query);
        if (!Until([&] { return !rate.isEmpty(); }))
            return 3;
        bareRate.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    flow.host()->onFunctionSelected(ConfigFunctionId::EncodeConfig);
    auto* box = qobject_cast<CEncodeConfig*>(flow.host()->page(ConfigFunctionId::EncodeConfig));
    if (!box || !QTest::qWaitFor([&] { return box->mediaPage()->isEnabled(); }, 10000))
        return 4;
    CEncodeMediaConfig* page = box->mediaPage();
    auto* quality = page->findChild<QComboBox*>(QStringLiteral("comboBoxQualityMain"));
    int answers = 0;
    QObject::connect(box, &CEncodeConfig::updateEncodeBitRateValue, page, [&](int stream) { answers += stream == 0; },
                     Qt::DirectConnection);
    for (int i = 0; i < rounds; ++i) {
        const double read = ReadToShown(page);
        if (read < 0)
            return read == -1 ? 7 : 5;
        pageRead.push_back(read);

        const int before = answers;
        QElapsedTimer t;
        t.start();
        quality->setCurrentIndex((quality->currentIndex() + 1) % quality->count());
        if (!Until([&] { return answers > before; }))
            return 6;
        pageRate.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double g = Median(bareGet), q = Median(bareRate), r = Median(pageRead), l = Median(pageRate);
    std::printf("type 39, %d bytes, %d rounds, medians in ms\n", size, rounds);
    std::printf("library get %.3f  page read-to-shown %.3f  ratio %.2f\n", g, r, g > 0 ? r / g : 0);
    std::printf("library bit-rate query %.3f  page change-to-list %.3f  ratio %.2f\n", q, l, q > 0 ? l / q : 0);
    flow.stop();
    return 0;
}
