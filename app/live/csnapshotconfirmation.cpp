/*
 * Counts the snapshots asked for per window and, when a picture is reported, uses that count to
 * tell a requested picture from one that needs no question. Matching reports go into a queue that
 * a single loop empties through a modal dialog. A refused picture, or one the dialog cannot load,
 * is passed to the delete step, which checks its folder first.
 */
#include "csnapshotconfirmation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ccapturedialog.h"
#include "cgloballogic.h"
#include "fancymessagebox.h"

namespace {
CSnapshotConfirmation* g_instance = nullptr;
}

CSnapshotConfirmation* CSnapshotConfirmation::instance()
{
    if (!g_instance)
        g_instance = new CSnapshotConfirmation;
    return g_instance;
}

void CSnapshotConfirmation::destroy()
{
    delete g_instance;
    g_instance = nullptr;
}

CSnapshotConfirmation::CSnapshotConfirmation()
{
    m_dialog = new CCaptureDialog(nullptr);
    if (CGlobalLogic* logic = CGlobalLogic::current())
        connect(logic, &CGlobalLogic::capturePicture, this, &CSnapshotConfirmation::onPictureCaptured);
}

CSnapshotConfirmation::~CSnapshotConfirmation()
{
    delete m_dialog;
}

void CSnapshotConfirmation::expect(int window)
{
    ++m_expected[window];
}

void CSnapshotConfirmation::onPictureCaptured(long deviceId, int channel, int window, const QString& path)
{
    auto asked = m_expected.find(window);
    if (asked == m_expected.end())
        return;
    // Two requests for window 3 take two reports to use up; the entry then goes, and a later
    // picture of window 3 returns above without a question.
    if (--asked.value() <= 0)
        m_expected.erase(asked);
    m_queue.append(Report{deviceId, channel, window, path});
    // A second modal run inside the first would end at once.
    if (m_running)
        return;
    // exec() runs a nested event loop, so this slot can be entered again while the loop below
    // waits; the inner call just appends its report.
    m_running = true;
    while (!m_queue.isEmpty())
        confirm(m_queue.takeFirst());
    m_running = false;
}

void CSnapshotConfirmation::confirm(const Report& report)
{
    if (m_dialog->setCaptureInfo(report.deviceId, report.channel, report.window, report.path) < 0) {
        FancyMessageBox::showMessage(tr("load picture failed"));
        discard(report.path);
        return;
    }
    if (m_dialog->exec() != QDialog::Accepted)
        discard(report.path);
}

void CSnapshotConfirmation::discard(const QString& path)
{
    if (path.isEmpty())
        return;
    CGlobalLogic* logic = CGlobalLogic::current();
    const QString folder = logic ? QFileInfo(logic->getCapturePath()).canonicalFilePath() : QString();
    // The canonical path is empty for a missing file and resolves links and "..", so real
    // locations are compared. The added slash keeps a folder "shots2" from matching "shots".
    const QString file = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
        return;
    QFile::remove(file);
}
