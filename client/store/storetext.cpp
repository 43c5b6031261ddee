#include "storetext.h"

#include <QStringDecoder>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace torvik::store {

bool IsUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    Q_UNUSED(text);
    return !decoder.hasError();
}

bool CopyText(char* field, std::size_t size, const QByteArray& text)
{
    if (!field || size == 0)
        return text.isEmpty();
    std::size_t n = std::size_t(text.size());
    const bool whole = n < size;
    if (!whole) {
        n = size - 1;
        // Never leave the lead bytes of a character without its continuation bytes.
        while (n > 0 && (static_cast<unsigned char>(text[qsizetype(n)]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, text.constData(), n);
    std::memset(field + n, 0, size - n);
    return whole;
}

QByteArray FieldText(const char* field, std::size_t size)
{
    return QByteArray(field, qsizetype(strnlen(field, size)));
}

int32_t ReadXmlInt(const char* text)
{
    if (!text)
        return 0;
    const int saved = errno;
    const long long value = std::strtoll(text, nullptr, 10);
    errno = saved;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

}  // namespace torvik::store
