#pragma once

#include "ctitlebar.h"

// The title bar of the program's own dialogs and floating panels. It starts without
// a minimise button; closing only hides the dialog.
class CDialogTitle : public CTitleBar
{
    Q_OBJECT
public:
    explicit CDialogTitle(QWidget* window);

    // Applies the skin folder and centres the title.
    void changeSkin(const QString& skinFolder);

    using CTitleBar::onMaxNormal;

    // Wide enough for the whole title, centred clear of the buttons at the right end.
    QSize minimumSizeHint() const override;

public slots:
    void onMinimal() override;
    void onMaxNormal(bool checked) override;
    void onClose() override;

signals:
    void closed();

private:
    QString m_skinFolder;
};
