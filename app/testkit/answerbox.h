#pragma once

// Answers the next question box by the button of that text, or by Escape.
#include <QFrame>
#include <QTest>

#include "modalbox.h"

inline void AnswerBox(const QString& answer, std::function<void(CMessageBox*)> look = {})
{
    WhenBoxShows([answer, look](CMessageBox* box) {
        if (look)
            look(box);
        if (answer == QLatin1String("Escape")) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* b : box->customButtons())
            if (b->text() == answer)
                b->click();
    });
}
