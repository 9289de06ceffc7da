/*
 * Keeps m_devices in step with the platform's HID interfaces. DeviceChange runs from the
 * platform's notification, or from a queued first call after start(); it enumerates fresh
 * THidDevice objects and lets reconcile match them to listed ones by PnPInfo().DevInst. Listed
 * devices with no match are marked unplugged and deleted unless lent, found objects that duplicate
 * listed devices are deleted, and the rest are appended. LendDevice and ReturnDevice move a listed
 * device between idle and lent, and recount refreshes the three counters after every change to the
 * list or to a lent flag.
 */
#include "link/THidDeviceController.h"

#include "link/THidDevice.h"
#include "link/THidDeviceReadThread.h"

#include <QMetaObject>

#include <atomic>

namespace {
// Number of live controllers built with Limit::OnePerProgram; atomic, so controllers constructed
// on different threads are still each counted.
std::atomic<int> controllerCount{0};
}

THidDeviceController::THidDeviceController(HidPlatform& platform, QObject* parent, Limit limit)
    : QObject(parent), m_platform(platform), m_limit(limit)
{
    // The increment is undone before throwing because a constructor that throws never reaches the
    // destructor's decrement: a second controller raises the count to 2, puts it back to 1, then
    // throws.
    if (limit == Limit::OnePerProgram && ++controllerCount > 1) {
        --controllerCount;
        throw EControllerError("Only one THidDeviceController allowed per program");
    }
}

THidDeviceController::~THidDeviceController()
{
    // Cleared first, so no DeviceChange that runs during teardown can fire OnDeviceChange.
    m_onDeviceChange = {};
    if (m_platformStarted)
        m_platform.stop();
    // Iterates a copy because m_devices is emptied before any device is deleted, so no deleted
    // device is still found in the list.
    const QList<THidDevice*> devices = m_devices;
    m_devices.clear();
    for (THidDevice* device : devices) {
        device->m_controller = nullptr;
        if (device->Lent()) {
            // Its holder still has it; it stops reading and can only be deleted now.
            device->stopReadThread();
            device->markUnplugged();
        } else {
            delete device;
        }
    }
    // Waits for every retired reader thread to end and deletes it before the controller goes.
    THidDeviceReadThread::reapRetired(true);
    if (m_limit == Limit::OnePerProgram)
        --controllerCount;
}

void THidDeviceController::setOnDeviceChange(std::function<void(THidDeviceController*)> handler)
{
    m_onDeviceChange = std::move(handler);
    // Like any run, this one calls the handler only if it finds a change.
    if (m_started && m_onDeviceChange)
        DeviceChange();
}

void THidDeviceController::start()
{
    // A second call does nothing.
    if (m_started)
        return;
    m_started = true;
    m_platformStarted = m_platform.start([this] { DeviceChange(); });
    // Queued, so the first enumeration runs from the event loop after start() has returned, not
    // inside it.
    if (m_platformStarted)
        QMetaObject::invokeMethod(
            this, [this] { DeviceChange(); }, Qt::QueuedConnection);
}

void THidDeviceController::DeviceChange()
{
    // A handler that waits for events may let another notification in; it is run after the
    // current reconciliation instead of inside it.
    if (m_inDeviceChange) {
        m_changePending = true;
        return;
    }
    m_inDeviceChange = true;
    // Example: a notification arriving during reconcile sets m_changePending, so the loop runs
    // reconcile once more before clearing m_inDeviceChange.
    do {
        m_changePending = false;
        reconcile();
    } while (m_changePending);
    m_inDeviceChange = false;
}

QList<THidDevice*> THidDeviceController::enumerateDevices()
{
    QList<THidDevice*> found;
    if (!m_platformStarted)
        return found;
    for (const HidInterfaceInfo& info : m_platform.enumerate()) {
        try {
            // Every enumeration builds new objects; those that duplicate listed devices are
            // deleted later in reconcile.
            found.append(new THidDevice(this, m_platform, {info.identity, info.path}));
        } catch (const EControllerError&) {
            // An interface that cannot be opened or identified is skipped.
        }
    }
    return found;
}

void THidDeviceController::firePlugEvent(THidDevice* device, const THidPlugEvent& handler)
{
    if (!handler)
        return;
    device->m_inPlugEvent = true;
    // Copied so that a handler replacing itself through setOnArrival or setOnRemoval does not
    // destroy the function while it is running.
    const THidPlugEvent call = handler;
    call(device);
    // The handler may have returned (and so destroyed) an unplugged device.
    if (m_devices.contains(device))
        device->m_inPlugEvent = false;
}

void THidDeviceController::reconcile()
{
    ++m_enumerations;
    QList<THidDevice*> found = enumerateDevices();
    for (THidDevice* device : found)
        device->m_controller = nullptr; // not listed yet
    bool changed = false;

    // Removal handlers can shrink m_devices, so the index is clamped to the new end, and the loop
    // ends once the list is empty.
    for (qsizetype i = m_devices.size() - 1; i >= 0; --i) {
        if (i >= m_devices.size())
            i = m_devices.size() - 1;
        if (i < 0)
            break;
        THidDevice* device = m_devices.at(i);
        bool present = false;
        // Only a plugged-in listed device can match a found one.
        if (device->PluggedIn()) {
            for (THidDevice* x : found)
                present = present || x->PnPInfo().DevInst == device->PnPInfo().DevInst;
        }
        if (present)
            continue;
        changed = true;
        device->markUnplugged();
        firePlugEvent(device, m_onRemoval);
        // The handler may already have taken the device out through ReturnDevice; a lent device
        // stays listed, unplugged, until its holder returns it.
        if (m_devices.contains(device) && !device->Lent()) {
            m_devices.removeOne(device);
            device->m_controller = nullptr;
            delete device;
        }
    }

    for (THidDevice*& x : found) {
        for (THidDevice* device : m_devices) {
            // The found object duplicates a listed device, so it is deleted and its slot nulled
            // for the arrival pass to skip.
            if (device->PluggedIn() && device->PnPInfo().DevInst == x->PnPInfo().DevInst) {
                delete x;
                x = nullptr;
                break;
            }
        }
    }

    for (THidDevice* x : found) {
        if (!x)
            continue;
        changed = true;
        x->m_controller = this;
        m_devices.append(x);
        // Counts are refreshed before each arrival handler, so the handler sees the new device
        // counted.
        recount();
        firePlugEvent(x, m_onArrival);
    }

    recount();
    if (changed && m_onDeviceChange) {
        // Copied for the same reason as the plug handler in firePlugEvent.
        const auto handler = m_onDeviceChange;
        handler(this);
    }
}

bool THidDeviceController::LendDevice(THidDevice* HidDev)
{
    // Refuses null, devices not listed here and devices already lent.
    if (!HidDev || !m_devices.contains(HidDev) || HidDev->Lent())
        return false;
    HidDev->m_lent = true;
    recount();
    HidDev->startReadThreadIfAllowed();
    return true;
}

void THidDeviceController::ReturnDevice(THidDevice*& HidDev)
{
    if (!HidDev || !m_devices.contains(HidDev))
        return;
    THidDevice* device = HidDev;
    // Reading stops and the handles close whether the device is then kept or deleted.
    device->stopReadThread();
    device->closeHandles();
    // A device that is still plugged goes back to idle, and the caller's pointer stays valid.
    if (device->PluggedIn()) {
        device->m_lent = false;
        recount();
        return;
    }
    delete device; // leaves the list through forget()
    HidDev = nullptr;
}

void THidDeviceController::forget(THidDevice* device)
{
    // Recounts only when the device was actually listed.
    if (m_devices.removeOne(device))
        recount();
}

void THidDeviceController::recount()
{
    int idle = 0;
    int lent = 0;
    int unplugged = 0;
    for (const THidDevice* device : m_devices) {
        idle += device->Lent() ? 0 : 1;
        lent += device->Lent() ? 1 : 0;
        unplugged += device->PluggedIn() ? 0 : 1;
    }
    m_idle = idle;
    m_unplugged = unplugged;
    // Idle counts every unlent device, plugged or not. Example: four devices, three of them lent
    // and one of those unplugged, give idle 1, unplugged 1 and a lent count of 3 - 1 = 2.
    m_lentCount = lent - unplugged;
}
