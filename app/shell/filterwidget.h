#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

class HintLineEdit;
class IconButton;

// The icon of the first of ":/Resources/images/<name>" and
// ":/Resources/images/win/<name>" that the program's resources hold; null otherwise.
QIcon iconFromResources(const QString& name);

// A filter line edit with the placeholder "Filter" and a clear button inside its
// right end that fades in while there is text.
class FilterWidget : public QWidget
{
    Q_OBJECT
public:
    // Type 0 keeps the line edit at the right end of a wide row.
    explicit FilterWidget(QWidget* parent = nullptr, int type = 0);

    void setFixedHeight(int height);
    HintLineEdit* lineEdit() const { return m_edit; }
    IconButton* clearButton() const { return m_button; }

signals:
    // The operator's edits, not texts set by code; an empty text from reset().
    void filterChanged(const QString& text);

public slots:
    void reset();

private slots:
    void checkButton(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    HintLineEdit* m_edit;
    IconButton* m_button;
    QString m_lastText;
};
