/*
 * Reads the installed version once at construction, then lets a background thread ask the update
 * service at intervals. checkUpdate() sends and receives through one fixed-layout buffer, vets the
 * answer, stores it under a lock and sets an atomic flag. startUpdate() acts only on that flag,
 * hands the stored texts to the updater and ends the polling loop. The lock guards the offered
 * record alone; the installed record is not changed after construction.
 */
#include "cappversioninfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStringList>

#include <cstring>

#include "appfolder.h"
#include "cinisettings.h"
#include "cgloballogic.h"
#include "cprocesslauncher.h"
#include "recordtext.h"

namespace {

// 6000 ticks of 100 ms make ten minutes; the counter starts at 5990, so the first question comes
// after ten ticks, about one second.
constexpr int kPollSleepMs = 100;
constexpr int kPollTicks = 6000;
constexpr uint32_t kSecondNumber = 20;
// The library's update buffer: the version text, the updater's text at 32 and the
// description at 160.
constexpr int kBufferSize = 1184;
constexpr int kVersionBytes = 32;
constexpr int kUpdaterOffset = 32;
constexpr int kUpdaterBytes = 128;
constexpr int kDescriptionOffset = 160;
// The fields adjoin: 32 + 128 = 160 and 160 + 1024 = 1184, so resizing one moves what follows it.
constexpr int kDescriptionBytes = 1024;

QString Text(const CIniSettings& s, const char* key)
{
    // A text with commas can come back as a list, which toString() would turn into an empty
    // string; joining "a" and "b" gives "a,b".
    const QVariant v = s.Value(QLatin1String(key));
    return v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString();
}

}  // namespace

CAppVersionInfo* CAppVersionInfo::instance()
{
    static CAppVersionInfo* const theInstance = [] {
        auto* info = new CAppVersionInfo;
        info->start();
        // The poller uses the cloud client's statics: it stops with the application, before they go.
        qAddPostRoutine([] {
            // The flag must be cleared before the wait, or the loop would never end. The wait
            // lasts for the current sleep or a question under way.
            CAppVersionInfo* poller = instance();
            poller->m_running = false;
            poller->wait();
        });
        return info;
    }();
    return theInstance;
}

AppVersionRecord CAppVersionInfo::readInstalledVersion(bool* present)
{
    const QString file = torvik::InProgramFolder(QStringLiteral("version.txt"));
    if (present)
        *present = QFileInfo::exists(file);
    const CIniSettings s(file);
    AppVersionRecord v;
    v.appName = Text(s, "info/appname");
    v.versionText = Text(s, "info/version");
    v.releaseDate = QDateTime::fromString(Text(s, "info/releasedate"), QStringLiteral("yyyyMMdd"));
    v.email = Text(s, "info/email");
    v.homePage = Text(s, "info/homepage");
    v.whatsNew = Text(s, "info/whatsnew");
    const QString updatable = Text(s, "info/updatable").trimmed();
    // Accepts "true" in any case or a nonzero integer; an absent or other text converts to 0 and
    // means false.
    v.updatable = updatable.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || updatable.toInt() != 0;

    const QStringList parts = v.versionText.split(QLatin1Char('.'));
    // "V3.7.5.1.0" gives 3, 7, 5, 1, 0. With fewer than five parts all numbers stay 0, and a part
    // that is not a number becomes 0.
    if (parts.size() >= 5) {
        QString first = parts[0];
        if (first.startsWith(QLatin1Char('V')))
            first.remove(0, 1);
        v.numbers[0] = first.toUInt();
        for (int i = 1; i < 5; ++i)
            v.numbers[i] = parts[i].toUInt();
    }
    return v;
}

CAppVersionInfo::CAppVersionInfo(QObject* parent)
    : CSeenThread(parent)
{
    m_installed = readInstalledVersion(&m_versionFilePresent);
}

CAppVersionInfo::~CAppVersionInfo()
{
    m_running = false;
    wait();
}

AppVersionRecord CAppVersionInfo::offeredVersion() const
{
    QMutexLocker lock(&m_offeredLock);
    return m_offered;
}

QString CAppVersionInfo::questionVersionText(const AppVersionRecord& installed)
{
    return QString::asprintf("%d.%d.%d.%d", int(installed.numbers[0] - 1), int(kSecondNumber),
                             int(installed.numbers[2]), int(installed.numbers[3]));
}

bool CAppVersionInfo::isAcceptableOffer(const QByteArray& offeredVersion, const QByteArray& updaterArgument)
{
    if (offeredVersion.isEmpty() || offeredVersion.size() >= kVersionBytes)
        return false;
    for (char c : offeredVersion) {
        if (!(c == '.' || (c >= '0' && c <= '9')))
            return false;
    }
    // Unlike the version, this argument may be empty; it may have up to 127 bytes.
    if (updaterArgument.size() >= kUpdaterBytes)
        return false;
    for (char c : updaterArgument) {
        // The cast keeps bytes above 0x7f, negative where char is signed, from counting as control
        // characters.
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            return false;
    }
    return true;
}

bool CAppVersionInfo::checkUpdate()
{
    char buffer[kBufferSize] = {};
    recordtext::Set(buffer, kVersionBytes, questionVersionText(m_installed));

    const bool serviceOffers = CGlobalLogic::checkAppUpdate(buffer);

    const QByteArray offeredText = recordtext::Bytes(buffer, kVersionBytes);
    const QByteArray updater = recordtext::Bytes(buffer + kUpdaterOffset, kUpdaterBytes);
    // The offered texts reach another program's command line: only plain ones do.
    const bool offered = serviceOffers && isAcceptableOffer(offeredText, updater);

    AppVersionRecord record;
    const QStringList parts = QString::fromLocal8Bit(offeredText).split(QLatin1Char('.'));
    record.numbers[0] = m_installed.numbers[0];
    record.numbers[1] = kSecondNumber;
    record.numbers[2] = parts.size() > 2 ? parts[2].toUInt() : 0;
    record.numbers[3] = parts.size() > 3 ? parts[3].toUInt() : 0;
    record.versionText = QStringLiteral("V%1.%2.%3.%4")
                             .arg(record.numbers[0])
                             .arg(record.numbers[1])
                             .arg(record.numbers[2])
                             .arg(record.numbers[3]);
    record.updaterArgument = QString::fromLocal8Bit(updater);
    record.whatsNew = recordtext::Text(buffer + kDescriptionOffset, kDescriptionBytes);
    {
        // Locked only for the assignment, so readers never wait for the service. The record is
        // stored even when the offer is refused; the flag tells whether it counts.
        QMutexLocker lock(&m_offeredLock);
        m_offered = record;
    }
    // Set after the record is stored, so a thread that sees true finds this record or a later one.
    m_updateOffered = offered;
    return offered;
}

bool CAppVersionInfo::startUpdate()
{
    if (!m_updateOffered.load())
        return false;
    // The download is written under the data's folder; the updater replaces the programs
    // of their own folder, where it sits itself.
    const QString updates = torvik::InApplicationFolder(QStringLiteral("updates/"));
    QDir().mkpath(updates);
    const QString appName =
        QCoreApplication::instance() ? QFileInfo(QCoreApplication::applicationFilePath()).fileName() : QString();
    // The updater takes these by position: its own argument, the download folder, this program's
    // file name and the folder to replace.
    const QStringList arguments{offeredVersion().updaterArgument, updates, appName, torvik::ProgramFolder()};
    // An argument list, never a shell: the service's texts stay plain arguments.
    const bool started = CProcessLauncher::startDetached(torvik::InProgramFolder(QStringLiteral("brosket")), arguments);
    m_updateOffered = false;
    m_running = false;
    emit appUpdated(false);
    return started;
}

void CAppVersionInfo::Run()
{
    while (m_running.load()) {
        // Counting short sleeps instead of one long one lets a cleared flag end the thread within
        // about 100 ms when no question is running.
        if (m_counter++ == kPollTicks) {
            // The question comes first, so the offered record and flag are refreshed even where
            // the installation is not updatable and no signal follows.
            if (checkUpdate() && m_installed.updatable)
                emit appUpdated(true);
            m_counter = 0;
        }
        QThread::msleep(kPollSleepMs);
    }
}
