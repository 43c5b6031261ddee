/*
 * Checks and converts the text of address and port fields. The address functions split a dotted
 * text into four bytes. The port functions keep the shown text and its number on the field as
 * dynamic properties, so portOf can give a device's value back once showPort has run. Output
 * values are written on success alone.
 */
#include "fieldcheck.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStringList>

#include <algorithm>

namespace fieldcheck {

namespace {
constexpr const char* kShownText = "fieldcheckShownText";
constexpr const char* kShownValue = "fieldcheckShownValue";

bool AsciiDigits(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
}  // namespace

bool parseIpv4(const QString& dotted, uint32_t* word)
{
    const QStringList parts = dotted.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const QString& p = parts[i];
        // AsciiDigits is true for an empty text, so emptiness is tested first; three digits at
        // most keep toUInt from overflowing.
        if (p.isEmpty() || p.size() > 3 || !AsciiDigits(p))
            return false;
        const uint v = p.toUInt();
        if (v > 255)
            return false;
        out |= v << (8 * i);
    }
    *word = out;
    return true;
}

bool addressOf(const QLineEdit* field, uint32_t* word)
{
    QString compact = field->text();
    compact.remove(QLatin1Char(' '));
    return parseIpv4(compact, word);
}

void portField(QLineEdit* field)
{
    field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
}

void showPort(QLineEdit* field, int64_t value)
{
    const QString text = QString::number(value);
    field->setText(text);
    field->setProperty(kShownText, text);
    field->setProperty(kShownValue, qint64(value));
}

bool portOf(const QLineEdit* field, int64_t* value)
{
    const QString text = field->text();
    const QVariant shown = field->property(kShownText);
    // A device's 0 or 70000 passes here unchanged, though the range test below would refuse it
    // when typed.
    if (shown.isValid() && shown.toString() == text) {
        *value = field->property(kShownValue).toLongLong();
        return true;
    }
    if (text.isEmpty() || text.size() > 5 || !AsciiDigits(text))
        return false;
    const int port = text.toInt();
    if (port < 1 || port > 65535)
        return false;
    *value = port;
    return true;
}

}  // namespace fieldcheck
