#pragma once

#include "link/THidDeviceController.h"
#include "session/BridgeInfo.h"

#include <QList>
#include <QObject>
#include <QString>

class BridgeSession;
class HidPlatform;
class THidDevice;

// One HID controller over one platform (the hidraw back end, or simulated bridges) for
// programs: the bridges present with serial, path and firmware version, their arrival and
// removal, and the bridges the open sessions hold. Lives on the thread that made it, as do
// its sessions, which end before it; two hubs on two platforms share nothing.
class BridgeHub : public QObject
{
    Q_OBJECT

public:
    // How long a listing waits for the platform's first enumeration.
    static constexpr int EnumerationLimitMs = 5000;

    explicit BridgeHub(HidPlatform& platform, QObject* parent = nullptr);
    ~BridgeHub() override;

    // The platform's change notification is installed (hidraw needs libudev).
    bool platformStarted() const { return m_controller.PlatformStarted(); }
    // Waits until the bridges attached at the start are listed.
    bool waitForEnumeration(int deadlineMs = EnumerationLimitMs);

    // The bridges present, in arrival order; versions as far as known.
    QList<BridgeInfo> bridges() const;
    int indexOf(const QString& serial) const;
    // Opens each bridge that no session holds and whose version is unknown just long enough
    // to read its version (at most deadlineMs in all).
    void learnVersions(int deadlineMs);

    HidPlatform& platform() { return m_platform; }

Q_SIGNALS:
    void bridgeArrived(const QString& serial);
    void bridgeRemoved(const QString& serial);

private:
    friend class BridgeSession;

    struct Present
    {
        THidDevice* device = nullptr;
        QString serial;
        QString path;
        BridgeSession* owner = nullptr;
        BridgeInfo known; // the version a session learnt, kept after it closed
    };

    // Session side: a new session takes the bridge it asks for (serial, or the first free one)
    // now or when it arrives; a closing one gives its bridge back.
    void attach(BridgeSession* session);
    void detach(BridgeSession* session);
    // A session learnt its bridge's version.
    void noteVersion(const QString& serial, quint8 major, quint8 minor);

    void onArrival(THidDevice* device);
    void onRemoval(THidDevice* device);
    void offer(Present& present);

    HidPlatform& m_platform;
    THidDeviceController m_controller;
    QList<Present> m_present;
    QList<BridgeSession*> m_sessions; // in the order they were opened
};
