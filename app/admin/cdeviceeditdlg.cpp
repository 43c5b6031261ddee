/*
 * Adds a device or edits a stored one in the same form, where an m_deviceId of -1 means a new
 * device. resetForm fills the form on construction, on each show and after a successful save. The
 * login type decides which rows are visible: 0 uses address and port, 2 the cloud id, 4 the UUID,
 * 5 the IPv6 address and port. onSaveDeviceInfo checks the fields, then adds the device or writes
 * the changed record back through admin::EditDevice. OK closes the form after success, while Save
 * And Continue leaves it open.
 */
#include "cdeviceeditdlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include "admintexts.h"
#include "appsettings.h"
#include "cgloballogic.h"
#include "fancymessagebox.h"
#include "recordtext.h"

CDeviceEditDlg::CDeviceEditDlg(QWidget* parent)
    : CFramelessDialog(parent, FramelessChrome::GreyA)
{
    setObjectName(QStringLiteral("DeviceEditDlg"));
    setContentsMargins(6, 38, 6, 6);
    resize(481, 424);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(11, 11, 11, 11);
    int row = 0;
    // Places label and field in the next grid row and returns the label, which callers keep when
    // the row can be hidden later.
    auto add = [&](const QString& label, QWidget* field, const char* labelName = nullptr) {
        auto* l = new QLabel(label, this);
        if (labelName)
            l->setObjectName(QLatin1String(labelName));
        field->setFixedHeight(25);
        field->setMaximumWidth(250);
        grid->addWidget(l, row, 0);
        grid->addWidget(field, row, 1);
        ++row;
        return l;
    };
    auto edit = [&](const char* name, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        e->setContextMenuPolicy(Qt::NoContextMenu);
        return e;
    };
    // 31 characters may still take more bytes than the stored name has room for, as with
    // three-byte characters (93 bytes), so the save counts bytes too.
    m_name = edit("DeviceName", 31);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("Group"));
    m_loginType = new QComboBox(this);
    m_loginType->setObjectName(QStringLiteral("LoginType"));
    m_address = edit("IPorDomain", 64);
    m_port = edit("Port", 5);
    m_cloud = edit("CloudID", 16);
    m_uuid = edit("lineEditUUID", 0);
    m_ipv6 = edit("lineEditIPV6Address", 0);
    m_user = edit("UserName", 31);
    m_password = edit("Password", 31);
    m_password->setEchoMode(QLineEdit::Password);
    m_vendor = new QComboBox(this);
    m_vendor->setObjectName(QStringLiteral("comboBoxVendor"));

    add(tr("Device Name:"), m_name);
    add(tr("Group:"), m_group);
    add(tr("Login Type:"), m_loginType);
    // m_rows pairs the label [0] with its field [1], so that showRows hides or shows both
    // together.
    m_rows[AddressRow][0] = add(tr("IP/Domain:"), m_address, "labelAddr");
    m_rows[PortRow][0] = add(tr("Port:"), m_port, "labelPort");
    m_cloudLabel = add(QString(), m_cloud, "labelCloudID");
    m_rows[CloudRow][0] = m_cloudLabel;
    m_rows[UuidRow][0] = add(tr("UID"), m_uuid, "labelUUID");
    m_rows[Ipv6Row][0] = add(tr("IPV6 Address"), m_ipv6, "labelIPV6Address");
    add(tr("UserName:"), m_user);
    add(tr("Password:"), m_password);
    m_vendorLabel = add(tr("Vendor:"), m_vendor, "labelVendor");
    m_rows[AddressRow][1] = m_address;
    m_rows[PortRow][1] = m_port;
    m_rows[CloudRow][1] = m_cloud;
    m_rows[UuidRow][1] = m_uuid;
    m_rows[Ipv6Row][1] = m_ipv6;

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(2);
    m_saveAndContinue = new QPushButton(tr("Save And Continue"), this);
    m_saveAndContinue->setObjectName(QStringLiteral("CommonToolButton"));
    m_saveAndContinue->setMinimumSize(130, 35);
    m_ok = new QToolButton(this);
    m_ok->setText(tr("OK"));
    m_cancel = new QToolButton(this);
    m_cancel->setText(tr("Cancel"));
    buttons->addStretch();
    buttons->addWidget(m_saveAndContinue);
    for (QToolButton* b : {m_ok, m_cancel}) {
        b->setObjectName(QStringLiteral("CommonToolButton"));
        b->setMinimumSize(80, 33);
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, row, 0, 1, 2);

    // Allows hex digits while typing; the accepted lengths are checked on saving.
    m_cloud->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9a-fA-F]+$")), m_cloud));
    // The item data is the login type, not the index: index 1 carries type 2. Types 4 and 5 have
    // no entry.
    m_loginType->addItem(tr("IP/Domain"), 0);
    m_loginType->addItem(cloudName(), 2);
    m_cloudLabel->setText(cloudName());
    showRows(true, true, false, false, false);

    // A vendor has a bit in the mask and a separate code that is saved with the device: a mask of
    // 0x09 offers codes 0 and 3.
    const int mask = CGlobalLogic::instance()->getVendorCap();
    const struct {
        int bit;
        QString text;
        int code;
    } vendors[] = {{0x01, AppSettings::getDefaultVendor(), 0}, {0x04, tr("HK"), 2}, {0x08, tr("DH"), 3},
                   {0x02, tr("Onvif"), 1},  {0x20, tr("JC"), 5},  {0x40, tr("iCatch"), 6}};
    for (const auto& v : vendors)
        if (mask & v.bit)
            m_vendor->addItem(v.text, v.code);
    m_vendor->setCurrentIndex(0);
    // With no choice to make the row is hidden, but its current code is still what a new device is
    // saved with; an empty list gives 0.
    if (m_vendor->count() <= 1) {
        m_vendorLabel->hide();
        m_vendor->hide();
    }

    connect(m_ok, &QToolButton::clicked, this, &CDeviceEditDlg::onAccept);
    connect(m_saveAndContinue, &QPushButton::clicked, this, &CDeviceEditDlg::onSaveDeviceInfo);
    connect(m_cancel, &QToolButton::clicked, this, &CDeviceEditDlg::onCancel);
    connect(m_loginType, &QComboBox::currentIndexChanged, this, &CDeviceEditDlg::onSelectedLoginType);
    // textEdited fires on typing and not on setText, so loading a record does not touch the name.
    for (QLineEdit* e : {m_address, m_cloud, m_uuid, m_ipv6})
        connect(e, &QLineEdit::textEdited, this, &CDeviceEditDlg::onAddrChanged);
    connect(m_name, &QLineEdit::textChanged, this, &CDeviceEditDlg::onDeviceNameChanged);
    resetForm();
}

QString CDeviceEditDlg::cloudName() const
{
    const QString name = AppSettings::getDefaultCloudName();
    return name.isEmpty() ? tr("CloudID") : name;
}

void CDeviceEditDlg::showRows(bool address, bool port, bool cloud, bool uuid, bool ipv6)
{
    const bool on[RowCount] = {address, port, cloud, uuid, ipv6};
    for (int r = 0; r < RowCount; ++r)
        for (QWidget* w : m_rows[r])
            w->setVisible(on[r]);
}

void CDeviceEditDlg::fillGroups()
{
    m_group->clear();
    int longest = 0;
    for (const Kalvo_DeviceGroupInfo& g : admin::Groups()) {
        const QString name = recordtext::Text(g.Name);
        // Group 0 has its name translated; the others show as stored. The id is kept as item data,
        // for findData and for saving.
        m_group->addItem(g.ID == 0 ? tr(g.Name) : name, g.ID);
        longest = qMax(longest, int(qstrnlen(g.Name, sizeof g.Name)));
    }
    m_popupWidth = admin::GroupPopupWidth(longest);
    m_group->view()->setFixedWidth(m_popupWidth);
}

void CDeviceEditDlg::resetForm()
{
    fillGroups();
    const bool cloudAccount = admin::CloudAccount();
    // Cleared before the record is read, so a failed read does not leave type 4 or 5 of the
    // previous device in effect.
    m_storedLoginType = 0;
    if (m_deviceId == -1) {
        setWindowTitle(tr("Add Device"));
        m_saveAndContinue->show();
        m_loginType->setEnabled(true);
        m_loginType->setCurrentIndex(0);
        // Called directly, because setCurrentIndex emits nothing when index 0 is already selected
        // and the rows would stay as the last use left them.
        onSelectedLoginType(0);
        m_port->setText(AppSettings::getDefaultPort());
        m_user->setText(AppSettings::getDefaultUser());
        m_password->setText(AppSettings::getDefaultPassword());
        m_lastName.clear();
        for (QLineEdit* e : {m_name, m_address, m_cloud, m_uuid, m_ipv6})
            e->clear();
        m_group->setCurrentIndex(0);
        m_vendor->setEnabled(true);
    } else {
        m_vendor->setEnabled(false);
        setWindowTitle(tr("Edit Device"));
        m_saveAndContinue->hide();
        Kalvo_DeviceInfo record;
        if (CGlobalLogic::instance()->getDeviceInfo(m_deviceId, &record) <= 0) {
            FancyMessageBox::showMessage(tr("Read Device Info Error!"));
        } else {
            const int vendor = m_vendor->findData(record.Vendor);
            // A vendor that is not in the list is shown as the first entry; the box is disabled
            // and saving leaves record.Vendor alone.
            m_vendor->setCurrentIndex(vendor < 0 ? 0 : vendor);
            m_storedLoginType = record.LoginType;
            const int type = record.LoginType;
            const bool known = type == -1 || type == 0 || type == 2 || type == 4 || type == 5;
            m_loginType->setCurrentIndex(type == 2 ? 1 : 0);
            if (known) {
                m_port->setText(QString::number(record.Port));
                m_user->setText(recordtext::Text(record.UserName));
                m_password->setText(recordtext::Text(record.Password));
                // Set before the field: setText runs onDeviceNameChanged, which falls back to
                // m_lastName.
                m_lastName = recordtext::Text(record.Name);
                m_name->setText(m_lastName);
                // Loaded even when the row is hidden: onSaveDeviceInfo writes the field back, and
                // an empty one would erase the stored cloud id.
                m_cloud->setText(recordtext::Text(record.CloudID));
                m_address->setText(type == 5 ? QString() : recordtext::Text(record.Address));
                m_uuid->clear();
                m_ipv6->clear();
            }
            // Chooses the rows after setCurrentIndex, whose slot knows just types 0 and 2 and
            // would show the address rows for 4 and 5.
            switch (type) {
            case -1:
            case 0:
                showRows(true, true, false, false, false);
                break;
            case 2:
                showRows(false, false, true, false, false);
                break;
            case 4:
                m_uuid->setText(recordtext::Text(record.CloudID));
                showRows(false, false, false, true, false);
                break;
            case 5:
                m_ipv6->setText(recordtext::Text(record.Address));
                showRows(false, true, false, false, true);
                break;
            default:
                break;
            }
            // A UUID or IPv6 device has no entry in the list: it keeps its own type.
            m_loginType->setEnabled(record.Vendor == 0 && type != 4 && type != 5);
            // A group missing from the list leaves the first entry selected.
            const int group = m_group->findData(record.GroupID);
            if (group >= 0)
                m_group->setCurrentIndex(group);
        }
    }
    m_group->setEnabled(!cloudAccount);
    // A cloud account works by cloud id alone: the type is fixed to index 1, and the id can be
    // typed for a new device but not changed for a stored one.
    if (cloudAccount) {
        m_loginType->setCurrentIndex(1);
        m_loginType->setEnabled(false);
        m_cloud->setEnabled(m_deviceId == -1);
    } else {
        m_cloud->setEnabled(true);
    }
}

// Types 4 and 5 have no list entry, so for a stored device of those types the box would give 0;
// the remembered type is used instead.
int CDeviceEditDlg::loginTypeInEffect() const
{
    if (m_deviceId != -1 && (m_storedLoginType == 4 || m_storedLoginType == 5))
        return m_storedLoginType;
    return m_loginType->currentData().toInt();
}

void CDeviceEditDlg::onSelectedLoginType(int index)
{
    if (index < 0 || index >= m_loginType->count())
        return;
    const int code = m_loginType->itemData(index).toInt();
    if (code == 0) {
        showRows(true, true, false, false, false);
    } else if (code == 2) {
        m_cloudLabel->setText(cloudName());
        showRows(false, false, true, false, false);
    }
}

// Lets the device name follow the address while it is typed. With name "192.168" and text
// "192.168.1" the name is a shorter prefix, so it becomes "192.168.1". A name the operator has
// changed is no prefix and stays; a text made shorter by deleting also leaves the name alone.
void CDeviceEditDlg::onAddrChanged(const QString& text)
{
    const QString name = m_name->text();
    const QByteArray typed = text.toLocal8Bit();
    const QByteArray current = name.toLocal8Bit();
    const int n = int(name.size());
    if (name.trimmed().size() < text.size() && typed.left(n) == current.left(n))
        m_name->setText(text);
}

void CDeviceEditDlg::onDeviceNameChanged(const QString& name)
{
    if (!admin::ForbiddenNameChar(name).isNull()) {
        FancyMessageBox::showMessage(admin::ForbiddenNameText(tr("Device name can't contains ?\\/*")));
        // setText runs this slot once more, now with the last accepted name, which ends the
        // recursion.
        m_name->setText(m_lastName);
        return;
    }
    m_lastName = name;
}

bool CDeviceEditDlg::onSaveDeviceInfo()
{
    const int type = loginTypeInEffect();
    const int group = m_group->currentData().toInt();
    QString address = m_address->text();
    const int port = m_port->text().toInt();
    const QString name = m_name->text();
    const QString serial = m_cloud->text();
    const QString password = m_password->text();
    const QString uuid = m_uuid->text();
    QString extra;
    auto refuse = [](const QString& text) {
        FancyMessageBox::showMessage(text);
        return false;
    };
    if (name.isEmpty())
        return refuse(tr("Device name is Empty!"));
    if (recordtext::ByteCount(name) >= admin::kNameFieldBytes)
        return refuse(admin::LimitText(tr("Device name"), tr("Maximum character limit is")));
    switch (type) {
    case 2:
        // 10, 12 or 16 digits are accepted. The serial 0123456789 is then handed on as
        // "0123456789_000000000000".
        if (serial.size() != 10 && serial.size() != 12 && serial.size() != 16)
            return refuse(tr("Wrong serial format!"));
        extra = QStringLiteral("%1_000000000000").arg(serial);
        break;
    case 4:
        if (uuid.isEmpty())
            return refuse(tr("Input UUID!"));
        extra = uuid;
        break;
    case 5:
        if (m_ipv6->text().isEmpty())
            return refuse(tr("Input ipv6 address!"));
        address = m_ipv6->text();
        break;
    default:
        if (address.isEmpty())
            return refuse(tr("Input IP or Domain!"));
        break;
    }
    // Where the port is shown it is the operator's: one the device cannot have is refused there.
    if (m_port->isVisibleTo(this) && (port < 1 || port > 65535))
        return refuse(tr("Port must be 1 to 65535!"));
    if (m_user->text().isEmpty())
        return refuse(tr("User name is Empty!"));

    const int vendor = m_vendor->currentData().toInt();
    CGlobalLogic* facade = CGlobalLogic::instance();
    int32_t result = 0;
    if (m_deviceId <= 0) {
        result = facade->addDevice(group, type, address, port, extra, m_user->text(), password, name, vendor);
    } else {
        // Starts from the stored record, so that fields the form does not show keep their values.
        Kalvo_DeviceInfo record;
        if (facade->getDeviceInfo(m_deviceId, &record) <= 0)
            return refuse(tr("Read Device Info Error!"));
        recordtext::Set(record.UserName, m_user->text());
        recordtext::Set(record.Password, password);
        recordtext::Set(record.Name, name);
        recordtext::Set(record.Address, address);
        // A stored -1 is edited in the form of type 0 and stays -1.
        if (record.LoginType != -1)
            record.LoginType = type;
        if (type == 4)
            recordtext::Set(record.CloudID, uuid);
        else
            recordtext::Set(record.CloudID, serial);
        record.Port = port;
        record.GroupID = group;
        result = admin::EditDevice(m_deviceId, record);
    }
    if (result == admin::kDeviceListFull)
        return refuse(tr("The device list is full: at most 1000 devices!"));
    if (result < 1)
        return refuse(CGlobalLogic::errorString(result));
    // After adding, this empties the form for the next device; after an edit it loads what was
    // stored.
    resetForm();
    return true;
}

void CDeviceEditDlg::onAccept()
{
    if (onSaveDeviceInfo())
        accept();
}

void CDeviceEditDlg::onCancel()
{
    close();
}

void CDeviceEditDlg::showEvent(QShowEvent* event)
{
    // Reset on each show, so edits left by a cancelled use are gone.
    resetForm();
    CFramelessDialog::showEvent(event);
}

void CDeviceEditDlg::keyPressEvent(QKeyEvent* event)
{
    // Only Enter saves; Escape and every other key leave the form as it is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        onAccept();
    // The base class handler is not called, so its reaction to Escape does not run either.
    event->accept();
}
