#pragma once

#include <QIntValidator>

// Whole numbers of at most `top`: a number above it cannot be typed at all (Qt's
// own validator lets it stand as "intermediate"); one below the bottom can, for the
// page to refuse when it is applied.
class CCappedIntValidator : public QIntValidator
{
public:
    CCappedIntValidator(int bottom, int top, QObject* parent) : QIntValidator(bottom, top, parent) {}

    State validate(QString& input, int& pos) const override
    {
        const State state = QIntValidator::validate(input, pos);
        bool number = false;
        const int value = input.toInt(&number);
        return number && value > top() ? Invalid : state;
    }
};
