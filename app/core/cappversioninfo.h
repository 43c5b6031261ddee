#pragma once

#include <QDateTime>
#include <QMutex>
#include <QString>

#include <atomic>
#include <cstdint>

#include "seenthread.h"

// One version of the program: the installed one from "version.txt", or the one
// the update service offers.
struct AppVersionRecord
{
    QString appName;
    QString versionText;
    uint32_t numbers[5] = {0, 0, 0, 0, 0};
    QDateTime releaseDate;
    QString email;
    QString homePage;
    QString updaterArgument;
    QString whatsNew;
    bool updatable = false;
};

// The program's version data and the update poller: about a second after it starts,
// and then every ten minutes, it asks the update service whether a newer version is
// offered and, when the installation is updatable, signals appUpdated(true).
// startUpdate() starts the separate updater program and ends the polling.
class CAppVersionInfo : public CSeenThread
{
    Q_OBJECT
public:
    // The process's instance, created and started on the first call; never destroyed.
    static CAppVersionInfo* instance();

    // Reads "version.txt" of the application folder; start() begins the polling.
    explicit CAppVersionInfo(QObject* parent = nullptr);
    // Ends the polling and waits for it (an instance made by hand).
    ~CAppVersionInfo() override;

    AppVersionRecord installedVersion() const { return m_installed; }
    AppVersionRecord offeredVersion() const;
    bool hasVersionFile() const { return m_versionFilePresent; }
    bool isUpdateOffered() const { return m_updateOffered.load(); }

    // One question to the update service; sets and returns the update-offered flag.
    bool checkUpdate();
    // Starts the updater when an update is offered, and stops asking.
    bool startUpdate();

    // The installed version as "version.txt" of the application folder gives it,
    // without a poller; present tells whether the file exists.
    static AppVersionRecord readInstalledVersion(bool* present = nullptr);

    // The version text sent to the service for an installed version.
    static QString questionVersionText(const AppVersionRecord& installed);
    // Whether an answer's texts may reach the updater's command line.
    static bool isAcceptableOffer(const QByteArray& offeredVersion, const QByteArray& updaterArgument);

signals:
    void appUpdated(bool offered);

protected:
    void Run() override;

private:
    AppVersionRecord m_installed;
    bool m_versionFilePresent = false;
    mutable QMutex m_offeredLock;
    AppVersionRecord m_offered;
    std::atomic<bool> m_updateOffered{false};
    std::atomic<bool> m_running{true};
    int m_counter = 5990;
};
