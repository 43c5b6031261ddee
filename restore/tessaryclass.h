#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>

// The form of the restore tool's window: one line of text.
class TessaryClass
{
public:
    QLabel* label = nullptr;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("TessaryClass"));
        dialog->resize(358, 58);
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(QRect(20, 22, 341, 20));
        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("TessaryClass", "Tessary"));
    }
};
