/*
 * Shows and changes the serial port settings, which lie at fixed offsets in the record and do not
 * depend on a channel. Loading turns stored values into list positions, and a value its list does
 * not offer leaves that list without a selection. Saving relies on this: a list without a
 * selection must not replace what the record already holds. OK and Apply run the same save, and OK
 * then returns to the main panel.
 */
#include "cuartconfig.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>

#include "pageform.h"

using configrecord::RecordView;

namespace {
// Kept in the same order as the items of comboBoxBaudRate, since the position found here selects
// the item there.
constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
}

cuartconfig::cuartconfig(QWidget* parent) : CConfigPageBase(parent)
{
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    resize(638, 465);
    auto* grid = new QGridLayout(this);
    grid->setSpacing(6);
    grid->setContentsMargins(11, 11, 11, 11);
    using pageform::combo;
    using pageform::label;
    m_function = combo(this, "comboBoxFunction", {tr("None"), tr("GPS"), tr("General"), tr("Ranging"), tr("Transparent")}, 100);
    m_baud = combo(this, "comboBoxBaudRate",
                   {tr("1200"), tr("2400"), "4800", "9600", "19200", "38400", "57600", "115200"}, 100);
    m_dataBits = combo(this, "comboBoxDataBits", {"5", "6", "7", "8"}, 100);
    m_stopBits = combo(this, "comboBoxStopBits", {"1", "2"}, 100);
    m_parity = combo(this, "comboBoxPartity", {tr("None"), tr("Odd"), tr("Even"), tr("Mark"), tr("Space")}, 100);
    grid->addWidget(label(this, "label", tr("Function")), 1, 1);
    grid->addWidget(m_function, 1, 2);
    grid->addWidget(label(this, "label_3", tr("Baudrate")), 2, 1);
    grid->addWidget(m_baud, 2, 2);
    grid->addWidget(label(this, "label_4", tr("Data Bits")), 3, 1);
    grid->addWidget(m_dataBits, 3, 2);
    grid->addWidget(label(this, "label_5", tr("Stop Bits")), 4, 1);
    grid->addWidget(m_stopBits, 4, 2);
    grid->addWidget(label(this, "label_6", tr("Parity")), 5, 1);
    grid->addWidget(m_parity, 5, 2);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(3, 1);
    auto* row = new QHBoxLayout;
    grid->addLayout(row, 7, 1, 1, 6);
    const pageform::CommandButtons buttons = pageform::addCommandButtons(this, row);
    connect(buttons.ok, &QToolButton::clicked, this, &cuartconfig::onOK);
    connect(buttons.apply, &QToolButton::clicked, this, &cuartconfig::onApply);
    // Leaves the page without saving; the record keeps its values.
    connect(buttons.cancel, &QToolButton::clicked, this, &cuartconfig::returnToMainPanel);
}

void cuartconfig::onOK()
{
    onSaveConfig();
    emit returnToMainPanel();
}

void cuartconfig::onApply()
{
    onSaveConfig();
}

void cuartconfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    const int baud = r.i32(kBaudRate);
    // Stays -1 when the record's rate is not in the table, which means no selection.
    int baudIndex = -1;
    for (int i = 0; i < int(std::size(kBaudRates)); ++i)
        if (kBaudRates[i] == baud)
            baudIndex = i;
    configrecord::selectIndex(m_baud, baudIndex);
    configrecord::selectIndex(m_parity, r.i32(kParity));
    // Stored data bits run from 5 and stop bits from 1, while list positions run from 0: 8 data
    // bits become index 3, and 2 stop bits index 1. The save adds the same numbers back.
    configrecord::selectIndex(m_dataBits, r.i32(kDataBits) - 5);
    configrecord::selectIndex(m_stopBits, r.i32(kStopBits) - 1);
    // findText answers -1 when no item has this text.
    const int function = m_function->findText(r.text(kFunction, kFunctionWidth));
    // A function the list does not know shows nothing and is saved back as read.
    m_function->setCurrentIndex(function);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void cuartconfig::onSaveConfig()
{
    RecordView r(m_record, configSize());
    // Without a selection the text in the record is left untouched.
    if (m_function->currentIndex() >= 0)
        r.setText(kFunction, kFunctionWidth, m_function->currentText());
    // keepUnselected is given the stored value next to the new one because the sums are
    // meaningless without a selection: index -1 would give -1 + 5 = 4 data bits, which the list
    // does not offer.
    r.setI32(kBaudRate, configrecord::keepUnselected(m_baud, r.i32(kBaudRate), m_baud->currentText().toInt()));
    r.setI32(kDataBits, configrecord::keepUnselected(m_dataBits, r.i32(kDataBits), m_dataBits->currentIndex() + 5));
    r.setI32(kStopBits, configrecord::keepUnselected(m_stopBits, r.i32(kStopBits), m_stopBits->currentIndex() + 1));
    r.setI32(kParity, configrecord::keepUnselected(m_parity, r.i32(kParity), m_parity->currentIndex()));
    CConfigPageBase::onSaveConfig();
}
