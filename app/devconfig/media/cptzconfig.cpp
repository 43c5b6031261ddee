/*
 * Edits the serial settings of the channel held in DeviceConfigContext::channel, inside a record
 * that also carries the list of protocol names. Loading fills the protocol list from the record
 * and then turns the stored values of the channel's entry into list positions; saving does the
 * reverse and hands over to the base class. Both go through entry(), which answers -1 when the
 * channel number is outside the table. OK and Apply share the same save, and OK also leaves the
 * page.
 */
#include "cptzconfig.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include <cstring>

#include "deviceconfigcontext.h"
#include "pageform.h"

using configrecord::RecordView;

namespace {

// The order must match the items given to comboBoxBaudRate in the constructor, because a position
// found here is used directly as the list's index.
constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// A protocol name as the device wrote it: Latin-1 up to its first zero.
QString LatinName(const char* field, int width)
{
    // A name that fills the whole field has no closing zero, so the search stops at the field's
    // width. "ABC" followed by a zero gives 3 characters; 32 bytes without a zero give 32.
    const void* end = std::memchr(field, 0, size_t(width));
    const int n = end ? int(static_cast<const char*>(end) - field) : width;
    return QString::fromLatin1(field, n);
}

}  // namespace

CPTZConfig::CPTZConfig(QWidget* parent) : CConfigPageBase(parent)
{
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    resize(739, 398);
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(15);
    grid->setContentsMargins(40, 40, 40, 40);
    using pageform::combo;
    using pageform::label;
    // Starts empty because the choices come from the record and are added on each load.
    m_protocol = combo(this, "comboBoxProtocol", {}, 100);
    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("lineEditAddress"));
    m_address->setFixedWidth(100);
    m_address->setMaxLength(4);
    m_baud = combo(this, "comboBoxBaudRate", {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}, 100);
    m_dataBits = combo(this, "comboBoxDataBits", {"5", "6", "7", "8"}, 100);
    m_stopBits = combo(this, "comboBoxStopBits", {"1", "2"}, 100);
    m_parity = combo(this, "comboBoxPartity", {tr("None"), tr("Odd"), tr("Even"), tr("Mark"), tr("Space")}, 100);
    // QT_TR_NOOP only marks the texts for the translation tools; the tr() call in the loop does
    // the translating.
    const struct { const char* name; const char* text; QWidget* control; } rows[] = {
        {"label", QT_TR_NOOP("Protocol"), m_protocol},    {"label_2", QT_TR_NOOP("Address"), m_address},
        {"label_3", QT_TR_NOOP("Baud Rate"), m_baud},     {"label_4", QT_TR_NOOP("Data Bits"), m_dataBits},
        {"label_5", QT_TR_NOOP("Stop Bits"), m_stopBits}, {"label_6", QT_TR_NOOP("Parity"), m_parity},
    };
    int row = 0;
    for (const auto& r : rows) {
        grid->addWidget(label(this, r.name, tr(r.text)), row, 0);
        grid->addWidget(r.control, row, 1);
        ++row;
    }
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(2, 1);
    auto* buttonsRow = new QHBoxLayout;
    grid->addLayout(buttonsRow, 8, 0, 1, 9);
    const pageform::CommandButtons buttons = pageform::addCommandButtons(this, buttonsRow);
    connect(buttons.ok, &QToolButton::clicked, this, &CPTZConfig::onOK);
    connect(buttons.apply, &QToolButton::clicked, this, &CPTZConfig::onApply);
    // Cancel is tied straight to the signal, so the page is left without writing the controls to
    // the record.
    connect(buttons.cancel, &QToolButton::clicked, this, &CPTZConfig::returnToMainPanel);
    // textChanged also fires for setText, so an address loaded from the record passes through the
    // same limit as a typed one.
    connect(m_address, &QLineEdit::textChanged, this, &CPTZConfig::onAddressChanged);
}

// Channel 3 gives 3084 + 60 * 3 = 3264. Callers must test for -1 before adding a field offset,
// since -1 + 32 would look like a valid position in the record.
int64_t CPTZConfig::entry() const
{
    const int c = DeviceConfigContext::channel;
    return c >= 0 && c < kChannels ? kEntries + int64_t(kEntrySize) * c : -1;
}

void CPTZConfig::onOK()
{
    onSaveConfig();
    emit returnToMainPanel();
}

void CPTZConfig::onApply()
{
    onSaveConfig();
}

void CPTZConfig::onAddressChanged(const QString& text)
{
    // Text that is not a number, including an empty field, converts to 0 and is left as typed.
    // "300" becomes "255"; that setText calls this slot once more, where 255 passes and the chain
    // ends.
    const int value = text.toInt();
    if (value > 255)
        m_address->setText(QStringLiteral("255"));
    else if (value < 0)
        m_address->setText(QStringLiteral("1"));
}

void CPTZConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    // addItem appends, so without this a second load would list the names twice.
    m_protocol->clear();
    const int64_t e = entry();
    const QString own = e >= 0 ? LatinName(m_record + e + kProtocol, kNameWidth) : QString();
    // The count is read from the record and drives the reads below, so it is limited to the 320
    // names the table holds. The last one starts at 6928 + 32 * 319 = 17136.
    const int count = configrecord::clampCount(r.i32(kProtocolCount), kMaxProtocols);
    int chosen = -1;
    for (int i = 0; i < count; ++i) {
        const QString name = LatinName(m_record + kProtocolNames + kNameWidth * i, kNameWidth);
        m_protocol->addItem(name);
        // If the same name is listed more than once, the last match is the one selected.
        if (e >= 0 && name == own)
            chosen = i;
    }
    // Adding the first item to an empty list selects it, so the choice is set even when it is -1;
    // otherwise an unknown protocol would appear as the first one.
    m_protocol->setCurrentIndex(chosen);
    if (e >= 0) {
        m_address->setText(QString::number(r.i32(e + kAddress)));
        const int baud = r.i32(e + kBaudRate);
        // A rate missing from the table stays at -1 and the box shows no selection; 9600 gives
        // index 3.
        int baudIndex = -1;
        for (int i = 0; i < int(std::size(kBaudRates)); ++i)
            if (kBaudRates[i] == baud)
                baudIndex = i;
        m_baud->setCurrentIndex(baudIndex);
        // The lists start at 5 data bits and 1 stop bit, so 8 data bits become index 3 and 1 stop
        // bit index 0. onSaveConfig adds the same 5 and 1 back, and the two places must change
        // together.
        configrecord::selectIndex(m_dataBits, r.i32(e + kDataBits) - 5);
        configrecord::selectIndex(m_stopBits, r.i32(e + kStopBits) - 1);
        configrecord::selectIndex(m_parity, r.i32(e + kParity));
    }
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CPTZConfig::onSaveConfig()
{
    // No channel bound: no entry of the record is this page's to change.
    const int64_t e = entry();
    if (e < 0)
        return;
    RecordView r(m_record, configSize());
    // The whole field is cleared first so that a shorter name leaves no tail of the previous one
    // behind it.
    std::memset(m_record + e + kProtocol, 0, kNameWidth);
    if (m_protocol->currentIndex() >= 0)
        r.setText(e + kProtocol, kNameWidth, m_protocol->currentText());
    r.setI32(e + kAddress, m_address->text().toInt());
    r.setI32(e + kBaudRate, m_baud->currentIndex() >= 0 ? m_baud->currentText().toInt() : 0);
    r.setI32(e + kDataBits, m_dataBits->currentIndex() + 5);
    r.setI32(e + kStopBits, m_stopBits->currentIndex() + 1);
    r.setI32(e + kParity, m_parity->currentIndex());
    // Runs last, once the values are in the record.
    CConfigPageBase::onSaveConfig();
}
