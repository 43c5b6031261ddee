/*
 * Builds a small form whose three buttons each become a cruiseControl signal: code 19 adds a
 * preset, 20 removes one and 21 clears the cruise. The input widgets hold the only state and are
 * read at the moment of the click. CPtzCtrlPanel forwards the signal, and CRealPlayWidget
 * translates the code and packs the numbers into one value.
 */
#include "cpointtourdialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "fancymessagebox.h"

CPointTourDialog::CPointTourDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint)
{
    setWindowTitle(tr("CPointTourDialog"));
    resize(275, 136);
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("layoutWidget"));
    body->setGeometry(20, 20, 239, 103);
    auto* grid = new QGridLayout(body);
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setSpacing(6);
    grid->setContentsMargins(0, 0, 0, 0);
    auto caption = [&](const char* name, const QString& text, int row) {
        auto* l = new QLabel(text, body);
        l->setObjectName(QLatin1String(name));
        grid->addWidget(l, row, 0);
    };
    caption("label", tr("Cruise:"), 0);
    m_leCruise = new QLineEdit(body);
    m_leCruise->setObjectName(QStringLiteral("m_leCruise"));
    grid->addWidget(m_leCruise, 0, 1, 1, 2);
    caption("label_2", tr("Preset:"), 1);
    m_cmbPreset = new QComboBox(body);
    m_cmbPreset->setObjectName(QStringLiteral("m_cmbPreset"));
    grid->addWidget(m_cmbPreset, 1, 1, 1, 2);
    caption("label_3", tr("Stay Time"), 2);
    m_leStayTime = new QLineEdit(body);
    m_leStayTime->setObjectName(QStringLiteral("m_leStayTime"));
    grid->addWidget(m_leStayTime, 2, 1, 1, 2);
    m_btnAdd = new QPushButton(tr("Add"), body);
    m_btnAdd->setObjectName(QStringLiteral("m_btnAdd"));
    m_btnRemove = new QPushButton(tr("Remove"), body);
    m_btnRemove->setObjectName(QStringLiteral("m_btnRemove"));
    m_btnClear = new QPushButton(tr("Clear"), body);
    m_btnClear->setObjectName(QStringLiteral("m_btnClear"));
    grid->addWidget(m_btnAdd, 3, 0);
    grid->addWidget(m_btnRemove, 3, 1);
    grid->addWidget(m_btnClear, 3, 2);

    // The field is shown but locked to 1, so an operator's requests go to cruise 1, the one entry
    // the panel's cruise box offers.
    m_leCruise->setEnabled(false);
    m_leCruise->setText(QStringLiteral("1"));
    for (int i = 1; i <= 64; ++i)
        m_cmbPreset->addItem(QString::number(i));
    // The pattern wants two digits, 10 to 99, but a single digit counts as an unfinished entry and
    // may stay in the field; the slots read the text without asking the validator.
    m_leStayTime->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]")), m_leStayTime));
    m_leStayTime->setText(QStringLiteral("5"));
    // A push button in a QDialog is auto-default, so Enter in the stay field would otherwise click
    // one and send a request.
    for (QPushButton* b : {m_btnAdd, m_btnRemove, m_btnClear})
        b->setAutoDefault(false);
    connect(m_btnAdd, &QPushButton::clicked, this, &CPointTourDialog::onAddPreset);
    connect(m_btnRemove, &QPushButton::clicked, this, &CPointTourDialog::onRemovePreset);
    connect(m_btnClear, &QPushButton::clicked, this, &CPointTourDialog::onClearPreset);
}

void CPointTourDialog::onAddPreset()
{
    const int cruise = m_leCruise->text().toInt();
    const int preset = m_cmbPreset->currentText().toInt();
    const int stay = m_leStayTime->text().toInt();
    // An empty field parses as 0 and is turned away here along with 1 to 4, before any signal goes
    // out.
    if (stay < 5) {
        FancyMessageBox::showMessage(tr("Stay time must be more than 5 seconds"));
        return;
    }
    emit cruiseControl(19, cruise, preset, stay);
    // The library reports no outcome of a PTZ request: the toast claims no success.
    FancyMessageBox::showMessage(tr("Add preset request sent"));
}

void CPointTourDialog::onRemovePreset()
{
    emit cruiseControl(20, m_leCruise->text().toInt(), m_cmbPreset->currentText().toInt(),
                       m_leStayTime->text().toInt());
    FancyMessageBox::showMessage(tr("Delete preset request sent"));
}

void CPointTourDialog::onClearPreset()
{
    // Clearing concerns the whole cruise, so preset and stay go out as 0.
    emit cruiseControl(21, m_leCruise->text().toInt(), 0, 0);
    FancyMessageBox::showMessage(tr("Clear cruise request sent"));
}
