#pragma once

#include "session/I2cBus.h"
#include "session/I2cDevFile.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

struct fuse_session;
struct fuse_buf;
class QSocketNotifier;

// /dev/i2c-N served through CUSE on the thread that makes it: the kernel's requests come in
// through the CUSE channel, read by this thread's event loop, and each open file is an
// I2cDevFile on the one bus.
class I2cDevServer : public QObject
{
    Q_OBJECT

public:
    explicit I2cDevServer(I2cBus& bus, QObject* parent = nullptr);
    ~I2cDevServer() override; // the node goes away with the server

    // Why /dev/cuse cannot be used, in one line, or empty when it can.
    static QString cuseProblem();
    // The first number from `from` up that no I²C adapter node uses.
    static int firstFreeNumber(int from = 20);

    // Asks the kernel for /dev/i2c-<number>; ready() follows once the node exists.
    bool start(int number, QString* error);
    QString path() const { return QStringLiteral("/dev/i2c-%1").arg(m_number); }

    // From now on every request fails with ENODEV (the bridge went away).
    void setGone() { m_gone = true; }
    int openFiles() const { return int(m_files.size()); }

Q_SIGNALS:
    void ready();
    // The kernel ended the device (it refused the node, or the channel closed).
    void ended();

private:
    struct Callbacks;
    void onRequest();

    I2cBus& m_bus;
    int m_number = -1;
    fuse_session* m_session = nullptr;
    std::unique_ptr<fuse_buf> m_buf;
    QSocketNotifier* m_notifier = nullptr;
    QHash<quint64, std::shared_ptr<I2cDevFile>> m_files; // by the kernel's file handle
    quint64 m_nextHandle = 1;
    bool m_gone = false;
    bool m_ready = false;
};
