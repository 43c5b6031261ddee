#pragma once

#include <QFrame>
#include <QMap>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class CDialogTitle;
class CVideoWnd;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QTimer;

// The outputs of one decoder, one pane per channel (analog first, then digital), each
// labelled with what it shows. A camera or a channel dropped on a digital pane rewrites
// the decoder's digital-channel record so that the pane's channel pulls it.
class CDecoderDisplayBox : public QFrame
{
    Q_OBJECT
public:
    explicit CDecoderDisplayBox(QWidget* parent = nullptr);
    ~CDecoderDisplayBox() override;

    // Loads a decoder: its record read, its panes shown and labelled. false after a toast.
    bool showDecoder(long decoderId);
    void setRemoteChannel(void* hWnd, long cameraId, int channel);

    // The panes a decoder of `channels` channels (analog and digital) shows.
    static int paneCount(int channels);
    // The label of a digital pane from entry `entry` of a digital-channel record.
    static QString digitalPaneText(const char* record, int size, int entry);

    long decoder() const { return m_decoder; }
    CVideoWnd* panes() const { return m_panes; }
    // Whether a record call is under way (its answer awaited off the GUI thread).
    bool isBusy() const { return m_busy; }
    // Whether a bound output is still to be told by the decoder's state record.
    bool awaitsStates() const { return !m_watched.empty(); }

public slots:
    void changePageNo(int nCount);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // A bound output whose state the decoder has not yet told: its pane, its digital
    // channel, the source it names, the last question out when it was bound (whose answer
    // may tell the output's state before) and how often the decoder was asked since.
    struct SWatch {
        int pane = 0;
        int channel = 0;
        QString source;
        int after = 0;
        int asked = 0;
    };

    void dropToWnd(QDropEvent* event, void* hWnd);
    // The window handle of the pane a widget is part of; null for none.
    static void* paneOf(QWidget* part);
    // Why a dropped row binds nothing: a group, a decoder, a device of several channels.
    static QString cannotShow(const QMap<int, QVariant>& row);
    // Makes Qt's idea of where the box's window is agree with where it was put.
    void confirmPlace();
    // Runs a record call off the GUI thread under the busy cursor; the window keeps
    // painting and takes the operator's input again once the answer is in.
    int callDevice(const std::function<int(char*)>& call);
    void watch(int pane, int channel, const QString& source);
    // Asks the decoder how its watched outputs are doing (its channel-state record);
    // the answer comes with the library's read answers.
    void askStates();
    // An output whose source the decoder could not pull is labelled so, and the
    // operator told.
    void onStates(long device, int channel, int type, const char* buffer, int size, int result);

    CDialogTitle* m_title = nullptr;
    CVideoWnd* m_panes = nullptr;
    long m_decoder = -1;
    std::vector<char> m_record;
    std::shared_ptr<char[]> m_states;  // the question out, until its answer
    int m_question = 0;                // questions asked
    std::vector<SWatch> m_watched;
    QTimer* m_stateTimer = nullptr;
    bool m_busy = false;
    bool m_placePending = false;  // shown, and its window not yet exposed
};
