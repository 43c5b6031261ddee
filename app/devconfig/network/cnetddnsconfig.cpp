/*
 * Edits a record that holds a list of providers and one entry for each. An update fills the list,
 * and choosing a provider loads its entry from the record into the form. A save writes the form
 * into the entry of the provider selected at that moment and leaves the other entries alone. The
 * Enable box controls whether the three text fields can be edited.
 */
#include "cnetddnsconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "netrecord.h"
#include "netform.h"
#include "pageform.h"

using configrecord::RecordView;

CNetDDNSConfig::CNetDDNSConfig(QWidget* parent) : CConfigPageBase(parent)
{
    setObjectName(QStringLiteral("CNETDDNSConfig"));
    auto* grid = netform::grid(this);
    // Hides the class's own tr inside the constructor, so these texts are looked up under the
    // context CNETDDNSConfig, which is spelled differently from the class.
    auto tr = [](const char* text) { return QCoreApplication::translate("CNETDDNSConfig", text); };
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("comboBoxDDNSType"));
    m_type->setMinimumWidth(150);
    m_enable = new QCheckBox(tr("Enable"), this);
    m_enable->setObjectName(QStringLiteral("checkBoxEnable"));
    m_domain = pageform::lineEdit(this, "lineEditDomain", 150, true);
    m_user = pageform::lineEdit(this, "lineEditUserName", 150, true);
    m_password = pageform::lineEdit(this, "lineEditPassword", 150, true);
    m_password->setEchoMode(QLineEdit::Password);
    using pageform::label;
    grid->addWidget(label(this, "labelDDNSType", tr("DDNS Type")), 0, 0);
    grid->addWidget(m_type, 0, 1);
    grid->addWidget(m_enable, 0, 2);
    grid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    grid->addWidget(label(this, "labelDomain", tr("Domain")), 1, 0);
    grid->addWidget(m_domain, 1, 1);
    grid->addWidget(label(this, "labelUserName", tr("UserName")), 2, 0);
    grid->addWidget(m_user, 2, 1);
    grid->addWidget(label(this, "labelPassword", tr("Password")), 3, 0);
    grid->addWidget(m_password, 3, 1);
    grid->setColumnMinimumWidth(1, 240);
    grid->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 0);
    initConfig(kType, &m_record, configrecord::kSize<kType>);
    connect(m_type, &QComboBox::currentIndexChanged, this, &CNetDDNSConfig::onSelectDDNS);
    connect(m_enable, &QCheckBox::stateChanged, this, &CNetDDNSConfig::onCheckEnabledChanged);
}

void CNetDDNSConfig::onUpdateConfig(int nType, long lDeviceID, int nChannel, char* pConfig)
{
    if (!isMine(nType, lDeviceID, nChannel))
        return;
    const RecordView r(m_record, configSize());
    // Clearing a filled list sends index -1 to onSelectDDNS, which is why that slot must ignore
    // negative indexes.
    m_type->clear();
    // The record has room for five providers; a larger count from the device lists those.
    const int count = configrecord::clampCount(r.i32(kCount), kMaxProviders);
    for (int i = 0; i < count; ++i) {
        // Name i lies at 4 + 64 * i, so five names end at 324, where the entries begin.
        const QString name = netrecord::fullText(r, kNames + kTextWidth * i, kTextWidth);
        m_type->addItem(QCoreApplication::translate("CNetDDNSConfig", name.toUtf8().constData()), i);
    }
    // Adding the first item to an empty combo box already selects it and loads its entry through
    // onSelectDDNS, so with providers present this usually changes nothing. With none the index is
    // -1.
    m_type->setCurrentIndex(count > 0 ? 0 : -1);
    CConfigPageBase::onUpdateConfig(nType, lDeviceID, nChannel, pConfig);
}

void CNetDDNSConfig::onSelectDDNS(int index)
{
    if (index < 0 || index >= kMaxProviders)
        return;
    const RecordView r(m_record, configSize());
    // Entries have a fixed size: for index 2 this is 324 + 336 * 2 = 996, and its domain is at 996
    // + 66 = 1062.
    const int32_t entry = kEntries + kEntrySize * index;
    const bool on = r.u8(entry + kEntryEnable) != 0;
    m_enable->setChecked(on);
    m_domain->setText(netrecord::fullText(r, entry + kEntryDomain, kTextWidth));
    m_user->setText(netrecord::fullText(r, entry + kEntryUserName, kTextWidth));
    m_password->setText(netrecord::fullText(r, entry + kEntryPassword, kTextWidth));
    // Set here as well, because two providers with the same flag cause no stateChanged signal.
    for (QLineEdit* e : {m_domain, m_user, m_password})
        e->setEnabled(on);
}

void CNetDDNSConfig::onCheckEnabledChanged(int state)
{
    for (QLineEdit* e : {m_domain, m_user, m_password})
        e->setEnabled(state != 0);
}

void CNetDDNSConfig::onSaveConfig()
{
    const int index = m_type->currentIndex();
    // Without a provider there is no entry to take the form: the entries go back as read.
    if (index >= 0 && index < kMaxProviders) {
        RecordView r(m_record, configSize());
        // The same offset rule as in onSelectDDNS; the two must stay alike, or a save would land
        // in another provider's entry.
        const int32_t entry = kEntries + kEntrySize * index;
        r.setU8(entry + kEntryEnable, m_enable->isChecked() ? 1 : 0);
        netrecord::setFullText(r, entry + kEntryDomain, kTextWidth, m_domain->text());
        netrecord::setFullText(r, entry + kEntryUserName, kTextWidth, m_user->text());
        netrecord::setFullText(r, entry + kEntryPassword, kTextWidth, m_password->text());
    }
    CConfigPageBase::onSaveConfig();
}
