/*
 * Moves text between fixed-width byte fields and Qt strings. Reads are bounded by the width, so a
 * field without a zero is read no further than its end. Writers clear the whole field before
 * copying, so nothing of an earlier, longer text stays behind the new one; the source must
 * therefore not lie in the same field. PutCut and CutAtCharacter share FitLength for finding the
 * cut.
 */
#include "fixedtext.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace fixedtext {

namespace {
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Bytes of text that fit in max, the cut moved back to a character boundary.
std::size_t FitLength(const char* text, std::size_t length, std::size_t max)
{
    if (length <= max)
        return length;
    // text[n] is the first byte left out; if it continues a character, the cut lies inside one.
    // With 61 C3 A9 and max 2, text[2] is A9, so n drops to 1 and only 61 stays.
    std::size_t n = max;
    while (n > 0 && IsContinuation(text[n]))
        --n;
    return n;
}

std::size_t SourceLength(const char* text, std::size_t sourceWidth)
{
    return text ? strnlen(text, sourceWidth) : 0;
}
}  // namespace

QByteArray Bytes(const char* field, std::size_t width)
{
    if (!field)
        return {};
    return QByteArray(field, qsizetype(strnlen(field, width)));
}

QString Local(const char* field, std::size_t width)
{
    const QString text = QString::fromLocal8Bit(Bytes(field, width));
    return text.isNull() ? QStringLiteral("") : text;
}

QString Latin(const char* field, std::size_t width)
{
    const QString text = QString::fromLatin1(Bytes(field, width));
    return text.isNull() ? QStringLiteral("") : text;
}

bool Read(const char* field, std::size_t width, QByteArray& out)
{
    const void* end = field ? std::memchr(field, 0, width) : nullptr;
    if (!end)
        return false;
    out = QByteArray(field, qsizetype(static_cast<const char*>(end) - field));
    return true;
}

bool Equals(const char* field, std::size_t width, const QByteArray& text)
{
    const std::size_t n = strnlen(field, width);
    return n == std::size_t(text.size()) && std::memcmp(field, text.constData(), n) == 0;
}

bool Put(char* field, std::size_t width, const char* text, std::size_t sourceWidth)
{
    if (!field || width == 0)
        return false;
    const std::size_t length = SourceLength(text, sourceWidth);
    // The zero needs a byte of its own: a width of 4 takes "abc" and refuses "abcd".
    if (length + 1 > width)
        return false;
    std::memset(field, 0, width);
    if (length)
        std::memcpy(field, text, length);
    return true;
}

bool Put(char* field, std::size_t width, const QByteArray& text)
{
    return Put(field, width, text.constData(), std::size_t(text.size()));
}

bool PutCut(char* field, std::size_t width, const char* text, std::size_t sourceWidth)
{
    // With no room even for the zero, only an empty text counts as uncut.
    if (!field || width == 0)
        return SourceLength(text, sourceWidth) == 0;
    const std::size_t length = SourceLength(text, sourceWidth);
    const std::size_t n = FitLength(text, length, width - 1);
    std::memset(field, 0, width);
    if (n)
        std::memcpy(field, text, n);
    return n == length;
}

bool PutCut(char* field, std::size_t width, const QByteArray& text)
{
    return PutCut(field, width, text.constData(), std::size_t(text.size()));
}

void PutWhole(char* field, std::size_t width, const QByteArray& bytes)
{
    std::memset(field, 0, width);
    std::memcpy(field, bytes.constData(), std::min<std::size_t>(width, std::size_t(bytes.size())));
}

void Terminate(char* field, std::size_t width)
{
    // The bytes are copied out first because PutCut clears the field before it writes.
    if (width > 0 && strnlen(field, width) == width)
        PutCut(field, width, QByteArray(field, qsizetype(width)));
}

QByteArray CutAtCharacter(const QByteArray& utf8, qsizetype max)
{
    if (utf8.size() <= max)
        return utf8;
    return utf8.left(qsizetype(FitLength(utf8.constData(), std::size_t(utf8.size()), std::size_t(max))));
}

QByteArray DropCutCharacter(QByteArray bytes)
{
    qsizetype i = bytes.size();
    int continuation = 0;
    // Steps back to the last lead byte; a UTF-8 sequence has at most three continuation bytes.
    while (i > 0 && continuation < 3 && IsContinuation(bytes[i - 1])) {
        --i;
        ++continuation;
    }
    if (i == 0)
        return bytes;
    const uchar lead = uchar(bytes[i - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The lead byte tells the full length. E2 82 announces three bytes but has two, so both go; a
    // complete last character stays.
    if (lead >= 0xC0 && length > continuation + 1)
        bytes.truncate(i - 1);
    return bytes;
}

bool IsUtf8(const QByteArray& bytes)
{
    // Stateless: a sequence cut short at the end is an error, not pending input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in the conversion to QString, so without this variable hasError would
    // have nothing to report.
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

}  // namespace fixedtext
