/*
 * Builds and parses the fixed-size update messages and asks the question over a blocking TCP
 * socket. The short checkAppUpdate takes host and port from config.ini and calls the longer one,
 * which sends buildQuestion's bytes, gathers the reply and lets parseAnswer fill the caller's
 * buffer. That buffer is both input and output: the installed version is read from it before the
 * answer overwrites it.
 */
#include "cupdateservice.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QtEndian>

#include <cstring>

#include "appfolder.h"
#include "cinisettings.h"

namespace {

const char kQuestionMagic[4] = {'T', 'V', 'U', 'Q'};
const char kAnswerMagic[4] = {'T', 'V', 'U', 'A'};

void AppendField(QByteArray* out, const QByteArray& text, int size)
{
    // Cutting to size - 1 leaves room for a closing zero: in a 32-byte field, 40 bytes of text
    // become 31 and one zero, and "1.2" becomes 3 bytes and 29 zeros.
    QByteArray field = text.left(size - 1);
    field.append(QByteArray(size - field.size(), '\0'));
    out->append(field);
}

void AppendWord(QByteArray* out, uint32_t value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out->append(bytes, 4);
}

}  // namespace

QByteArray CUpdateService::buildQuestion(const QByteArray& installedVersion)
{
    QByteArray out(kQuestionMagic, 4);
    AppendWord(&out, kProtocolVersion);
    AppendField(&out, installedVersion, kVersionBytes);
    return out;
}

bool CUpdateService::parseQuestion(const QByteArray& bytes, QByteArray* installedVersion)
{
    // The size is tested first, so the reads at offsets 0 and 4 stay inside the array.
    if (bytes.size() != kQuestionSize || std::memcmp(bytes.constData(), kQuestionMagic, 4) != 0 ||
        qFromBigEndian<uint32_t>(bytes.constData() + 4) != kProtocolVersion)
        return false;
    if (installedVersion) {
        const char* text = bytes.constData() + 8;
        *installedVersion = QByteArray(text, qsizetype(strnlen(text, kVersionBytes - 1)));
    }
    return true;
}

QByteArray CUpdateService::buildAnswer(int32_t result, const QByteArray& offeredVersion,
                                       const QByteArray& updaterArgument, const QByteArray& description)
{
    QByteArray out(kAnswerMagic, 4);
    AppendWord(&out, uint32_t(result));
    AppendField(&out, offeredVersion, kVersionBytes);
    AppendField(&out, updaterArgument, kUpdaterBytes);
    AppendField(&out, description, kDescriptionBytes);
    return out;
}

bool CUpdateService::parseAnswer(const QByteArray& bytes, int32_t* result, char* buffer)
{
    if (bytes.size() != kAnswerSize || std::memcmp(bytes.constData(), kAnswerMagic, 4) != 0 || !buffer)
        return false;
    if (result)
        *result = qFromBigEndian<int32_t>(bytes.constData() + 4);
    // After the 8-byte header the answer has the buffer's own layout, so one copy places all three
    // texts. The zeros at 31, 159 and 1183 then end each text even if its field arrived full.
    std::memcpy(buffer, bytes.constData() + 8, kBufferSize);
    buffer[kVersionBytes - 1] = '\0';
    buffer[kDescriptionOffset - 1] = '\0';
    buffer[kBufferSize - 1] = '\0';
    return true;
}

int CUpdateService::checkAppUpdate(char* buffer)
{
    if (!buffer)
        return -1;
    const CIniSettings settings(torvik::InApplicationFolder(QStringLiteral("config.ini")));
    const QString host = settings.Value(QStringLiteral("Install/UpdateAddress"), QStringLiteral("127.0.0.1")).toString();
    bool ok = false;
    const uint port = settings.Value(QStringLiteral("Install/UpdatePort"), uint(kDefaultPort)).toUInt(&ok);
    // The range is checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (!ok || port == 0 || port > 65535 || host.isEmpty())
        return -1;
    return checkAppUpdate(buffer, host, uint16_t(port));
}

int CUpdateService::checkAppUpdate(char* buffer, const QString& host, uint16_t port, int timeoutMs)
{
    if (!buffer)
        return -1;
    QTcpSocket socket;
    socket.connectToHost(host, port);
    if (!socket.waitForConnected(timeoutMs))
        return -1;
    const QByteArray version(buffer, qsizetype(strnlen(buffer, kVersionBytes - 1)));
    socket.write(buildQuestion(version));
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray answer;
    while (answer.size() < kAnswerSize) {
        // The answer may arrive in pieces, and one deadline covers them all. Bytes already
        // buffered are read without waiting, and a reply cut short fails parseAnswer's size check.
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        answer.append(socket.read(kAnswerSize - answer.size()));
        if (deadline.hasExpired())
            break;
    }
    socket.abort();
    int32_t result = -1;
    if (!parseAnswer(answer, &result, buffer))
        return -1;
    return result;
}
