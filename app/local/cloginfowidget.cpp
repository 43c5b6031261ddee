/*
 * Shows the client log and the device log on two tabs and refills the device tab's combo box from
 * the devices that CGlobalLogic lists. Showing the page and changing tabs both lead to refresh,
 * which collects the logged-in devices into a map and rebuilds the combo from it, sorted by device
 * ID.
 */
#include "cloginfowidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QTabWidget>

#include "cgloballogic.h"
#include "cloginfoclient.h"
#include "cloginfodevice.h"
#include "recordtext.h"

CLogInfoWidget::CLogInfoWidget(QWidget* parent) : CDropWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(35, 30, 35, 30);
    m_tabs = new QTabWidget(this);
    // No transparent background of its own: its palette would pass to the tabs, which then paint black.
    m_tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_client = new CLogInfoClient(m_tabs);
    m_device = new CLogInfoDevice(m_tabs);
    m_client->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_device->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_tabs->addTab(m_client, tr("Client"));
    m_tabs->addTab(m_device, tr("Device"));
    layout->addWidget(m_tabs);
    // Connected after the tabs are added: adding the first one already changes the current tab and
    // would run refresh during construction.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CLogInfoWidget::ontabShowChanged);
    connect(this, &CLogInfoWidget::updateDevicesInfo, m_device, &CLogInfoDevice::onUpdateDevicesInfo);
}

CLogInfoWidget::~CLogInfoWidget() = default;

void CLogInfoWidget::showEvent(QShowEvent*)
{
    refresh();
}

void CLogInfoWidget::ontabShowChanged(int)
{
    refresh();
}

void CLogInfoWidget::refresh()
{
    m_devices.clear();
    CGlobalLogic* logic = CGlobalLogic::instance();
    Kalvo_DeviceInfo device;
    for (int more = logic->getFirstDevice(&device, 1); more == 1; more = logic->getNextDevice(&device, 1))
        if (device.LoginHandle > 0)
            m_devices.insert(device.ID, recordtext::Text(device.Name));
    // 0 goes out before the combo is emptied and 1 once it is filled, so the device tab can tell
    // this refill from a user's choice.
    emit updateDevicesInfo(0);
    QComboBox* combo = m_device->deviceCombo();
    combo->clear();
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it)
        combo->addItem(it.value(), it.key());
    emit updateDevicesInfo(1);
}
