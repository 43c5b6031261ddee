#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

// The form of the restore tool's window: one line of text, and a Cancel button that
// shows only while the tool waits for the main program.
class TessaryClass
{
public:
    QLabel* label = nullptr;
    QPushButton* cancel = nullptr;

    void setupUi(QDialog* dialog)
    {
        if (dialog->objectName().isEmpty())
            dialog->setObjectName(QStringLiteral("TessaryClass"));
        dialog->resize(358, 58);
        label = new QLabel(dialog);
        label->setObjectName(QStringLiteral("label"));
        label->setGeometry(QRect(20, 22, 341, 20));
        cancel = new QPushButton(dialog);
        cancel->setObjectName(QStringLiteral("cancel"));
        cancel->hide();
        retranslateUi(dialog);
    }

    void retranslateUi(QDialog* dialog)
    {
        dialog->setWindowTitle(QCoreApplication::translate("TessaryClass", "Tessary"));
        cancel->setText(QCoreApplication::translate("TessaryClass", "Cancel"));
    }
};
