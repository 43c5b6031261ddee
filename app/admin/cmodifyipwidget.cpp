/*
 * Builds a small form for a device's address, port, mask, gateway and login, and sends them to the
 * device when OK is clicked. The setters fill the form, and onSave checks the three addresses,
 * then the port, before anything is sent. The first failure shows one message and ends the attempt
 * with the form still filled in. Only a successful change emits ipSaved, with the row given
 * earlier through setRow.
 */
#include "cmodifyipwidget.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "addresstexts.h"
#include "cgloballogic.h"
#include "fancymessagebox.h"
#include "fieldcheck.h"

// The parsed number is dropped; only whether the parse succeeded counts.
bool CModifyIPWidget::isCompleteAddress(const QString& text)
{
    uint32_t word = 0;
    return fieldcheck::parseIpv4(text, &word);
}

CModifyIPWidget::CModifyIPWidget(QWidget* parent)
    : QWidget(parent)
{
    // A child widget does not fill its background by default, so the table beneath would show
    // between the fields.
    setAutoFillBackground(true);
    resize(168, 154);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    // Puts a label and its edit side by side in one grid row. Both are children of the form, which
    // deletes them.
    auto field = [&](int row, const QString& label, int maxLength) {
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(maxLength);
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    m_ip = field(0, tr("IP"), 16);
    m_port = field(1, tr("Port"), 5);
    m_mask = field(2, tr("Submask"), 16);
    m_gateway = field(3, tr("Gateway"), 16);
    m_user = field(4, tr("UserName"), 31);
    m_password = field(5, tr("Password"), 31);
    m_ip->setObjectName(QStringLiteral("lineEditIP"));
    m_port->setObjectName(QStringLiteral("lineEditPort"));
    m_mask->setObjectName(QStringLiteral("lineEditSubMask"));
    m_gateway->setObjectName(QStringLiteral("lineEditGateway"));
    m_user->setObjectName(QStringLiteral("lineEditUserName"));
    m_password->setObjectName(QStringLiteral("lineEditPassword"));
    // What is typed stays as typed; OK tells a value that is no address or port.
    for (QLineEdit* e : {m_ip, m_mask, m_gateway})
        e->setInputMask(QStringLiteral("000.000.000.000"));
    fieldcheck::portField(m_port);
    m_user->setText(tr("admin"));
    // Only the display is hidden; text() still gives onSave what was typed.
    m_password->setEchoMode(QLineEdit::Password);
    m_ok = new QToolButton(this);
    m_ok->setObjectName(QStringLiteral("toolButtonOK"));
    m_ok->setText(tr("OK"));
    m_ok->setMinimumWidth(60);
    grid->addWidget(m_ok, 6, 0, 1, 2, Qt::AlignHCenter);
    connect(m_ok, &QToolButton::clicked, this, &CModifyIPWidget::onSave);
}

// The masks keep blanks in place of missing digits: compare without them.
static QString Compact(const QLineEdit* edit)
{
    QString text = edit->text();
    text.remove(QLatin1Char(' '));
    return text;
}

void CModifyIPWidget::setIP(const QString& ip)
{
    m_ip->setText(ip);
}

void CModifyIPWidget::setPort(int port)
{
    m_port->setText(QString::number(port));
}

void CModifyIPWidget::setSubMask(const QString& mask)
{
    m_mask->setText(mask);
}

void CModifyIPWidget::setGateway(const QString& gateway)
{
    m_gateway->setText(gateway);
}

QString CModifyIPWidget::ip() const
{
    return Compact(m_ip);
}

// Gives 0 when the text is empty or no number, so onSave uses the value from portOf instead.
int CModifyIPWidget::port() const
{
    return m_port->text().toInt();
}

QString CModifyIPWidget::subMask() const
{
    return Compact(m_mask);
}

QString CModifyIPWidget::gateway() const
{
    return Compact(m_gateway);
}

void CModifyIPWidget::onSave()
{
    // A half-typed address would reach the device as its new one and cut it off.
    using addresstexts::Field;
    // The order decides which message appears when several fields are wrong: address, then mask,
    // then gateway.
    const struct { const QLineEdit* edit; Field field; } addresses[] = {
        {m_ip, Field::Ip},
        {m_mask, Field::Submask},
        {m_gateway, Field::Gateway},
    };
    for (const auto& a : addresses) {
        uint32_t word = 0;
        if (!fieldcheck::addressOf(a.edit, &word)) {
            FancyMessageBox::showMessage(addresstexts::error(a.field));
            return;
        }
    }
    int64_t checked = 0;
    if (!fieldcheck::portOf(m_port, &checked)) {
        FancyMessageBox::showMessage(addresstexts::error(Field::Port));
        return;
    }
    const int newPort = int(checked);
    // Each toLocal8Bit() makes a temporary that lives until this statement ends. Keeping a
    // constData() pointer in a variable beforehand would leave it dangling.
    const int32_t result = CGlobalLogic::instance()->modifyIPWithoutLogin(
        m_key.toLocal8Bit().constData(), ip().toLocal8Bit().constData(), newPort, subMask().toLocal8Bit().constData(),
        gateway().toLocal8Bit().constData(), m_user->text().toLocal8Bit().constData(),
        m_password->text().toLocal8Bit().constData());
    // Success is 1 or more; 0 and negative results are turned into an error text.
    if (result < 1) {
        FancyMessageBox::showMessage(CGlobalLogic::errorString(result));
        return;
    }
    FancyMessageBox::showMessage(tr("Success!"));
    // Emitted last, so nothing here touches the form after a listener has reacted, for example by
    // closing the editor.
    emit ipSaved(m_row, ip(), newPort, subMask(), gateway());
}
