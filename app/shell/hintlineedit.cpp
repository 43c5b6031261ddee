/*
 * Passes the parent on to QLineEdit and changes nothing else.
 */
#include "hintlineedit.h"

HintLineEdit::HintLineEdit(QWidget* parent)
    : QLineEdit(parent)
{
}
