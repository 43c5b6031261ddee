#include "configrecord.h"

#include <QComboBox>

#include "fixedtext.h"

namespace configrecord {

QString RecordView::text(int64_t offset, int32_t width) const
{
    if (!contains(offset, width))
        return QString();
    return QString::fromUtf8(fixedtext::Bytes(m_data + offset, size_t(width)));
}

void RecordView::setText(int64_t offset, int32_t width, const QString& text)
{
    if (contains(offset, width))
        fixedtext::Set(m_data + offset, size_t(width), text.toUtf8());
}

void selectIndex(QComboBox* box, int index)
{
    if (box)
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void selectData(QComboBox* box, int value)
{
    if (box)
        box->setCurrentIndex(box->findData(value));
}

int32_t keepUnselected(const QComboBox* box, int32_t stored, int32_t selected)
{
    return !box || box->currentIndex() < 0 ? stored : selected;
}

}  // namespace configrecord
