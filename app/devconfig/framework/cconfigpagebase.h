#pragma once

#include <memory>
#include <utility>

#include <QPointer>

#include "cloadingwidget.h"
#include "csavequeue.h"
#include "tracelog.h"  // the pages trace through the program's category, never the default one

class QComboBox;
class CUnreadCover;

// The base of every device configuration page: one record of one configuration
// type, read through the configuration host when the page is shown (the page waits
// disabled meanwhile), written back by the page's save; failures and save results
// become toasts. A page whose read failed stays disabled under words that say so,
// with a way to read again: what it holds may be another device's.
class CConfigPageBase : public CLoadingWidget
{
    Q_OBJECT
public:
    explicit CConfigPageBase(QWidget* parent = nullptr);
    ~CConfigPageBase() override;

    // Allocates the zeroed record once; out receives its address.
    void initConfig(int type, char** out, int size);

    int configType() const { return m_type; }
    char* configBuffer() const { return m_record.get(); }
    int configSize() const { return m_size; }
    // The record's owners: the page and each of its requests the library has not answered.
    std::shared_ptr<char[]> configRecord() const { return m_record; }

    // The four bytes of an IPv4 word in reverse order.
    static int toNetworkOrder(int value);
    // The name of a type in read-failure and save-result toasts.
    static QString readName(int type);
    static QString saveName(int type);
    // The toast of a save's answer: "<page> Save Config <result>".
    static QString savedText(int type, int result);
    // What the page's save in hand carries to the save queue besides its record; the
    // host takes it when it queues the save.
    CSaveQueue::Steps takeSaveSteps() { return std::exchange(m_steps, {}); }
    // Whether a later save of the page takes the place of one still waiting (a record of
    // settings); a page whose saves ask for operations says no.
    bool savesReplace() const { return m_savesReplace; }
    // The words over a page whose read failed, while they show; null otherwise.
    QWidget* unreadCover() const;
    // Reads the record again, as when the page is shown anew.
    void readAgain();

signals:
    void getConfig(int type, char* buffer, int size);
    void saveConfig(int type, char* buffer, int size);

public slots:
    virtual void onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig);
    virtual void onSaveConfig();
    virtual void onNotifyUpdateResult(int type, int result);
    virtual void onNotifySavedResult(int type, int result);

protected:
    void showEvent(QShowEvent* event) override;
    // The base's save, carrying `steps` with it.
    void saveWith(CSaveQueue::Steps steps);
    void setSavesReplace(bool on) { m_savesReplace = on; }
    // Whether an answer is this page's: its type, the current device and channel.
    bool isMine(int type, long deviceId, int channel) const;
    // The read for the current device and channel failed: the page stays disabled, its
    // record hidden under the words of the failure.
    void showUnread(int result);

private:
    int m_type = -1;
    std::shared_ptr<char[]> m_record;
    int m_size = 0;
    CSaveQueue::Steps m_steps;
    bool m_savesReplace = true;
    QPointer<CUnreadCover> m_unread;
    bool m_readFailed = false;
    // Whose answer the page's widgets show.
    struct Shows {
        bool read = false;
        long device = 0;
        int channel = 0;
    } m_shows;
};

// The 0 or 1 of each item's user data into 128 flag bytes; whether one is set.
bool comboCheckFlags(unsigned char flags[128], QComboBox* combo);
