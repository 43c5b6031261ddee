/*
 * Plays one channel's stream or file through one of three player libraries, picked by the kind
 * that open or OpenFile stores in m_kind; many later calls branch on it and answer false or zero
 * for a kind they do not serve. Stream blocks enter at InputData, which feeds the player and then,
 * while a recording runs, a raw file or, for kinds 0 and 1, an AVI built from the frames m_reader
 * finds. If the video proves to be H.265, a raw .h265 file replaces the AVI. Feeding, starting and
 * stopping share the recording state, so m_recordLock guards it.
 */
#include "cdecodesoftchannel.h"

#include <QDebug>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "aviwriter.h"
#include "dhplay.h"
#include "fennic.h"
#include "playm4.h"
#include "tracelog.h"

namespace {

constexpr uint32_t kStreamBufferSize = 4096000;
constexpr int32_t kReaderBufferSize = 1024000;
// Leaves one byte for the terminator in the 256-byte m_recordName.
constexpr int kRecordNameMax = 255;

// These stand in where a player wants a function to be registered; they ignore what it reports.
void EmptyDisplayCallBack(int32_t, const char*, int32_t, int32_t, int32_t, int32_t, int32_t, void*) {}
void EmptyDrawCallBack(int32_t, void*, void*) {}
void EmptyFileRefCallBack(int32_t, void*) {}

// The stream header Hikvision's player is opened with.
const uint8_t kHikHeader[PLAYM4_HEADER_SIZE] = {
    0x34, 0x48, 0x4B, 0x48, 0xFE, 0xB3, 0xD0, 0xD6, 0x08, 0x03, 0x04, 0x20, 0x00, 0x00, 0x00, 0x00, 0x03, 0x10, 0x01, 0x10,
    0x01, 0x10, 0x10, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x60, 0x01, 0x20, 0x01, 0x11, 0x10, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00};

constexpr int kHikKind = 2;
constexpr int kDahuaKind = 3;

// Kinds played by the own maker's player.
bool FennicStream(int kind)
{
    return kind == 0 || kind == 1 || kind == 5;
}

bool FennicFile(int kind)
{
    // Kind 6 exists only as a file: OpenFile has a branch for it, open does not.
    return FennicStream(kind) || kind == 6;
}

// Kinds 5 and 6 are left out, so the controls that test this, such as sound, colour and seeking,
// refuse them.
bool FennicPlayback(int kind)
{
    return kind == 0 || kind == 1;
}

// AVI is chosen by the file name's extension alone.
bool HasAviExtension(const char* path)
{
    const size_t length = strlen(path);
    // With fewer than four characters, path + length - 4 would point before the string.
    if (length < 4)
        return false;
    const char* slash = strrchr(path, '/');
    const char* ext = path + length - 4;
    if (slash && slash >= ext)
        return false;
    // Either case matches: /rec/a.avi and /rec/a.AVI pass, /rec/a.avi.tmp does not.
    return ext[0] == '.' && (ext[1] == 'a' || ext[1] == 'A') && (ext[2] == 'v' || ext[2] == 'V')
        && (ext[3] == 'i' || ext[3] == 'I');
}

}  // namespace

CDecodeSoftChannel::CDecodeSoftChannel(int port)
{
    m_port = port;
}

CDecodeSoftChannel::~CDecodeSoftChannel()
{
    // Still set when close was not called or when open failed, since open makes the reader either
    // way.
    if (m_reader)
        Sivvet_Destroy(m_reader);
    delete[] m_rgbBuffer;
}

bool CDecodeSoftChannel::SetTimerType(int flag)
{
    // A positive flag selects 2; zero and negative ones select 1.
    return Fennic_SetTimerType(m_port, flag > 0 ? 2 : 1);
}

void CDecodeSoftChannel::Unused3(int32_t, int32_t, int32_t, int32_t, int32_t) {}

void CDecodeSoftChannel::SetDisplayRegion(int, int left, int top, int right, int bottom, int, int, uint8_t enable)
{
    // Regions are served for kind 0 alone; for other kinds the call does nothing.
    if (m_kind != 0)
        return;
    const Fennic_Rect rect{left, top, right, bottom};
    // Turning the region off passes a null rectangle, where the base class passes one of zeros.
    Fennic_SetDisplayRegion(m_port, 0, enable ? &rect : nullptr, nullptr, enable);
}

bool CDecodeSoftChannel::open(int, int kind, uint8_t realTime)
{
    m_kind = kind;
    // A second open without a close keeps the running player and reports success.
    if (m_opened)
        return true;
    bool ok = false;
    if (FennicStream(kind)) {
        static const uint8_t header[1] = {0};
        ok = Fennic_OpenStream(m_port, header, 1, kStreamBufferSize);
        // A nonzero realTime gives mode 0, otherwise mode 1. For this player a refused mode fails
        // the open; the other two players' answers to the mode call are not looked at.
        if (ok)
            ok = Fennic_SetStreamOpenMode(m_port, realTime ? 0 : 1);
        // InputData parses through m_reader under the same lock, so the reader cannot be swapped
        // in the middle of a block.
        QMutexLocker lock(&m_recordLock);
        // A reader left by an open that failed is replaced, not leaked.
        if (m_reader)
            Sivvet_Destroy(m_reader);
        m_reader = Sivvet_CreateEx(0, kReaderBufferSize);
    } else if (kind == kHikKind) {
        ok = PlayM4_OpenStream(m_port, kHikHeader, sizeof kHikHeader, kStreamBufferSize);
        PlayM4_SetStreamOpenMode(m_port, realTime ? 0 : 1);
    } else if (kind == kDahuaKind) {
        DhPlay_SetStreamOpenMode(m_port, realTime ? 0 : 1);
        ok = DhPlay_OpenStream(m_port, nullptr, 0, kStreamBufferSize);
    } else if (kind == 7) {
        // Kind 7 has no player behind it: the channel just counts as open, and InputData accepts
        // its blocks.
        ok = true;
    }
    m_opened = ok ? 1 : 0;
    return ok;
}

bool CDecodeSoftChannel::close(int)
{
    // Already closed counts as success. A reader left by a failed open then stays until the next
    // open or the destructor.
    if (!m_opened)
        return true;
    bool ok = false;
    if (FennicStream(m_kind)) {
        ok = Fennic_CloseStream(m_port);
        // InputData tests m_reader under this lock, so once the pointer is cleared it no longer
        // takes the AVI path.
        QMutexLocker lock(&m_recordLock);
        if (m_reader) {
            Sivvet_Destroy(m_reader);
            m_reader = nullptr;
        }
    } else if (m_kind == kHikKind) {
        ok = PlayM4_CloseStream(m_port);
    } else if (m_kind == kDahuaKind) {
        ok = DhPlay_CloseStream(m_port);
    }
    // Cleared even when the player reports a failure, so that the next open really opens again.
    m_opened = 0;
    return ok;
}

bool CDecodeSoftChannel::OpenFile(int, int kind, const char* path)
{
    m_kind = kind;
    // Holds 255 characters and the terminator; a path of 256 is already too long.
    char name[256] = {};
    // A path that does not fit is refused rather than cut.
    if (!path || strlen(path) > sizeof name - 1) {
        m_opened = 0;
        return false;
    }
    strcpy(name, path);
    bool ok = false;
    if (FennicFile(kind)) {
        Fennic_SetFileRefCallBack(m_port, nullptr, this);
        ok = Fennic_OpenFile(m_port, name);
    } else if (kind == kHikKind) {
        ok = PlayM4_OpenFile(m_port, name);
    } else if (kind == kDahuaKind) {
        DhPlay_SetFileRefCallBack(m_port, &EmptyFileRefCallBack, this);
        ok = DhPlay_OpenFile(m_port, name);
    }
    m_opened = ok ? 1 : 0;
    return ok;
}

bool CDecodeSoftChannel::CloseFile(int)
{
    bool ok = false;
    // Unlike close, this asks the player even if nothing is open, and returns its answer.
    if (FennicFile(m_kind))
        ok = Fennic_CloseFile(m_port);
    else if (m_kind == kHikKind)
        ok = PlayM4_CloseFile(m_port);
    else if (m_kind == kDahuaKind)
        ok = DhPlay_CloseFile(m_port);
    m_opened = 0;
    return ok;
}

bool CDecodeSoftChannel::StartPreview(int)
{
    if (FennicFile(m_kind)) {
        Fennic_SetDisplayBuf(m_port, 8);
        const bool ok = Fennic_Play(m_port, m_wnd);
        if (!ok)
            qCDebug(lcKalvoTrace).noquote() << QString::asprintf("Fennic_Play:%d", int(Fennic_GetLastError(m_port)));
        return ok;
    }
    if (m_kind == kHikKind)
        return PlayM4_Play(m_port, m_wnd);
    if (m_kind == kDahuaKind)
        return DhPlay_Play(m_port, m_wnd);
    // Kind 7 has nothing to start and reports success; an unlisted kind fails.
    return m_kind == 7;
}

bool CDecodeSoftChannel::StopPreview(int, int)
{
    if (m_kind == kHikKind)
        return PlayM4_Stop(m_port);
    if (m_kind == kDahuaKind)
        return DhPlay_Stop(m_port);
    return FennicFile(m_kind) && Fennic_Stop(m_port);
}

// Feeds the block to the player first and to the recording second. The result speaks only for the
// player; write failures show up in m_recordWriteFailed. Kinds other than 0 and 1 can be recorded
// raw but never reach the AVI writer.
bool CDecodeSoftChannel::InputData(int, const uint8_t* data, int length, int, int width, int height, uint8_t yuv)
{
    bool written = false;
    bool result = false;
    if (FennicPlayback(m_kind)) {
        // A YUV block is drawn directly at width by height, so length plays no part in showing it.
        if (yuv)
            result = Fennic_RenderYUV420(m_port, data, width, height);
        else
            result = data && length > 0 && Fennic_InputData(m_port, data, static_cast<uint32_t>(length));

        QMutexLocker lock(&m_recordLock);
        // A codec of -1 means not known yet: blocks must be parsed to find it out, even before
        // anything can be written.
        if (m_aviMode && m_aviWriter && m_reader && (m_videoCodec == -1 || m_videoCodec == 2))
            written = FeedAvi(data, length);
        else if (!m_aviMode && m_recordFile) {
            WriteHeld(data, length);
            written = true;
        }
        // FeedAvi may have found the codec in this very block. After the switch the block goes raw
        // into the new file, and later blocks take the raw branch above because m_aviMode is then
        // 0. The .h265 file therefore begins with the block that revealed the codec.
        if (m_videoCodec == 5 && m_aviMode && !m_h265Switched) {
            SwitchToH265();
            if (m_recordFile) {
                WriteHeld(data, length);
                written = true;
            }
        }
    } else if (m_kind == kHikKind) {
        result = data && length > 0 && PlayM4_InputData(m_port, data, static_cast<uint32_t>(length));
    } else if (m_kind == kDahuaKind) {
        result = data && length > 0 && DhPlay_InputData(m_port, data, static_cast<uint32_t>(length));
    } else if (m_kind == 7) {
        result = true;
    }
    if (!FennicPlayback(m_kind) && !written) {
        QMutexLocker lock(&m_recordLock);
        if (m_recordFile && !m_aviMode)
            WriteHeld(data, length);
    }
    return result;
}

// Cuts the block into frames and adds the usable ones to the AVI, returning whether at least one
// was added. The caller must hold m_recordLock and have checked m_reader and m_aviWriter.
bool CDecodeSoftChannel::FeedAvi(const uint8_t* data, int length)
{
    bool written = false;
    if (!data || length <= 0)
        return false;
    Sivvet_InputData(m_reader, data, length);
    while (const Sivvet_Frame* frame = Sivvet_GetNextFrame(m_reader)) {
        // Empty and info frames are passed over without disturbing m_keySeen.
        if (frame->length == 0 || frame->type == SIVVET_INFO)
            continue;
        if (!frame->whole) {
            // Frames after a broken one may build on lost data, so adding waits for the next key
            // frame. In the run key, delta, broken, delta, key, the second delta is dropped and
            // writing resumes at the last key; audio waits as well.
            m_keySeen = 0;
            continue;
        }
        if (frame->type == SIVVET_VIDEO) {
            // Parsing a video frame rearms the switch, so a later AVI recording can turn to .h265
            // again.
            m_h265Switched = 0;
            // Noted even for frames that are not written, because InputData decides on the switch
            // from it.
            m_videoCodec = frame->codec;
            if (frame->subtype == SIVVET_KEY_FRAME)
                m_keySeen = 1;
        }
        if (!m_keySeen)
            continue;
        // Audio passes the same codec test, so it enters the AVI only once H.264 video has been
        // seen.
        if ((frame->type == SIVVET_VIDEO || frame->type == SIVVET_AUDIO) && m_videoCodec == SIVVET_CODEC_H264) {
            AviWriterAddFrame(m_aviWriter, frame->data, frame->length, frame);
            if (m_aviWriter->writeFailed)
                m_recordWriteFailed = true;
            written = true;
        }
    }
    return written;
}

// Runs under the lock that InputData holds. The order matters: StartRecordLocked refuses to start
// while m_recordFile is set, and the writer must finish with the AVI before it is removed.
void CDecodeSoftChannel::SwitchToH265()
{
    // The stream cannot go into an AVI: record it raw under the same name ending .h265.
    CloseRecordFile();
    if (m_aviWriter) {
        AviWriterFinish(m_aviWriter);
        m_aviWriter = nullptr;
    }
    QFile::remove(QString::fromUtf8(m_recordName));
    // One byte larger than m_recordName because the ending grows by one: /rec/a.avi loses its last
    // three letters and becomes /rec/a.h265, and a 255-character name becomes 256 plus the
    // terminator.
    char name[sizeof m_recordName + 1] = {};
    const size_t length = strlen(m_recordName);
    if (length >= 3) {
        memcpy(name, m_recordName, length - 3);
        strcpy(name + length - 3, "h265");
    }
    // The new ending is not AVI, so this turns m_aviMode off and opens a raw file; m_recordName
    // keeps the .avi name.
    ReopenRecord(name);
    // If the reopen gave up before changing m_aviMode, this keeps InputData from switching again
    // on every following block.
    m_h265Switched = 1;
}

bool CDecodeSoftChannel::OpenSound(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_PlaySoundShare(m_port);
    return FennicPlayback(m_kind) && Fennic_PlaySoundShare(m_port);
}

bool CDecodeSoftChannel::CloseSound(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_StopSoundShare(m_port);
    return FennicPlayback(m_kind) && Fennic_StopSoundShare(m_port);
}

bool CDecodeSoftChannel::CatchPic(int, const char* path)
{
    if (m_kind == kDahuaKind)
        return path && DhPlay_CatchPic(m_port, path);
    // Snapshots also serve kind 5, which the sound and colour controls refuse.
    return FennicStream(m_kind) && Fennic_CatchPic(m_port, path, 0);
}

bool CDecodeSoftChannel::SetColor(int, int brightness, int contrast, int saturation, int hue)
{
    if (m_kind == kDahuaKind)
        return DhPlay_SetColor(m_port, 0, brightness, contrast, saturation, hue);
    return FennicPlayback(m_kind) && Fennic_SetColor(m_port, 0, brightness, contrast, saturation, hue);
}

bool CDecodeSoftChannel::GetColor(int, int* brightness, int* contrast, int* saturation, int* hue)
{
    if (m_kind == kDahuaKind)
        return DhPlay_GetColor(m_port, 0, brightness, contrast, saturation, hue);
    return FennicPlayback(m_kind) && Fennic_GetColor(m_port, 0, brightness, contrast, saturation, hue);
}

bool CDecodeSoftChannel::Fast(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_Fast(m_port);
    return FennicPlayback(m_kind) && Fennic_Fast(m_port);
}

bool CDecodeSoftChannel::Slow(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_Slow(m_port);
    return FennicPlayback(m_kind) && Fennic_Slow(m_port);
}

bool CDecodeSoftChannel::Pause(int, uint8_t pause)
{
    if (m_kind == kDahuaKind)
        return DhPlay_Pause(m_port, pause);
    if (!FennicPlayback(m_kind))
        return false;
    const bool ok = Fennic_Pause(m_port, pause);
    // Lifting the pause is followed by a Play without a window; only the answer of Fennic_Pause is
    // returned.
    if (!pause)
        Fennic_Play(m_port, nullptr);
    return ok;
}

bool CDecodeSoftChannel::SetPlayPos(int, float fraction)
{
    if (m_kind == kDahuaKind)
        return DhPlay_SetPlayPos(m_port, fraction);
    return FennicPlayback(m_kind) && Fennic_SetPlayPos(m_port, fraction);
}

float CDecodeSoftChannel::GetPlayPos(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_GetPlayPos(m_port);
    return FennicPlayback(m_kind) ? Fennic_GetPlayPos(m_port) : 0.0f;
}

int64_t CDecodeSoftChannel::GetCurTimeStamp(int)
{
    // Kind 3 gets 0 here; its play time is available through QueryPlayTime.
    return FennicPlayback(m_kind) ? int64_t(Fennic_GetCurTimeStamp(m_port)) : 0;
}

bool CDecodeSoftChannel::NextFrame(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_NextFrame(m_port);
    return FennicPlayback(m_kind) && Fennic_NextFrame(m_port);
}

bool CDecodeSoftChannel::PrevFrame(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_PrevFrame(m_port);
    return FennicPlayback(m_kind) && Fennic_PrevFrame(m_port);
}

int CDecodeSoftChannel::GetBufferValue(int, int which)
{
    if (m_kind == kDahuaKind)
        return int(DhPlay_GetBufferValue(m_port, static_cast<uint32_t>(which)));
    return FennicPlayback(m_kind) ? int(Fennic_GetBufferValue(m_port, static_cast<uint32_t>(which))) : 0;
}

int CDecodeSoftChannel::GetSourceBufferRemain(int)
{
    if (m_kind == kDahuaKind)
        return int(DhPlay_GetSourceBufferRemain(m_port));
    return FennicPlayback(m_kind) ? int(Fennic_GetSourceBufferRemain(m_port)) : 0;
}

bool CDecodeSoftChannel::ResetSourceBuffer(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_ResetSourceBuffer(m_port);
    return FennicPlayback(m_kind) && Fennic_ResetSourceBuffer(m_port);
}

bool CDecodeSoftChannel::ResetBuffer(int)
{
    if (m_kind == kDahuaKind) {
        // Both resets run before their results are joined; writing the calls straight into &&
        // would skip the second when the first fails.
        const bool source = DhPlay_ResetBuffer(m_port, 3);
        const bool pictures = DhPlay_ResetBuffer(m_port, 1);
        return source && pictures;
    }
    if (!FennicPlayback(m_kind))
        return false;
    const bool source = Fennic_ResetBuffer(m_port, 3);
    const bool pictures = Fennic_ResetBuffer(m_port, 1);
    return source && pictures;
}

bool CDecodeSoftChannel::RefreshPlay(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_RefreshPlay(m_port);
    return FennicPlayback(m_kind) && Fennic_RefreshPlay(m_port);
}

// For kind 3 the player fills the record itself; for kinds 0 and 1 it is built here from the
// current stamp, in local time.
bool CDecodeSoftChannel::QueryPlayTime(int, int query, void* record, int size, int* needed)
{
    if (query == 1 && m_kind == kDahuaKind) {
        int32_t take = 0;
        const bool ok = DhPlay_QueryInfo(m_port, query, static_cast<char*>(record), size, &take);
        if (needed)
            *needed = take;
        return ok;
    }
    if (query != 1 || !FennicPlayback(m_kind))
        return false;
    constexpr int kRecordSize = 6 * int(sizeof(int32_t));
    // Six 4-byte fields make 24. The size is reported before the checks below, so a caller can
    // pass a null record first just to learn it.
    if (needed)
        *needed = kRecordSize;
    if (size < kRecordSize || !record)
        return false;
    const time_t stamp = time_t(Fennic_GetCurTimeStamp(m_port));
    struct tm local = {};
    localtime_r(&stamp, &local);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    const int32_t fields[6] = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min, local.tm_sec};
    memcpy(record, fields, sizeof fields);
    return true;
}

bool CDecodeSoftChannel::StartDataRecord(int, const char* path, int value)
{
    if (!m_opened || !path)
        return false;
    if (FennicPlayback(m_kind))
        return Fennic_StartDataRecord(m_port, path, value);
    if (m_kind == kDahuaKind) {
        // The player takes the local 8-bit path (UTF-8 here) in a 256-byte buffer.
        char local[256] = {};
        if (strlen(path) >= sizeof local)
            return false;
        strcpy(local, path);
        return DhPlay_StartDataRecord(m_port, local, value);
    }
    if (m_kind == 5) {
        // A second start replaces the running file rather than losing its handle.
        if (m_dataRecordFile)
            fclose(m_dataRecordFile);
        // Append mode keeps whatever an existing file already holds.
        m_dataRecordFile = fopen(path, "ab+");
        return m_dataRecordFile != nullptr;
    }
    return false;
}

bool CDecodeSoftChannel::StopDataRecord(int)
{
    if (FennicPlayback(m_kind))
        return Fennic_StopDataRecord(m_port);
    if (m_kind == kDahuaKind)
        return DhPlay_StopDataRecord(m_port);
    if (m_kind == 5 && m_dataRecordFile) {
        fclose(m_dataRecordFile);
        m_dataRecordFile = nullptr;
        return true;
    }
    return false;
}

// Only takes the lock; the work sits in StartRecordLocked so that the H.265 switch can reach it
// with the lock already held.
bool CDecodeSoftChannel::StartRecord(int, const char* path)
{
    QMutexLocker lock(&m_recordLock);
    return StartRecordLocked(path);
}

bool CDecodeSoftChannel::ReopenRecord(const char* path)
{
    StartRecordLocked(path);
    return m_aviWriter != nullptr;
}

// Starts a raw or an AVI recording, depending on the ending of path; m_recordLock must be held. If
// a file is already being recorded, the call closes it, clears the name and returns false, so the
// caller has to ask again to start the new one.
bool CDecodeSoftChannel::StartRecordLocked(const char* path)
{
    if (!path || !*path)
        return false;
    const char* slash = strrchr(path, '/');
    // A file directly under the root, such as /a.avi, has no folder to make. mkdir adds only the
    // last level: for /rec/day/a.avi, /rec must exist already.
    if (slash && slash > path) {
        const QString folder = QString::fromUtf8(path, int(slash - path));
        if (!QDir(folder).exists() && !QDir().mkdir(folder))
            return false;
    }
    // Nothing held for an earlier file may reach this one.
    m_heldLength = 0;
    m_heldBlock.clear();
    if (m_recordFile) {
        CloseRecordFile();
        m_recordName[0] = 0;
        return false;
    }
    m_aviMode = HasAviExtension(path) ? 1 : 0;
    // The name is needed whole for the switch to .h265.
    if (m_aviMode && strlen(path) > size_t(kRecordNameMax))
        return false;
    m_recordWriteFailed = false;
    // Opened in AVI mode too, beside the writer, because IsRecording and the check for a running
    // recording above look only at m_recordFile. Append mode adds to a file that already exists.
    m_recordFile = fopen(path, "ab+");
    // Saved at once, since the calls that follow may change errno before the message is built.
    const int openError = errno;
    if (m_recordFile && m_aviMode) {
        strcpy(m_recordName, path);
        // A writer left open by a refused start is finished, not leaked.
        if (m_aviWriter)
            AviWriterFinish(m_aviWriter);
        m_aviWriter = AviWriterOpen(path);
    }
    if (!m_recordFile && !m_aviWriter)
        qCDebug(lcKalvoTrace).noquote() << "StartRecord" << static_cast<void*>(m_recordFile) << " fopen error: "
                           << strerror(openError);
    return m_recordFile != nullptr;
}

void CDecodeSoftChannel::CloseRecordFile()
{
    if (!m_recordFile)
        return;
    // fclose flushes the bytes still buffered, so a full disk may show itself only here.
    if (fclose(m_recordFile) != 0)
        m_recordWriteFailed = true;
    m_recordFile = nullptr;
}

bool CDecodeSoftChannel::StopRecord(int, int* isH265)
{
    QMutexLocker lock(&m_recordLock);
    // Must be read before the codec is reset below. It tells the caller that the recording went to
    // the .h265 name if it began as an AVI.
    if (isH265)
        *isH265 = m_videoCodec == SIVVET_CODEC_H265 ? 1 : 0;
    // Back to unknown, so the next AVI recording finds the codec from its own frames.
    m_videoCodec = -1;
    const bool existed = m_recordFile || m_aviWriter;
    CloseRecordFile();
    if (m_aviWriter) {
        // Read while the writer still exists; after AviWriterFinish the pointer is given up.
        if (m_aviWriter->writeFailed)
            m_recordWriteFailed = true;
        AviWriterFinish(m_aviWriter);
        m_aviWriter = nullptr;
    }
    // The block still held is dropped; it must not reach a later recording.
    m_heldLength = 0;
    m_heldBlock.clear();
    return existed;
}

bool CDecodeSoftChannel::IsRecording()
{
    QMutexLocker lock(&m_recordLock);
    return m_recordFile != nullptr;
}

// Writes one block late: the block held so far goes to the file and the new one takes its place.
// After blocks A, B and C the file has A and B, while C waits. The bytes are copied, so data need
// not outlive the call.
void CDecodeSoftChannel::WriteHeld(const uint8_t* data, int length)
{
    if (!data || length <= 0 || !m_recordFile)
        return;
    if (m_heldLength > 0) {
        const size_t done = fwrite(m_heldBlock.data(), 1, size_t(m_heldLength), m_recordFile);
        // A short write only sets the flag; recording carries on with the next block.
        if (done != size_t(m_heldLength) || ferror(m_recordFile))
            m_recordWriteFailed = true;
    }
    // Reserving the usual size once spares reallocations while block lengths vary below it.
    if (m_heldBlock.capacity() < size_t(kHeldBlockSize))
        m_heldBlock.reserve(size_t(kHeldBlockSize));
    // A block longer than the usual buffer is held whole: the buffer grows.
    m_heldBlock.assign(data, data + length);
    m_heldLength = length;
}

bool CDecodeSoftChannel::SetVolume(int, uint16_t volume)
{
    if (m_kind == kDahuaKind)
        return DhPlay_SetVolume(m_port, volume);
    return FennicPlayback(m_kind) && Fennic_SetVolume(m_port, volume);
}

uint16_t CDecodeSoftChannel::GetVolume(int)
{
    if (m_kind == kDahuaKind)
        return DhPlay_GetVolume(m_port);
    return FennicPlayback(m_kind) ? Fennic_GetVolume(m_port) : 0;
}

bool CDecodeSoftChannel::GetPictureSize(int, int* width, int* height)
{
    // Kind 1 is refused here although the other controls serve it. A refusal leaves width and
    // height untouched, whereas a failing player sets both to 0.
    if (!width || !height || (m_kind != 0 && m_kind != kDahuaKind))
        return false;
    int32_t w = 0;
    int32_t h = 0;
    const bool ok = m_kind == kDahuaKind ? DhPlay_GetPictureSize(m_port, &w, &h) : Fennic_GetPictureSize(m_port, &w, &h);
    *width = ok ? w : 0;
    *height = ok ? h : 0;
    return ok;
}

bool CDecodeSoftChannel::SetPlayedTime(int, uint32_t milliseconds)
{
    return Fennic_SetPlayedTimeEx(m_port, milliseconds);
}

bool CDecodeSoftChannel::Unused40(int, int, int)
{
    return false;
}

bool CDecodeSoftChannel::SetFileEndCallBack(int, FileEndCallBack callback, void* user)
{
    if (m_kind == kDahuaKind)
        return DhPlay_SetFileEndCallBack(m_port, callback, user);
    return FennicPlayback(m_kind) && Fennic_SetFileEndCallBack(m_port, callback, user);
}

bool CDecodeSoftChannel::SetStatusCallBack(int, StatusCallBack, void*)
{
    return true;
}

int CDecodeSoftChannel::SetDisplayCallBack(int which, intptr_t a, intptr_t b)
{
    // The values a and b are kept only when which is 2. The functions registered do nothing, and
    // other values of which change nothing.
    if (which == 1) {
        Fennic_SetDisplayCallBack(m_port, &EmptyDisplayCallBack, this);
    } else if (which == 2) {
        m_drawHook[0] = a;
        m_drawHook[1] = b;
        Fennic_RigisterDrawFun(m_port, &EmptyDrawCallBack, this);
    }
    return 0;
}

int CDecodeSoftChannel::SetFrameSize(int, int, int, int width, int height, int, int)
{
    // A size that is not positive is ignored, and the earlier buffer and its size stay.
    if (width <= 0 || height <= 0)
        return 0;
    // The buffer is reused while both sides match; a change in either frees it, even from 640 by
    // 480 to 480 by 640, where the byte count is equal.
    if (m_rgbBuffer && (width != m_rgbWidth || height != m_rgbHeight)) {
        delete[] m_rgbBuffer;
        m_rgbBuffer = nullptr;
    }
    // Three bytes per pixel: 1920 by 1080 takes 6,220,800 bytes. Each side is widened to size_t
    // first, so the product is not worked out in int.
    if (!m_rgbBuffer)
        m_rgbBuffer = new uint8_t[size_t(width) * size_t(height) * 3];
    m_rgbWidth = width;
    m_rgbHeight = height;
    return 0;
}

int CDecodeSoftChannel::Unused47()
{
    return 0;
}

bool CDecodeSoftChannel::SetRenderStatus(uint8_t flag)
{
    if (!FennicFile(m_kind))
        return false;
    // Fennic_SetParam gets the value by address, so the byte is first widened to a 32-bit variable
    // instead of passing the address of flag.
    const int32_t value = flag;
    return Fennic_SetParam(m_port, 1, &value);
}
