// Serves a character device named i2c-N through CUSE, on this thread's Qt event loop. start opens
// a session with static callbacks and watches its descriptor; onRequest reads one request into
// m_buf and dispatches it to Callbacks. The callbacks find the server through the session's
// userdata and keep one I2cDevFile per open handle in m_files, all on the shared m_bus. They turn
// each file's results into fuse replies, and once m_gone is set, opens and I/O fail with ENODEV.
// ended is emitted when the session stops delivering requests.
#define FUSE_USE_VERSION 35

#include "I2cDevServer.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cuse_lowlevel.h>
#include <fuse_lowlevel.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

struct I2cDevServer::Callbacks
{
    // The userdata is the this pointer that start passes to cuse_lowlevel_setup.
    static I2cDevServer& server(fuse_req_t req)
    {
        return *static_cast<I2cDevServer*>(fuse_req_userdata(req));
    }

    static void initDone(void* userdata)
    {
        auto* s = static_cast<I2cDevServer*>(userdata);
        // The flag is set before the signal, so slots connected to ready already see it.
        s->m_ready = true;
        Q_EMIT s->ready();
    }

    static void open(fuse_req_t req, fuse_file_info* fi)
    {
        I2cDevServer& s = server(req);
        if (s.m_gone) {
            fuse_reply_err(req, ENODEV);
            return;
        }
        // Each open takes a new number from the counter, and offsets are ignored because read and
        // write drop their off_t.
        fi->fh = s.m_nextHandle++;
        fi->nonseekable = 1;
        // Each open descriptor gets its own I2cDevFile, found again by fi->fh in every later
        // request.
        s.m_files.insert(fi->fh, std::make_shared<I2cDevFile>(s.m_bus));
        fuse_reply_open(req, fi);
    }

    static void release(fuse_req_t req, fuse_file_info* fi)
    {
        // Release always succeeds, even for a handle that is not in the map.
        server(req).m_files.remove(fi->fh);
        fuse_reply_err(req, 0);
    }

    // The file of a request, or null when the request must fail (with the reply sent).
    static std::shared_ptr<I2cDevFile> fileOf(fuse_req_t req, fuse_file_info* fi)
    {
        I2cDevServer& s = server(req);
        // value gives a null pointer for an unknown handle, which is answered with EBADF.
        const auto file = s.m_files.value(fi->fh);
        if (s.m_gone || !file) {
            fuse_reply_err(req, s.m_gone ? ENODEV : EBADF);
            return nullptr;
        }
        return file;
    }

    static void read(fuse_req_t req, size_t size, off_t, fuse_file_info* fi)
    {
        const auto file = fileOf(req, fi);
        if (!file)
            return;
        QByteArray bytes;
        // A negative result is an errno negated; the reply carries its positive value.
        const int n = file->read(size, bytes);
        if (n < 0)
            fuse_reply_err(req, -n);
        else
            fuse_reply_buf(req, bytes.constData(), size_t(n));
    }

    static void write(fuse_req_t req, const char* buf, size_t size, off_t, fuse_file_info* fi)
    {
        const auto file = fileOf(req, fi);
        if (!file)
            return;
        // Writes longer than MaxTransfer are cut, and the reply reports only the bytes taken, so
        // the caller sees a short write.
        const int n =
            file->write(QByteArray(buf, qsizetype(qMin<size_t>(size, I2cDevFile::MaxTransfer))));
        if (n < 0)
            fuse_reply_err(req, -n);
        else
            fuse_reply_write(req, size_t(n));
    }

    static void ioctl(fuse_req_t req, int cmd, void* arg, fuse_file_info* fi, unsigned flags,
                      const void* inBuf, size_t inSize, size_t outSize)
    {
        // A 32-bit caller's structures are laid out differently; only native callers are served.
        if (flags & FUSE_IOCTL_COMPAT) {
            fuse_reply_err(req, ENOSYS);
            return;
        }
        const auto file = fileOf(req, fi);
        if (!file)
            return;
        // arg is an address in the caller's memory, handed over as a number; the file cannot read
        // it directly.
        const I2cDevFile::Reply r =
            file->ioctl(unsigned(cmd), quint64(reinterpret_cast<quintptr>(arg)),
                        QByteArray(static_cast<const char*>(inBuf), qsizetype(inSize)), outSize);
        // With unrestricted ioctls the kernel does not know the sizes involved. A retry names the
        // caller's regions to copy in and the ones that may be written back, and the kernel then
        // repeats the ioctl with those bytes in inBuf.
        if (r.retry) {
            const auto iovecs = [](const QList<I2cDevFile::Region>& regions) {
                std::vector<iovec> v;
                for (const I2cDevFile::Region& g : regions)
                    v.push_back({reinterpret_cast<void*>(quintptr(g.address)), size_t(g.size)});
                return v;
            };
            const std::vector<iovec> in = iovecs(r.in);
            const std::vector<iovec> out = iovecs(r.out);
            fuse_reply_ioctl_retry(req, in.data(), in.size(), out.data(), out.size());
        } else if (r.result < 0) {
            fuse_reply_err(req, -r.result);
        } else {
            // The result becomes the ioctl's return value, and outData is copied to the caller's
            // out regions.
            fuse_reply_ioctl(req, r.result, r.outData.constData(), size_t(r.outData.size()));
        }
    }
};

I2cDevServer::I2cDevServer(I2cBus& bus, QObject* parent) : QObject(parent), m_bus(bus) {}

I2cDevServer::~I2cDevServer()
{
    // fuse_session_receive_buf allocates m_buf->mem, so it is freed here with free.
    if (m_session)
        cuse_lowlevel_teardown(m_session);
    if (m_buf)
        std::free(m_buf->mem);
}

QString I2cDevServer::cuseProblem()
{
    // The device is only probed: opened and closed at once. On failure, errno picks the hint.
    const int fd = ::open("/dev/cuse", O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    if (errno == EACCES || errno == EPERM)
        return QStringLiteral("/dev/cuse refused: run as root, or install the udev rule the "
                              "README shows");
    if (errno == ENOENT || errno == ENODEV || errno == ENXIO)
        return QStringLiteral("/dev/cuse is missing: load the cuse module (sudo modprobe cuse)");
    return QStringLiteral("cannot open /dev/cuse: %1").arg(QString::fromLocal8Bit(strerror(errno)));
}

int I2cDevServer::firstFreeNumber(int from)
{
    // A number is skipped if any of the three places already names it. With i2c-0 and i2c-1
    // present and from 0, the result is 2. The loop has no upper bound.
    for (int n = from;; ++n) {
        const QString name = QStringLiteral("i2c-%1").arg(n);
        if (!QFileInfo::exists(QStringLiteral("/dev/") + name) &&
            !QFileInfo::exists(QStringLiteral("/sys/class/i2c-dev/") + name) &&
            !QFileInfo::exists(QStringLiteral("/sys/class/cuse/") + name))
            return n;
    }
}

bool I2cDevServer::start(int number, QString* error)
{
    m_number = number;
    const QByteArray devname = QStringLiteral("DEVNAME=i2c-%1").arg(number).toLocal8Bit();
    const char* devInfo[] = {devname.constData()};
    cuse_info ci{};
    ci.dev_info_argc = 1;
    ci.dev_info_argv = devInfo;
    // The i2c ioctls pass pointers to structures, which need the unrestricted mode and so the
    // retry path in ioctl.
    ci.flags = CUSE_UNRESTRICTED_IOCTL;

    // Built once and shared by every server; per-server state arrives only through userdata.
    static const cuse_lowlevel_ops ops = [] {
        cuse_lowlevel_ops o{};
        o.init_done = &Callbacks::initDone;
        o.open = &Callbacks::open;
        o.read = &Callbacks::read;
        o.write = &Callbacks::write;
        o.release = &Callbacks::release;
        o.ioctl = &Callbacks::ioctl;
        return o;
    }();
    // Foreground, one thread: the requests are read by this thread's event loop.
    char arg0[] = "taviro-i2c-dev";
    char arg1[] = "-f";
    char* argv[] = {arg0, arg1, nullptr};
    int multithreaded = 0;
    m_session = cuse_lowlevel_setup(2, argv, &ci, &ops, &multithreaded, this);
    if (!m_session) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(path());
        return false;
    }
    // Zeroed so that mem starts null and libfuse allocates the buffer on the first receive.
    m_buf = std::make_unique<fuse_buf>();
    *m_buf = {};
    m_notifier = new QSocketNotifier(fuse_session_fd(m_session), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &I2cDevServer::onRequest);
    return true;
}

void I2cDevServer::onRequest()
{
    // The bus waits by running the event loop: no second request while one runs.
    m_notifier->setEnabled(false);
    const int n = fuse_session_receive_buf(m_session, m_buf.get());
    if (n == -EINTR || n == -EAGAIN) {
        m_notifier->setEnabled(true);
        return;
    }
    // End of file or an error other than EINTR or EAGAIN ends the session; the notifier stays
    // disabled, so nothing more is read.
    if (n <= 0) {
        Q_EMIT ended();
        return;
    }
    // The callbacks run here, synchronously, and may wait in the event loop while the notifier is
    // off.
    fuse_session_process_buf(m_session, m_buf.get());
    if (fuse_session_exited(m_session)) {
        Q_EMIT ended();
        return;
    }
    m_notifier->setEnabled(true);
}
