/*
 * Keeps the attached bridges in arrival order, lends the selected bridge's HID device to the
 * transport and routes its reports there. The controller's arrival and removal events change the
 * entries under the recursive list lock. SelectBridge returns the previous device, failing any
 * outstanding exchange under the transfer lock, and then pumps events so the new read thread can
 * settle. During that pump, m_selectionBusy refuses nested selections, and a removal of the
 * selected bridge is deferred through m_removedWhileSelecting. Version replies fill in the
 * selected bridge's firmware fields and its list text.
 */
#include "link/BridgeList.h"

#include "base/EventPump.h"
#include "link/THidDevice.h"
#include "link/THidDeviceController.h"
#include "link/Transport.h"

#include <utility>

namespace {
// How long a new selection lets the read thread settle before traffic goes on.
constexpr int SelectionSettleMs = 50;
} // namespace

BridgeList::BridgeList(THidDeviceController& controller, Transport& transport)
    : m_controller(controller), m_transport(transport)
{}

// The lent device goes back to the controller before the pointers are cleared, under the list lock
// that the header says comes before the transfer lock.
BridgeList::~BridgeList()
{
    std::lock_guard lock(m_lock);
    releaseSelected();
    m_selected = nullptr;
    m_chosen = nullptr;
}

// Only an interface that matches all three attributes counts as a bridge; every other device is
// ignored by arrival.
bool BridgeList::isBridge(const THidDevice& device)
{
    const THidAttributes& a = device.Attributes();
    return a.VendorID == TAVIRO_BRIDGE_VID && a.ProductID == TAVIRO_BRIDGE_PID &&
           a.VersionNumber == 0x0000;
}

void BridgeList::HIDCtlArrival(THidDevice* HidDev)
{
    if (!HidDev || !isBridge(*HidDev))
        return;
    std::lock_guard lock(m_lock);
    const QString serial = HidDev->SerialNumber();
    // A serial already in the list means the same bridge came back, so only its device pointer is
    // replaced and no entry is added, selected or announced.
    for (Entry& e : m_entries) {
        if (e.bridge->Device && e.bridge->Device->SerialNumber() == serial) {
            e.bridge->Device = HidDev;
            return;
        }
    }
    auto bridge = std::make_unique<THIDBridge>();
    bridge->Device = HidDev;
    m_entries.push_back({QStringLiteral("new USB-I2C converter added"), std::move(bridge)});
    if (setPollInterval)
        setPollInterval(50);
    notifyChanged();
    // Only the first bridge to arrive is selected and chosen automatically; later arrivals leave
    // the current selection alone.
    if (m_entries.size() == 1) {
        SelectBridge(m_entries.front().bridge.get());
        m_chosen = m_selected;
    }
    relabel();
    m_bridgeArrived = true;
}

void BridgeList::HIDCtlRemoval(THidDevice* HidDev)
{
    std::lock_guard lock(m_lock);
    // The erased entry's bridge is kept alive in removed until the function returns, so that
    // m_selected and m_chosen can still be compared with it after the erase.
    std::unique_ptr<THIDBridge> removed;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->bridge->Device == HidDev) {
            removed = std::move(it->bridge);
            m_entries.erase(it);
            break;
        }
    }
    relabel();
    // Losing the selected device releases it and selects the first remaining entry, or nothing
    // when the list is empty.
    if (m_selected && m_selected->Device == HidDev) {
        releaseSelected();
        if (m_entries.empty()) {
            m_chosen = nullptr;
            SelectBridge(nullptr);
        } else {
            SelectBridge(m_entries.front().bridge.get());
            m_chosen = m_selected;
        }
        // A selection already in progress (waiting for its bridge to settle) refuses the new
        // one; the removed entry must not stay selected once it is destroyed, and the
        // selection in progress selects the first remaining bridge when its wait is over.
        if (m_selected == removed.get() && removed) {
            m_selected = nullptr;
            m_removedWhileSelecting = true;
            if (UpdateActions)
                UpdateActions();
        }
    }
    // The chosen bridge follows to the first remaining entry when it was the one removed, even if
    // it was not selected.
    if (removed && m_chosen == removed.get())
        m_chosen = m_entries.empty() ? nullptr : m_entries.front().bridge.get();
    notifyChanged();
}

void BridgeList::releaseSelected()
{
    // The transfer lock keeps transfers out while the link is failed and its device cleared;
    // failing the exchange first lets any waiter return instead of waiting on a device that is
    // going.
    std::lock_guard transferLock(m_transport.TransferLock());
    try {
        m_transport.failOutstandingExchange();
    } catch (...) {
        // Clean-up errors of the link are swallowed.
    }
    m_transport.setDevice(nullptr);
    if (m_lentDevice) {
        THidDevice* lent = m_lentDevice;
        m_lentDevice = nullptr;
        const bool wasEntryDevice = m_selected && m_selected->Device == lent;
        m_controller.ReturnDevice(lent);
        if (wasEntryDevice && !lent)
            m_selected->Device = nullptr;
    }
}

// A call made while another selection is pumping returns at once. Selecting the current entry does
// nothing. If LendDevice refuses, or the entry has no device, m_selected is still set but the
// transport gets no device.
void BridgeList::SelectBridge(THIDBridge* entry)
{
    if (m_selectionBusy)
        return;
    m_selectionBusy = true;
    if (entry == m_selected) {
        m_selectionBusy = false;
        return;
    }
    if (m_selected)
        releaseSelected();
    m_selected = entry;
    if (entry && entry->Device && m_controller.LendDevice(entry->Device)) {
        THidDevice* device = entry->Device;
        m_lentDevice = device;
        m_transport.setDevice(device);
        // Setting the input handler is what starts the device's read thread, so the transport's
        // device must be set before this call.
        device->setOnInputReport([this](THidDevice* d, quint8 id, const quint8* data,
                                        quint16 size) { m_transport.OnReport(d, id, data, size); });
        device->setOnReadFailure(
            [this](THidDevice* d, quint32 error) { m_transport.OnReadError(d, error); });
        // During this 50 ms pump, clicks, arrivals and removals can run, which is why
        // m_selectionBusy is held until the pump ends.
        pumpFor(SelectionSettleMs);
    }
    if (UpdateActions)
        UpdateActions();
    m_selectionBusy = false;
    // The selected bridge went away during the wait, when the removal could not select
    // another one: the first remaining bridge is selected and chosen now, as the removal
    // would have done.
    if (std::exchange(m_removedWhileSelecting, false)) {
        SelectBridge(m_entries.empty() ? nullptr : m_entries.front().bridge.get());
        m_chosen = m_selected;
    }
}

// Clicks on an invalid index or on the selected entry are ignored, as are clicks during a
// selection; the choice only follows a selection that actually took.
void BridgeList::ListBox1Click(int itemIndex)
{
    std::lock_guard lock(m_lock);
    THIDBridge* e = entry(itemIndex);
    if (!e || e == m_selected)
        return;
    if (m_selectionBusy)
        return;
    SelectBridge(e);
    m_chosen = m_selected;
}

int BridgeList::selectNextVersionQuery()
{
    std::lock_guard lock(m_lock);
    // At most MaxVersionQueries entries (246) are scanned, so every scanned index plus
    // VersionTagBase still fits in the one-byte tag.
    for (int i = 0; i < count() && i < MaxVersionQueries; ++i) {
        THIDBridge* bridge = m_entries[i].bridge.get();
        if (bridge->VersionQueryPending) {
            SelectBridge(bridge);
            // The selection does not take while another one is in progress, and during its
            // wait the bridge may go away (or an entry before it, which moves it up).
            return m_selected == bridge ? indexOf(bridge) : -1;
        }
    }
    return -1;
}

bool BridgeList::OnVersionReply(const InputReport& reply)
{
    // Bit 0 of the first byte is the acknowledgment; without it, the pending flag stays set so the
    // next tick queries again.
    if (!(reply[0] & 0x01))
        return false;
    const std::optional<VersionReply> version = readVersionReply(reply);
    if (version && m_selected) {
        m_selected->FirmwareMajor = version->bytes[0];
        m_selected->FirmwareMinor = version->bytes[1];
        m_selected->VersionZero = version->bytes[2];
        m_selected->VersionMarker = version->bytes[3];
        // The entry of the bridge that answered, wherever removals have moved it since.
        std::lock_guard lock(m_lock);
        // The index is looked up again under the lock, since removals during a pump may have moved
        // the selected entry.
        if (const int index = indexOf(m_selected); index >= 0)
            m_entries[size_t(index)].text = entryText(*m_selected);
        m_selected->VersionQueryPending = false;
        notifyChanged();
    }
    return true;
}

int BridgeList::indexOf(const THIDBridge* bridge) const
{
    for (int i = 0; i < count(); ++i)
        if (m_entries[i].bridge.get() == bridge)
            return i;
    return -1;
}

int BridgeList::selectedIndex() const
{
    return m_selected ? indexOf(m_selected) : -1;
}

QString BridgeList::connectionText() const
{
    return connectionTextOf(m_selected ? selectedIndex() : -1);
}

// The text counts from one: selected index 1 gives "connected to N=2".
QString BridgeList::connectionTextOf(int selectedIndex)
{
    if (selectedIndex < 0)
        return QStringLiteral("disconnected");
    return QStringLiteral("connected to N=%1").arg(selectedIndex + 1);
}

THIDBridge* BridgeList::entry(int index) const
{
    return index >= 0 && index < count() ? m_entries[index].bridge.get() : nullptr;
}

QStringList BridgeList::texts() const
{
    QStringList list;
    for (const Entry& e : m_entries)
        list << e.text;
    return list;
}

QString BridgeList::entryText(const THIDBridge& bridge) const
{
    return entryTextOf(bridge.Device ? bridge.Device->SerialNumber() : QString(),
                       bridge.versionKnown(), bridge.FirmwareMajor, bridge.FirmwareMinor);
}

QString BridgeList::entryTextOf(const QString& serial, bool versionKnown, quint8 major,
                                quint8 minor)
{
    // For serial ABC with a known version 1.3 the text is "USB-I2C converter N=ABC, Ver1.3";
    // without a version it stops after the serial.
    QString text = QStringLiteral("USB-I2C converter N=") + serial;
    if (versionKnown)
        text += QStringLiteral(", Ver%1.%2").arg(major).arg(minor);
    return text;
}

// Every text is rebuilt from its bridge's current device serial and version, and the listener is
// then notified once.
void BridgeList::relabel()
{
    for (Entry& e : m_entries)
        e.text = entryText(*e.bridge);
    notifyChanged();
}

void BridgeList::notifyChanged()
{
    if (changed)
        changed();
}
