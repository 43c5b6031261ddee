/*
 * Checks a text field's bounds before recordtext touches the bytes, and pairs combo box selection
 * with keepUnselected, so a stored value that no item matches survives a save.
 */
#include "configrecord.h"

#include <QComboBox>

#include <algorithm>

#include "fieldcheck.h"
#include "recordtext.h"

namespace configrecord {

QString RecordView::text(int64_t offset, int32_t width) const
{
    if (!contains(offset, width))
        return QString();
    return recordtext::Text(m_data + offset, size_t(width));
}

void RecordView::setText(int64_t offset, int32_t width, const QString& text)
{
    if (contains(offset, width))
        recordtext::Set(m_data + offset, size_t(width), text);
}

void selectIndex(QComboBox* box, int index)
{
    if (box)
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void selectData(QComboBox* box, int value)
{
    // findData gives -1 when nothing matches, which clears the selection.
    if (box)
        box->setCurrentIndex(box->findData(value));
}

int32_t keepUnselected(const QComboBox* box, int32_t stored, int32_t selected)
{
    return !box || box->currentIndex() < 0 ? stored : selected;
}

QString ipv4Text(uint32_t word)
{
    return QStringLiteral("%1.%2.%3.%4").arg(word & 0xff).arg((word >> 8) & 0xff).arg((word >> 16) & 0xff).arg(word >> 24);
}

bool parseIpv4(const QString& text, uint32_t* word)
{
    return fieldcheck::parseIpv4(text, word);
}

std::shared_ptr<char[]> wipedRecord(int32_t size)
{
    const size_t n = size_t(size > 0 ? size : 0);
    // The deleter gets only the pointer, so it captures the length.
    return std::shared_ptr<char[]>(new char[n](), [n](char* p) {
        // Without volatile the compiler may drop writes to memory about to be freed.
        volatile char* v = p;
        for (size_t i = 0; i < n; ++i)
            v[i] = 0;
        delete[] p;
    });
}

}  // namespace configrecord
