// The extension behind "import taviro": hubs, simulated platforms and bridge sessions, with
// every wait done with the GIL released. The package's Python part (taviro/__init__.py) adds
// the shapes Python's I2C users know.

#include "app/DeviceOptions.h"
#include "data/TVarType.h"
#include "firmware/TUpgradeForm.h"
#include "script/CheckScript.h"
#include "session/BridgeHub.h"
#include "session/BridgeSession.h"
#include "sim/SimFirmware.h"
#include "sim/SimPlatform.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <thread>

namespace py = pybind11;

namespace {

// The core's objects need a QCoreApplication in the process and an event dispatcher on the
// thread that uses them; a program that imports taviro starts neither.
void ensureQt()
{
    // Static because QCoreApplication keeps references to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "taviro";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv); // lives as long as the process
    // Constructing an event loop on a thread that has no dispatcher creates one for that thread;
    // the loop object itself is discarded at once.
    if (!QAbstractEventDispatcher::instance())
        QEventLoop makesTheDispatcher;
}

// Decodes the Python-side std::string as UTF-8.
QString qstr(const std::string& s)
{
    return QString::fromStdString(s);
}

// Names the error kinds for taviro._errors.make_error; Failed, None and any value outside the
// switch all become "failed".
const char* kindName(SessionError::Kind kind)
{
    switch (kind) {
    case SessionError::Kind::Syntax:
        return "syntax";
    case SessionError::Kind::NotAcknowledged:
        return "nack";
    case SessionError::Kind::Timeout:
        return "timeout";
    case SessionError::Kind::BridgeRemoved:
        return "removed";
    case SessionError::Kind::NoBridge:
        return "nobridge";
    case SessionError::Kind::AccessDenied:
        return "access";
    case SessionError::Kind::Busy:
        return "busy";
    case SessionError::Kind::Unsupported:
        return "unsupported";
    case SessionError::Kind::Interrupted:
        return "interrupted";
    case SessionError::Kind::File:
        return "file";
    case SessionError::Kind::Refused:
        return "refused";
    case SessionError::Kind::Failed:
    case SessionError::Kind::None:
        break;
    }
    return "failed";
}

// Raises the Python exception of a session error; a KeyboardInterrupt that the interrupt
// check took from Python's signal handler is raised as it is.
[[noreturn]] void raise(const SessionError& e)
{
    // A Python error already pending, such as a KeyboardInterrupt set by the interrupt check,
    // takes precedence over the session error.
    if (PyErr_Occurred())
        throw py::error_already_set();
    // The exception object is built on the Python side, with the session error's kind, message and
    // position.
    py::object exc = py::module_::import("taviro._errors")
                         .attr("make_error")(kindName(e.kind), e.message.toStdString(), e.line,
                                             e.column, e.segment, e.byte, int(e.address));
    // Sets the pending error to that instance under its own type, so error_already_set carries it
    // back to Python unchanged.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exc.ptr())), exc.ptr());
    throw py::error_already_set();
}

// Raises only when the error is set, but a pending Python error is still raised first.
void raiseIf(const SessionError& e)
{
    if (PyErr_Occurred())
        throw py::error_already_set();
    if (e)
        raise(e);
}

// Objects of the core belong to the thread that made them.
class ThreadBound
{
public:
    void checkThread(const char* what) const
    {
        if (std::this_thread::get_id() != m_owner)
            throw std::runtime_error(std::string(what) +
                                     " is used only from the thread that opened it");
    }
    bool onOwnerThread() const { return std::this_thread::get_id() == m_owner; }

private:
    // Captured when the object is constructed, so the owner is the thread that created it.
    std::thread::id m_owner = std::this_thread::get_id();
};

// A platform and the hub over it; bridges keep it alive.
struct Platform : ThreadBound
{
    // Owns the platform; hub is declared after it and so is destroyed before it.
    std::unique_ptr<HidPlatform> platform;
    // Not owning: points into platform when it is a SimPlatform, and stays null for the system
    // platform.
    SimPlatform* sim = nullptr;
    std::unique_ptr<BridgeHub> hub;

    // A Platform dropped on a thread other than its owner's leaks the hub and platform instead of
    // destroying them there.
    ~Platform()
    {
        // Objects of a thread that is not this one cannot be taken apart here: left alone.
        if (!onOwnerThread()) {
            (void)hub.release();
            (void)platform.release();
        }
    }
};

std::shared_ptr<Platform> systemPlatform()
{
    // Weak, so the system platform lives only while some Bridge or caller holds it; the next call
    // after that, or any call from another thread, makes a new one and replaces this entry.
    static std::weak_ptr<Platform> shared;
    if (std::shared_ptr<Platform> p = shared.lock())
        if (p->onOwnerThread())
            return p;
    ensureQt();
    auto p = std::make_shared<Platform>();
    p->platform = DeviceOptions().createPlatform();
    p->hub = std::make_unique<BridgeHub>(*p->platform);
    shared = p;
    return p;
}

py::list bridgeList(Platform& p)
{
    p.checkThread("the platform");
    {
        // Waiting for enumeration and learning versions may block, so the GIL is released and
        // other Python threads keep running.
        py::gil_scoped_release nogil;
        p.hub->waitForEnumeration();
        p.hub->learnVersions(3000);
    }
    py::list list;
    for (const BridgeInfo& b : p.hub->bridges()) {
        py::dict d;
        d["serial"] = b.serial.toStdString();
        d["path"] = b.path.toStdString();
        // None when the bridge's firmware version has not been learned.
        d["firmware_version"] =
            b.versionKnown ? py::object(py::str(b.versionText().toStdString())) : py::none();
        d["open"] = b.open;
        list.append(d);
    }
    return list;
}

py::object segmentObject(const SegmentResult& s)
{
    py::dict d;
    d["start"] = s.start;
    d["restart"] = s.restart;
    d["stop"] = s.stop;
    d["read"] = s.read;
    d["address"] = int(s.address);
    // None when the segment addressed no device, so no acknowledgement exists to report.
    d["address_ack"] = s.addressed() ? py::object(py::bool_(s.addressAck)) : py::none();
    d["written"] = py::bytes(s.written.constData(), size_t(s.written.size()));
    py::list acks;
    for (bool a : s.writeAcks)
        acks.append(a);
    d["write_acks"] = acks;
    d["data"] = py::bytes(s.bytesRead.constData(), size_t(s.bytesRead.size()));
    d["timed_out"] = s.timedOut;
    // A segment is ok only when it was acknowledged and did not time out.
    d["ok"] = s.acknowledged && !s.timedOut;
    return d;
}

py::dict resultObject(const LineResult& r)
{
    py::dict d;
    d["line"] = r.line;
    d["text"] = r.text.toStdString();
    d["ok"] = r.ok();
    d["elapsed_us"] = r.elapsedUs;
    py::list segments;
    for (const SegmentResult& s : r.segments)
        segments.append(segmentObject(s));
    d["segments"] = segments;
    return d;
}

class Bridge : public ThreadBound
{
public:
    // timeout is in seconds and is passed on in milliseconds, for example 2.5 becomes 2500.
    Bridge(std::shared_ptr<Platform> platform, const QString& serial, double timeout)
        : m_platform(std::move(platform))
    {
        ensureQt();
        m_platform->checkThread("the platform");
        SessionError e;
        {
            py::gil_scoped_release nogil;
            m_platform->hub->waitForEnumeration();
            m_session = std::make_unique<BridgeSession>(*m_platform->hub, serial);
            e = m_session->waitReady(int(timeout * 1000));
        }
        // On failure the half-opened session is released before the error is raised.
        if (e) {
            close();
            raise(e);
        }
        // The session calls this while the GIL is released, so it takes the GIL to run Python's
        // signal handlers; a nonzero result leaves a KeyboardInterrupt pending, which raise() then
        // re-raises as it is.
        m_session->setInterruptCheck([] {
            py::gil_scoped_acquire gil;
            return PyErr_CheckSignals() != 0;
        });
    }
    ~Bridge()
    {
        // As in Platform, a session dropped on a foreign thread is leaked rather than destroyed
        // there.
        if (!onOwnerThread())
            (void)m_session.release();
    }

    void close()
    {
        // Closing twice does nothing.
        if (!m_session)
            return;
        checkThread("a Bridge");
        // Destroying the session may wait, so the GIL is released for it.
        py::gil_scoped_release nogil;
        m_session.reset();
    }

    BridgeSession& session(const char* what = "a Bridge")
    {
        // The thread is checked before closedness, so a foreign thread gets the thread error even
        // on a closed Bridge.
        checkThread(what);
        if (!m_session)
            throw std::runtime_error("the Bridge is closed");
        return *m_session;
    }

    std::string serial() { return session().serial().toStdString(); }
    py::object firmwareVersion()
    {
        const BridgeInfo info = session().info();
        return info.versionKnown ? py::object(py::str(info.versionText().toStdString()))
                                 : py::none();
    }
    bool connected() { return session().connected(); }

    std::string power()
    {
        // Power5V gives "5v" and Power3V3 gives "3v3"; PowerExternal and any other value give
        // "ext".
        switch (session().power()) {
        case BridgeControl::Power5V:
            return "5v";
        case BridgeControl::Power3V3:
            return "3v3";
        case BridgeControl::PowerExternal:
            break;
        }
        return "ext";
    }
    void setPower(const std::string& text)
    {
        // The text is validated before the session is touched, so a bad value raises ValueError
        // without any I/O.
        BridgeControl::PowerChoice choice;
        if (text == "ext")
            choice = BridgeControl::PowerExternal;
        else if (text == "5v")
            choice = BridgeControl::Power5V;
        else if (text == "3v3")
            choice = BridgeControl::Power3V3;
        else
            throw py::value_error("power is \"ext\", \"5v\" or \"3v3\", not \"" + text + "\"");
        BridgeSession& s = session();
        SessionError e;
        {
            py::gil_scoped_release nogil;
            e = s.setPower(choice);
        }
        raiseIf(e);
    }
    bool targetPowered()
    {
        BridgeSession& s = session();
        SessionError e;
        {
            py::gil_scoped_release nogil;
            // The status is refreshed from the bridge before it is read, so every access of the
            // property does I/O.
            e = s.refreshStatus();
        }
        raiseIf(e);
        return s.targetPowered();
    }
    int speed()
    {
        // Speed400K gives 400 and Speed50K gives 50; Speed100K and any other value give 100.
        switch (session().speed()) {
        case BridgeControl::Speed400K:
            return 400;
        case BridgeControl::Speed50K:
            return 50;
        case BridgeControl::Speed100K:
            break;
        }
        return 100;
    }
    void setSpeed(int khz)
    {
        BridgeControl::SpeedItem item;
        if (khz == 400)
            item = BridgeControl::Speed400K;
        else if (khz == 100)
            item = BridgeControl::Speed100K;
        else if (khz == 50)
            item = BridgeControl::Speed50K;
        else
            throw py::value_error("speed is 400, 100 or 50 (kHz), not " + std::to_string(khz));
        BridgeSession& s = session();
        SessionError e;
        {
            py::gil_scoped_release nogil;
            e = s.setSpeed(item);
        }
        raiseIf(e);
    }
    void reset()
    {
        BridgeSession& s = session();
        SessionError e;
        {
            py::gil_scoped_release nogil;
            e = s.reset();
        }
        raiseIf(e);
    }
    std::vector<int> scan()
    {
        BridgeSession& s = session();
        SessionError e;
        QList<quint8> found;
        {
            py::gil_scoped_release nogil;
            found = s.scan(&e);
        }
        raiseIf(e);
        // Turns the found 8-bit addresses into Python ints.
        return std::vector<int>(found.begin(), found.end());
    }

    // Raises ScriptError before anything runs when a line does not compile.
    void check(const QStringList& lines)
    {
        // Compiled against the session's current variables, so a script that uses a variable
        // compiles only after define or load_settings has declared it.
        const CheckVerdict verdict = CheckScript(lines, session().variables());
        if (verdict.ok)
            return;
        SessionError e = SessionError::make(
            SessionError::Kind::Syntax,
            QStringLiteral("Syntax ERROR [ %1 : %2 ]").arg(verdict.line).arg(verdict.column));
        e.line = verdict.line;
        e.column = int(verdict.column);
        raise(e);
    }

    py::list run(const std::string& text)
    {
        BridgeSession& s = session();
        // CRLF comes first in the alternation, so "a\r\nb" splits into two lines, not three with
        // an empty one between.
        const QStringList lines =
            qstr(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        // Checked with the GIL held, so a syntax error is raised before any line reaches the
        // bridge.
        check(lines);
        BridgeSession::RunResult r;
        {
            py::gil_scoped_release nogil;
            r = s.run(lines);
        }
        raiseIf(r.error);
        py::list results;
        for (const LineResult& line : r.lines)
            results.append(resultObject(line));
        return results;
    }

    // Messages of one I2C_RDWR call: (address, read, bytes to write or count to read).
    py::list rdwr(const std::vector<std::tuple<int, bool, py::object>>& messages)
    {
        BridgeSession& s = session();
        QList<Segment> segments;
        for (size_t i = 0; i < messages.size(); ++i) {
            const auto& [address, read, payload] = messages[i];
            // Example: 0x50 passes, while 0x80 or -1 raise ValueError before anything is sent.
            if (address < 0 || address > 0x7F)
                throw py::value_error("an address is 7 bits (0 to 0x7F), not " +
                                      std::to_string(address));
            Segment seg;
            // Only the first message begins with Start; the later ones use a repeated start.
            seg.begin = i == 0 ? Segment::Begin::Start : Segment::Begin::RepeatedStart;
            seg.address = quint8(address);
            seg.read = read;
            // Only the last message ends with a stop; with three messages, only the third stops
            // the bus.
            seg.stop = i + 1 == messages.size();
            if (read) {
                // For a read, payload is the byte count, limited to 0 to 65535.
                seg.readCount = payload.cast<int>();
                if (seg.readCount < 0 || seg.readCount > 0xFFFF)
                    throw py::value_error("a read message reads 0 to 65535 bytes");
            } else {
                // For a write, payload is cast to its bytes.
                const std::string bytes = payload.cast<std::string>();
                seg.data = QByteArray(bytes.data(), qsizetype(bytes.size()));
            }
            segments << seg;
        }
        // Checked after the loop, so an empty list raises here and nothing is sent.
        if (segments.isEmpty())
            throw py::value_error("i2c_rdwr needs at least one message");
        SessionError e;
        LineResult r;
        {
            py::gil_scoped_release nogil;
            r = s.transaction(segments, &e);
        }
        raiseIf(e);
        py::list out;
        // One entry per message: the bytes read for a read, None for a write.
        for (const SegmentResult& seg : r.segments)
            out.append(seg.read ? py::object(py::bytes(seg.bytesRead.constData(),
                                                       size_t(seg.bytesRead.size())))
                                : py::object(py::none()));
        return out;
    }

    py::dict transactionResult(const std::vector<std::tuple<int, bool, py::object>>& messages)
    {
        // The same as rdwr, with the whole result (used by tests and tools that want it all).
        BridgeSession& s = session();
        QList<Segment> segments;
        for (size_t i = 0; i < messages.size(); ++i) {
            const auto& [address, read, payload] = messages[i];
            Segment seg;
            seg.begin = i == 0 ? Segment::Begin::Start : Segment::Begin::RepeatedStart;
            // Not validated as in rdwr: the address is masked to 7 bits, so 0x90 becomes 0x10.
            seg.address = quint8(address & 0x7F);
            seg.read = read;
            seg.stop = i + 1 == messages.size();
            if (read) {
                seg.readCount = payload.cast<int>();
            } else {
                const std::string bytes = payload.cast<std::string>();
                seg.data = QByteArray(bytes.data(), qsizetype(bytes.size()));
            }
            segments << seg;
        }
        SessionError e;
        LineResult r;
        {
            py::gil_scoped_release nogil;
            r = s.transaction(segments, &e);
        }
        // Only a pending Python error is raised here; the session error in e is not, and the
        // returned dict reports the outcome of each segment.
        if (PyErr_Occurred())
            throw py::error_already_set();
        return resultObject(r);
    }

    // Variables.
    void define(const std::string& name, const std::string& type, bool sign, double scale,
                double offset)
    {
        BridgeSession& s = session();
        int code = -1;
        if (type == "byte")
            code = vtByte;
        else if (type == "int")
            code = vtInt;
        else if (type == "long")
            code = vtLongInt;
        else if (type == "float")
            code = vtFloat;
        if (code < 0)
            throw py::value_error("type is \"byte\", \"int\", \"long\" or \"float\", not \"" +
                                  type + "\"");
        if (name.empty() || name.find_first_of(" ,.:;@") != std::string::npos)
            throw py::value_error("a variable name is not empty and has no blank or , . : ; @");
        // Works on a copy, which replaces the session's definitions once it is complete.
        VariableDefinitions v = s.variables();
        int index = 0;
        // The new variable takes the first slot that is not active.
        while (index < VariableDefinitions::Count && v.DataVars[size_t(index)].Active)
            ++index;
        if (index >= VariableDefinitions::Count)
            throw py::value_error("at most 16 variables");
        v.declare(index, qstr(name), quint8(code));
        v.DataVars[size_t(index)].Sign = sign;
        v.DataVars[size_t(index)].Scale = float(scale);
        v.DataVars[size_t(index)].Offset = float(offset);
        s.setVariables(v);
    }
    void loadSettings(const std::string& path) { raiseIf(session().loadSettings(qstr(path))); }
    py::list variables()
    {
        const VariableDefinitions& v = session().variables();
        py::list list;
        static const char* const types[] = {"byte", "int", "long", "float"};
        for (int i = 0; i < VariableDefinitions::Count; ++i) {
            const TDataVariable& d = v.DataVars[size_t(i)];
            if (!d.Active)
                continue;
            py::dict e;
            // Indexes are reported starting from 1: the first slot is index 1.
            e["index"] = i + 1;
            e["name"] = v.Names[size_t(i)].toStdString();
            // Type values below 4 index the names above; any other value shows "?".
            e["type"] = d.Type < 4 ? types[d.Type] : "?";
            e["signed"] = d.Sign;
            e["scale"] = double(d.Scale);
            e["offset"] = double(d.Offset);
            list.append(e);
        }
        return list;
    }

    // Repeat, pulled by the package's iterator.
    void repeatStart(const std::string& text, int count, int periodMs)
    {
        BridgeSession& s = session();
        const QStringList lines =
            qstr(text).split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
        check(lines);
        SessionError e;
        {
            py::gil_scoped_release nogil;
            e = s.startRepeat(lines, 0, -1, count, periodMs);
        }
        raiseIf(e);
    }
    py::object repeatNext()
    {
        BridgeSession& s = session();
        SessionError e;
        std::optional<CaptureState::Sample> sample;
        {
            py::gil_scoped_release nogil;
            sample = s.nextSample(&e);
        }
        raiseIf(e);
        // None when nextSample gave no sample without an error.
        if (!sample)
            return py::none();
        py::dict d;
        const VariableDefinitions& v = s.variables();
        // Only variables that have a value in this sample appear, keyed by their names; "x" is
        // added after them.
        for (int i = 0; i < VariableDefinitions::Count; ++i)
            if (sample->y[size_t(i)])
                d[py::str(v.Names[size_t(i)].toStdString())] = *sample->y[size_t(i)];
        d["x"] = sample->x;
        return d;
    }
    void repeatStop()
    {
        // Does nothing, rather than raising, when the Bridge is closed or is used from a foreign
        // thread.
        if (m_session && onOwnerThread())
            m_session->stopRepeat();
    }

    py::dict burst(const std::string& line, const std::string& path, qint64 records, int ms)
    {
        BridgeSession& s = session();
        // A burst runs exactly one line, checked the same way as run.
        check({qstr(line)});
        SessionError e;
        BridgeSession::BurstResult r;
        {
            py::gil_scoped_release nogil;
            r = s.burst({qstr(line)}, 0, qstr(path), records, ms, &e);
        }
        raiseIf(e);
        py::dict d;
        d["records"] = r.records;
        d["lost"] = r.lost;
        d["record_bytes"] = r.recordBytes;
        d["summary"] = r.summary.toStdString();
        py::dict columns;
        const VariableDefinitions& v = s.variables();
        for (int i = 0; i < VariableDefinitions::Count; ++i) {
            if (!v.DataVars[size_t(i)].Active)
                continue;
            const ChartSeries& series = s.capturedSeries(i);
            // One NumPy array per active variable, holding the series the burst captured.
            py::array_t<double> ys(series.count());
            auto out = ys.mutable_unchecked<1>();
            for (qsizetype j = 0; j < series.count(); ++j)
                out(j) = series.y(j);
            columns[py::str(v.Names[size_t(i)].toStdString())] = ys;
        }
        d["columns"] = columns;
        return d;
    }

    void upgrade(const std::string& path, const py::object& progress)
    {
        BridgeSession& s = session();
        std::optional<py::error_already_set> failure;
        std::function<void(int)> report;
        if (!progress.is_none())
            report = [&](int position) {
                // Called from the upgrade while the GIL is released, so the GIL is taken back
                // before Python is called.
                py::gil_scoped_acquire gil;
                // After the first exception from the callback, later progress reports are ignored.
                if (failure)
                    return;
                try {
                    // Reports the position relative to ProgressMinimum, together with the span of
                    // the range: position ProgressMinimum reports 0, and ProgressMaximum reports
                    // the span itself.
                    progress(position - TUpgradeForm::ProgressMinimum,
                             TUpgradeForm::ProgressMaximum - TUpgradeForm::ProgressMinimum);
                } catch (py::error_already_set& e) {
                    // The Python exception is kept and the session interrupted, so the upgrade
                    // ends early.
                    failure = std::move(e);
                    s.interrupt();
                }
            };
        SessionError e;
        {
            py::gil_scoped_release nogil;
            e = s.upgrade(qstr(path), report);
            // After a successful upgrade, waits up to 10000 ms for the bridge to be ready again.
            if (!e)
                e = s.waitReady(10'000);
        }
        // An exception raised by the progress callback takes precedence over the session error.
        if (failure)
            throw *failure;
        raiseIf(e);
    }

private:
    std::shared_ptr<Platform> m_platform;
    std::unique_ptr<BridgeSession> m_session;
};

class Simulator
{
public:
    Simulator(int bridges, int latencyMs, bool externalPower)
    {
        // Bounds are checked before Qt or the platform is touched.
        if (bridges < 0 || bridges > 99)
            throw py::value_error("a simulator has 0 to 99 bridges");
        if (latencyMs < 0 || latencyMs > 10'000)
            throw py::value_error("latency_ms is 0 to 10000");
        ensureQt();
        m_latencyMs = latencyMs;
        m_externalPower = externalPower;
        m_platform = std::make_shared<Platform>();
        auto sim = std::make_unique<SimPlatform>();
        // The raw pointer is taken before ownership moves into the Platform.
        m_platform->sim = sim.get();
        m_platform->platform = std::move(sim);
        for (int i = 0; i < bridges; ++i)
            add();
        // The hub is created over the platform only after the initial bridges have been added.
        m_platform->hub = std::make_unique<BridgeHub>(*m_platform->platform);
    }

    std::unique_ptr<Bridge> open(const py::object& serial, double timeout)
    {
        m_platform->checkThread("a Simulator");
        // The Bridge shares this Simulator's Platform, which keeps the platform alive as long as
        // the Bridge.
        return std::make_unique<Bridge>(
            m_platform, serial.is_none() ? QString() : qstr(serial.cast<std::string>()), timeout);
    }
    py::list bridges() { return bridgeList(*m_platform); }

    SimDevice& device(const std::string& serial)
    {
        m_platform->checkThread("a Simulator");
        SimDevice* d = m_platform->sim->bridge(qstr(serial));
        if (!d)
            throw py::value_error("no simulated bridge \"" + serial + "\"");
        return *d;
    }
    void unplug(const std::string& serial) { device(serial).unplug(); }
    void plug(const std::string& serial) { device(serial).plug(); }
    void add()
    {
        // The new bridge is the one at the previous device count, for example index 2 after two
        // bridges.
        const int before = int(m_platform->sim->devices().size());
        m_platform->sim->addBridges(1);
        SimDevice* d = m_platform->sim->devices().value(before);
        // Every added bridge gets the latency and the external power that the Simulator was
        // constructed with.
        d->setReplyLatencyMs(m_latencyMs);
        d->firmware()->setExternalPower(m_externalPower);
    }
    void failNext(const std::string& serial, const std::string& kind, int count, int delayMs)
    {
        if (count < 1)
            throw py::value_error("count is 1 or more");
        SimDevice& d = device(serial);
        // Each kind arms the simulated bridge's matching fault for the next count occurrences.
        if (kind == "drop")
            d.dropNextReplies(count);
        else if (kind == "delay")
            d.delayNextReplies(count, delayMs);
        else if (kind == "corrupt")
            d.corruptNextReplies(count);
        else if (kind == "read")
            d.failNextReads(count);
        else
            throw py::value_error("kind is \"drop\", \"delay\", \"corrupt\" or \"read\", not \"" +
                                  kind + "\"");
    }
    void setExternalPower(const std::string& serial, bool present)
    {
        device(serial).firmware()->setExternalPower(present);
    }

private:
    std::shared_ptr<Platform> m_platform;
    int m_latencyMs = 1;
    bool m_externalPower = true;
};

} // namespace

PYBIND11_MODULE(_taviro, m)
{
    m.doc() = "The bridge session API of Taviro (use the taviro package).";
    // Runs at import, so the importing thread has a QCoreApplication and an event dispatcher
    // before any object is made.
    ensureQt();

    // The classes are private, with leading underscores, for the taviro package to wrap;
    // "transaction" is bound to transactionResult.
    py::class_<Bridge>(m, "_Bridge")
        .def_property_readonly("serial", &Bridge::serial)
        .def_property_readonly("firmware_version", &Bridge::firmwareVersion)
        .def_property_readonly("connected", &Bridge::connected)
        .def_property("power", &Bridge::power, &Bridge::setPower)
        .def_property_readonly("target_powered", &Bridge::targetPowered)
        .def_property("speed", &Bridge::speed, &Bridge::setSpeed)
        .def("close", &Bridge::close)
        .def("reset", &Bridge::reset)
        .def("scan", &Bridge::scan)
        .def("run", &Bridge::run)
        .def("rdwr", &Bridge::rdwr)
        .def("transaction", &Bridge::transactionResult)
        .def("define", &Bridge::define)
        .def("load_settings", &Bridge::loadSettings)
        .def_property_readonly("variables", &Bridge::variables)
        .def("repeat_start", &Bridge::repeatStart)
        .def("repeat_next", &Bridge::repeatNext)
        .def("repeat_stop", &Bridge::repeatStop)
        .def("burst", &Bridge::burst)
        .def("upgrade", &Bridge::upgrade);

    py::class_<Simulator>(m, "_Simulator")
        .def(py::init<int, int, bool>())
        .def("open", &Simulator::open)
        .def("bridges", &Simulator::bridges)
        .def("unplug", &Simulator::unplug)
        .def("plug", &Simulator::plug)
        .def("add", &Simulator::add)
        .def("fail_next", &Simulator::failNext)
        .def("set_external_power", &Simulator::setExternalPower);

    // Uses the process's shared system platform, creating it if no one holds it.
    m.def("bridges", [] { return bridgeList(*systemPlatform()); });
    // The Bridge keeps the system platform alive through its shared pointer.
    m.def("open", [](const py::object& serial, double timeout) {
        return std::make_unique<Bridge>(
            systemPlatform(), serial.is_none() ? QString() : qstr(serial.cast<std::string>()),
            timeout);
    });
}
