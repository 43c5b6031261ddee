#pragma once

#include <QLineEdit>

// The filter widget's line edit; a plain line edit.
class HintLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit HintLineEdit(QWidget* parent = nullptr);
};
