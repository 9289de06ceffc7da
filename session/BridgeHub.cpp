/*
 * Tracks the bridges the HID controller reports in m_present and pairs them with the sessions in
 * m_sessions. An arrival adds a Present and offers it to a waiting session; a removal takes it out
 * and tells its owner. A new session claims a free bridge through attach and releases it through
 * detach. bridges() merges each owner's live information with versions kept in Present::known
 * after sessions closed.
 */
#include "session/BridgeHub.h"

#include "base/EventPump.h"
#include "link/BridgeList.h"
#include "link/THidDevice.h"
#include "session/BridgeSession.h"

#include <QDeadlineTimer>

BridgeHub::BridgeHub(HidPlatform& platform, QObject* parent)
    : QObject(parent), m_platform(platform),
      m_controller(platform, nullptr, THidDeviceController::Limit::OnePerPlatform)
{
    m_controller.setOnArrival([this](THidDevice* d) { onArrival(d); });
    m_controller.setOnRemoval([this](THidDevice* d) { onRemoval(d); });
    // The callbacks are installed before start(), so every arrival the controller reports goes
    // through onArrival.
    m_controller.start();
}

BridgeHub::~BridgeHub()
{
    // Every session must have ended before the hub.
    Q_ASSERT(m_sessions.isEmpty());
    // Cleared so that the controller, destroyed after this body, can no longer call into the hub.
    m_controller.setOnArrival({});
    m_controller.setOnRemoval({});
}

bool BridgeHub::waitForEnumeration(int deadlineMs)
{
    // Without the platform's change notification there is nothing to wait for.
    if (!m_controller.PlatformStarted())
        return false;
    return pumpUntil([this] { return m_controller.EnumerationCount() > 0; }, deadlineMs);
}

QList<BridgeInfo> BridgeHub::bridges() const
{
    QList<BridgeInfo> list;
    for (const Present& p : m_present) {
        BridgeInfo info = p.owner ? p.owner->info() : p.known;
        // The owner's live info is preferred, but a version learnt by an earlier session fills in
        // while the owner has not read it yet.
        if (!info.versionKnown && p.known.versionKnown)
            info = p.known;
        info.serial = p.serial;
        info.path = p.path;
        info.open = p.owner != nullptr;
        list << info;
    }
    return list;
}

int BridgeHub::indexOf(const QString& serial) const
{
    for (int i = 0; i < m_present.size(); ++i)
        if (m_present[i].serial == serial)
            return i;
    return -1;
}

void BridgeHub::learnVersions(int deadlineMs)
{
    const QDeadlineTimer deadline(deadlineMs);
    // One deadline covers all probes; each probe gets what remains, at least 1 ms.
    for (int i = 0; i < m_present.size() && !deadline.hasExpired(); ++i) {
        if (m_present[i].owner || m_present[i].known.versionKnown)
            continue;
        // The probe session attaches in its constructor, reports the version through noteVersion,
        // and gives the bridge back when it is destroyed at the end of the iteration.
        BridgeSession probe(*this, m_present[i].serial);
        probe.waitReady(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}

void BridgeHub::attach(BridgeSession* session)
{
    m_sessions << session;
    for (Present& p : m_present) {
        if (p.owner)
            continue;
        // A session without a wanted serial takes the first free bridge.
        if (session->m_wantedSerial.isEmpty() || session->m_wantedSerial == p.serial) {
            p.owner = session;
            session->takeDevice(p.device, p.serial);
            return;
        }
    }
}

void BridgeHub::detach(BridgeSession* session)
{
    m_sessions.removeAll(session);
    for (Present& p : m_present)
        if (p.owner == session)
            p.owner = nullptr;
}

void BridgeHub::noteVersion(const QString& serial, quint8 major, quint8 minor)
{
    for (Present& p : m_present) {
        if (p.serial == serial) {
            p.known.versionKnown = true;
            p.known.firmwareMajor = major;
            p.known.firmwareMinor = minor;
        }
    }
}

void BridgeHub::onArrival(THidDevice* device)
{
    // HID devices that are not bridges are ignored.
    if (!device || !BridgeList::isBridge(*device))
        return;
    Present p;
    p.device = device;
    p.serial = device->SerialNumber();
    p.path = device->PnPInfo().DevicePath;
    m_present << p;
    Q_EMIT bridgeArrived(p.serial);
    offer(m_present.last());
}

// A bridge no session holds goes to the first session that waits for its serial, else to the
// first that waits for any bridge and never had one.
void BridgeHub::offer(Present& present)
{
    const QString serial = present.serial;
    BridgeSession* taker = nullptr;
    for (BridgeSession* s : m_sessions) {
        if (s->connected())
            continue;
        // A session that once held a bridge waits for that serial again. An exact match wins
        // wherever it stands; otherwise the first session wanting any bridge takes it.
        const QString wanted = s->m_serial.isEmpty() ? s->m_wantedSerial : s->m_serial;
        if (wanted == serial) {
            taker = s;
            break;
        }
        if (wanted.isEmpty() && !taker)
            taker = s;
    }
    if (!taker)
        return;
    present.owner = taker;
    taker->takeDevice(present.device, serial);
}

void BridgeHub::onRemoval(THidDevice* device)
{
    for (int i = 0; i < m_present.size(); ++i) {
        if (m_present[i].device != device)
            continue;
        // The entry is removed before the owner is told, so the owner no longer finds the device
        // in the list.
        const Present p = m_present.takeAt(i);
        if (p.owner)
            p.owner->loseDevice(device);
        Q_EMIT bridgeRemoved(p.serial);
        return;
    }
}
