/*
 * Builds and reads the fixed-size question and answer of the update exchange. Each Build method
 * starts with its four-byte magic and appends words and padded fields in order, so the output has
 * exactly the size its Parse counterpart demands. The parsers keep no state and hand out nothing
 * unless size and magic fit.
 */
#include "cordelupdatewire.h"

#include <QtEndian>

#include <cstring>

namespace {

const char kQuestionMagic[4] = {'T', 'V', 'U', 'Q'};
const char kAnswerMagic[4] = {'T', 'V', 'U', 'A'};

// Appends exactly size bytes and keeps the last one zero: a text of 40 bytes in a field of 32 is
// cut to 31, a text of 5 gets 27 zeros.
void AppendField(QByteArray* out, const QByteArray& text, int size)
{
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

// Does not check its bounds; the parsers compare the total size before they call it.
QByteArray FieldAt(const QByteArray& bytes, int offset, int size)
{
    const char* text = bytes.constData() + offset;
    return QByteArray(text, qsizetype(strnlen(text, size_t(size))));
}

}  // namespace

QByteArray COrdelUpdateWire::BuildQuestion(const QByteArray& installedVersion)
{
    QByteArray out(kQuestionMagic, 4);
    AppendWord(&out, kProtocolVersion);
    AppendField(&out, installedVersion, kVersionBytes);
    return out;
}

bool COrdelUpdateWire::ParseQuestion(const QByteArray& bytes, QByteArray* installedVersion)
{
    if (bytes.size() != kQuestionSize || std::memcmp(bytes.constData(), kQuestionMagic, 4) != 0 ||
        qFromBigEndian<uint32_t>(bytes.constData() + 4) != kProtocolVersion)
        return false;
    // One byte less than the field, so a field without a closing zero gives at most 31 bytes.
    if (installedVersion)
        *installedVersion = FieldAt(bytes, 8, kVersionBytes - 1);
    return true;
}

QByteArray COrdelUpdateWire::BuildAnswer(int32_t result, const QByteArray& offeredVersion,
                                         const QByteArray& updaterArgument, const QByteArray& description)
{
    QByteArray out(kAnswerMagic, 4);
    AppendWord(&out, uint32_t(result));
    AppendField(&out, offeredVersion, kVersionBytes);
    AppendField(&out, updaterArgument, kUpdaterBytes);
    AppendField(&out, description, kDescriptionBytes);
    return out;
}

bool COrdelUpdateWire::ParseAnswer(const QByteArray& bytes, int32_t* result, QByteArray* offeredVersion,
                                   QByteArray* updaterArgument, QByteArray* description)
{
    if (bytes.size() != kAnswerSize || std::memcmp(bytes.constData(), kAnswerMagic, 4) != 0)
        return false;
    if (result)
        *result = qFromBigEndian<int32_t>(bytes.constData() + 4);
    if (offeredVersion)
        *offeredVersion = FieldAt(bytes, 8, kVersionBytes - 1);
    if (updaterArgument)
        *updaterArgument = FieldAt(bytes, 8 + kVersionBytes, kUpdaterBytes - 1);
    if (description)
        *description = FieldAt(bytes, 8 + kVersionBytes + kUpdaterBytes, kDescriptionBytes - 1);
    return true;
}
