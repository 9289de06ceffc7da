/*
 * Ties one bridge to its own transport, bridge list, control, execution state, runner, bus scan
 * and burst capture, and offers blocking operations that pump the event loop until replies arrive.
 * Most operations check precondition(), arm a Watch so removal and interrupts are recorded, and
 * settle any exchange still in flight. They then drive the same objects a window would and turn
 * the outcome into a SessionError. Transaction replies come back through onTransactionReply, which
 * routes them by the execution state. The hub hands the device in and out through takeDevice and
 * loseDevice.
 */
#include "session/BridgeSession.h"

#include "base/Clock.h"
#include "base/EventPump.h"
#include "base/UiPort.h"
#include "data/DataSettings.h"
#include "firmware/TUpgradeForm.h"
#include "link/BridgeCommands.h"
#include "link/PacketCodec.h"
#include "link/THidDevice.h"
#include "script/BurstCapture.h"
#include "script/BusScan.h"
#include "script/CheckScript.h"
#include "script/TransactionResult.h"
#include "script/TransactionWait.h"
#include "session/BridgeHub.h"
#include "session/SessionUiPort.h"

#include <QFileInfo>

#include <chrono>

namespace {

qint64 nowNs()
{
    // Steady-clock nanoseconds; elapsed times are reported as the difference divided by 1000.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

UiPort& chooseUi(UiPort* given, std::unique_ptr<SessionUiPort>& own)
{
    // Without a given UiPort the session owns a SessionUiPort, whose last text lastMessage
    // returns.
    if (given)
        return *given;
    own = std::make_unique<SessionUiPort>();
    return *own;
}

} // namespace

// Marks an operation as running: the interrupt poll acts while it does, and the removal and
// interrupt flags belong to it.
struct BridgeSession::Watch
{
    explicit Watch(BridgeSession& s) : session(s)
    {
        // Only the outermost Watch resets the flags, so a nested operation cannot erase a removal
        // or interrupt the outer one has seen.
        if (session.m_watchDepth++ == 0) {
            session.m_interrupted = false;
            session.m_removed = false;
        }
    }
    // The flags are left as they are, so removedOrInterrupted can still read them after the
    // operation.
    ~Watch() { --session.m_watchDepth; }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    BridgeSession& session;
};

BridgeSession::BridgeSession(BridgeHub& hub, const QString& serial, UiPort* ui, QObject* parent)
    : QObject(parent), m_hub(hub), m_wantedSerial(serial), m_ui(chooseUi(ui, m_ownUi)),
      m_panels({QStringLiteral("1 : 0"), QStringLiteral("  Syntax : OK"), QString(),
                QStringLiteral("disconnected"), QStringLiteral("No power"), QString()}),
      m_execution(m_panels), m_transport(m_flags, SteadyClock::instance()),
      m_bridges(hub.m_controller, m_transport), m_control(m_bridges, m_transport),
      m_chart(m_variables), m_capture(m_variables, m_chart, SteadyClock::instance()),
      m_compiler(m_variables, m_ui, m_readingState),
      m_runner(m_execution, m_transport, m_editor, m_status, m_compiler, m_capture, m_chart),
      m_scan(std::make_unique<BusScan>(m_execution, m_transport, m_status)),
      m_burst(std::make_unique<BurstCapture>(m_execution, m_transport, m_editor, m_status, m_ui,
                                             m_compiler, m_capture, m_chart))
{
    m_transport.appendStatusLine = [this](const QString& line) { m_status.addLine(line); };
    // Applies the status reply. Once the version is known, the hub records it so that it outlives
    // this session.
    m_transport.onControlReply = [this] {
        m_control.OnControlReply(m_transport.inputReport());
        if (const THIDBridge* b = m_bridges.SelectedBridge(); b && b->versionKnown())
            m_hub.noteVersion(m_serial, b->FirmwareMajor, b->FirmwareMinor);
    };
    m_transport.onTransactionReply = [this] { onTransactionReply(); };
    m_bridges.setPollInterval = [this](int ms) { m_control.pollTimer().setInterval(ms); };
    m_control.runActive = [this] { return m_execution.state().anyRunning(); };
    // The poll tick gives the burst-start retry its chance first.
    m_control.burstStartRetry = [this] { return m_burst->startRetry(); };
    connect(&m_runner, &ScriptRunner::statusLinesCompleted, this, [this] {
        // During run(), the last LineResult takes its status line's finished text and
        // lineCompleted is emitted.
        if (m_collecting && !m_collecting->lines.isEmpty() && m_collectingStatusLine >= 0) {
            LineResult& r = m_collecting->lines.last();
            r.text = m_status.lines().value(m_collectingStatusLine);
            Q_EMIT lineCompleted(r, m_collectingStatusLine);
        }
        Q_EMIT statusLinesCompleted();
    });
    // Each sample Repeat takes is queued for nextSample.
    connect(&m_runner, &ScriptRunner::sampleTaken, this,
            [this] { m_samples.append(m_capture.lastSample()); });
    m_interruptTimer.setInterval(InterruptPollMs);
    connect(&m_interruptTimer, &QTimer::timeout, this, &BridgeSession::pollInterrupt);

    // The state the window starts a run from.
    m_capture.DecimationCounter = 1;
    m_capture.SampleCount = 0;
    m_capture.CaptureStart = SteadyClock::instance().nowMs();
    m_transport.editOutputReport(
        [](OutputReport& report) { std::fill(report.begin(), report.begin() + 10, quint8(0)); });
    m_execution.clear();

    // attach may hand a device over at once through takeDevice.
    m_hub.attach(this);
    // Starting the poll timer last means no tick runs before the session is fully wired.
    m_control.pollTimer().start();
}

BridgeSession::~BridgeSession()
{
    // The poll is stopped first, so no tick retries a burst start while the session ends.
    m_control.pollTimer().stop();
    ExecutionState& e = m_execution.state();
    if (e.RepeatRunning)
        m_runner.stopRepeat();
    if (e.BurstRunning)
        m_burst->endStream();
    m_hub.detach(this);
    // Reports handed over while the bridge is returned find no run to go to.
    m_execution.state() = ExecutionState{};
}

void BridgeSession::takeDevice(THidDevice* device, const QString& serial)
{
    // The serial stays after a removal, so the hub's offer can give the same bridge back.
    m_serial = serial;
    m_bridges.HIDCtlArrival(device);
}

void BridgeSession::loseDevice(THidDevice* device)
{
    // A removal is recorded for the caller only while an operation runs.
    if (m_watchDepth > 0)
        m_removed = true;
    ExecutionState& e = m_execution.state();
    if (e.SendBusy || e.ListBusy)
        e.AbortRequested = true;
    if (e.RepeatRunning)
        m_runner.stopRepeat();
    m_bridges.HIDCtlRemoval(device);
    Q_EMIT bridgeRemoved();
}

SessionError BridgeSession::waitReady(int deadlineMs)
{
    const bool ready = pumpUntil(
        [this] {
            const THIDBridge* b = m_bridges.SelectedBridge();
            // Ready means the selected bridge has a device and its version query has been
            // answered.
            return b && b->Device && !b->VersionQueryPending;
        },
        deadlineMs);
    if (ready)
        return {};
    // On a timeout the error names the cause: a device that cannot be read and written, a
    // connected bridge that does not answer, or no bridge at all.
    if (m_bridges.SelectedBridge() && m_bridges.SelectedBridge()->Device &&
        !m_bridges.SelectedBridge()->Device->ReadWriteAllowed())
        return SessionError::make(SessionError::Kind::AccessDenied,
                                  QStringLiteral("the bridge %1 cannot be opened for reading "
                                                 "and writing")
                                      .arg(m_serial));
    if (connected())
        return SessionError::make(SessionError::Kind::Timeout,
                                  QStringLiteral("the bridge %1 does not answer").arg(m_serial));
    return SessionError::make(
        SessionError::Kind::NoBridge,
        m_wantedSerial.isEmpty()
            ? QStringLiteral("no bridge found")
            : QStringLiteral("no bridge with serial number '%1'").arg(m_wantedSerial));
}

BridgeInfo BridgeSession::info() const
{
    BridgeInfo info;
    info.serial = m_serial;
    info.open = true;
    if (const THIDBridge* b = m_bridges.SelectedBridge()) {
        if (b->Device)
            info.path = b->Device->PnPInfo().DevicePath;
        info.versionKnown = b->versionKnown();
        info.firmwareMajor = b->FirmwareMajor;
        info.firmwareMinor = b->FirmwareMinor;
    }
    return info;
}

QString BridgeSession::connectionText() const
{
    if (!connected())
        return BridgeList::connectionTextOf(-1);
    // The index is the bridge's place in the hub's arrival order.
    return BridgeList::connectionTextOf(m_hub.indexOf(m_serial));
}

QString BridgeSession::lastMessage() const
{
    return m_ownUi ? m_ownUi->lastText() : QString();
}

void BridgeSession::setVariables(const VariableDefinitions& definitions)
{
    m_variables = definitions;
    // Each variable is put on or taken off the chart by its Active flag.
    for (int i = 0; i < VariableDefinitions::Count; ++i) {
        if (m_variables.DataVars[size_t(i)].Active)
            m_chart.putOnChart(i);
        else
            m_chart.takeOffChart(i);
    }
    m_chart.appearanceChanged();
}

SessionError BridgeSession::loadSettings(const QString& path)
{
    VariableDefinitions definitions;
    // A path that is not a file, or a file that does not read, leaves the current variables as
    // they were.
    if (!QFileInfo(path).isFile() || !DataSettings::readStartupFile(path, definitions))
        return SessionError::make(SessionError::Kind::File,
                                  QStringLiteral("cannot read the settings file %1").arg(path));
    setVariables(definitions);
    return {};
}

SessionError BridgeSession::precondition()
{
    // A bridge that came back is handed over by its plug event, which only a wait delivers.
    if (!connected())
        pumpUntil([this] { return connected(); }, ReattachWaitMs);
    if (!connected())
        return SessionError::make(SessionError::Kind::NoBridge,
                                  m_serial.isEmpty()
                                      ? QStringLiteral("no bridge found")
                                      : QStringLiteral("the bridge %1 was removed").arg(m_serial));
    // Only one operation of a session runs at a time.
    if (m_execution.state().anyRunning())
        return SessionError::make(SessionError::Kind::Busy,
                                  QStringLiteral("another operation of the session runs"));
    return {};
}

void BridgeSession::settle()
{
    // An exchange an ended run left in flight is answered before the next run begins, so that
    // its reply cannot pass for the first reply of that run.
    pumpUntil([this] { return !m_flags.WriteOutstanding; }, ReplyLimitMs);
    // The drained reply is discarded so the next run waits for its own.
    m_execution.state().ReplyReceived = false;
}

SessionError BridgeSession::removedOrInterrupted() const
{
    if (m_removed)
        return SessionError::make(SessionError::Kind::BridgeRemoved,
                                  QStringLiteral("the bridge %1 was removed").arg(m_serial));
    if (m_interrupted)
        return SessionError::make(SessionError::Kind::Interrupted, QStringLiteral("interrupted"));
    return {};
}

void BridgeSession::pollInterrupt()
{
    // The check is polled only while an operation runs and until it has interrupted once.
    if (m_watchDepth > 0 && !m_interrupted && m_interruptCheck && m_interruptCheck())
        interrupt();
}

void BridgeSession::setInterruptCheck(std::function<bool()> check)
{
    m_interruptCheck = std::move(check);
    // The timer only fires while an operation waits (nothing else runs this thread's events),
    // so it runs for as long as a check is set rather than being started for every operation.
    if (m_interruptCheck)
        m_interruptTimer.start();
    else
        m_interruptTimer.stop();
}

void BridgeSession::interrupt()
{
    // Outside an operation an interrupt is ignored, leaving no flag to surprise a later one.
    if (m_watchDepth == 0)
        return;
    m_interrupted = true;
    ExecutionState& e = m_execution.state();
    if (e.SendBusy || e.ListBusy)
        e.AbortRequested = true;
    if (e.RepeatRunning)
        m_runner.stopRepeat();
}

void BridgeSession::onTransactionReply()
{
    // Elapsed time is updated for every transaction reply, whoever takes it.
    m_capture.updateElapsed();
    ExecutionState& e = m_execution.state();
    // Send and List take the reply first, then a running burst, then Repeat.
    if (e.SendBusy || e.ListBusy) {
        // A late report answers a transaction that has already failed.
        if (!m_transport.lastReportLate())
            e.ReplyReceived = true;
    } else if (e.BurstRunning) {
        m_burst->writeReport(m_transport.inputReport());
    } else if (e.RepeatRunning) {
        m_runner.repeatReplyStep();
    }
}

SegmentResult BridgeSession::segmentOf(const TIIC_Packet& t, const InputReport& reply,
                                       bool acknowledgedBefore, bool acknowledgedAfter,
                                       bool failed) const
{
    SegmentResult s;
    s.start = t.Start;
    s.restart = t.Restart;
    s.stop = t.Stop;
    s.read = t.Read;
    s.address = t.Address;
    s.timedOut = failed;
    // A chunk without Start or Restart carries on the acknowledgement of the chunk before it.
    bool acknowledged = acknowledgedBefore;
    if (t.Start || t.Restart) {
        acknowledged = addressAcknowledged(reply);
        s.addressAck = acknowledged;
    }
    const int count = t.Count & CountMask;
    for (int j = 1; j <= count && j <= MaxSlots; ++j) {
        if (t.Read) {
            // A read byte is reported as 0xFF when the transfer is not acknowledged.
            s.bytesRead.append(char(acknowledged ? reply[size_t(j)] : 0xFF));
        } else {
            s.written.append(char(t.Data[size_t(j)]));
            // Acknowledgement chains: if the bridge acknowledges bytes as 1, 0, 1, writeAcks
            // becomes true, false, false.
            acknowledged = acknowledged && dataAcknowledged(reply, j);
            s.writeAcks.append(acknowledged && dataAcknowledged(reply, j));
        }
    }
    // A failed exchange is never reported as acknowledged.
    s.acknowledged = acknowledgedAfter && !failed;
    return s;
}

BridgeSession::RunResult BridgeSession::run(const QStringList& script, int first, int last)
{
    RunResult result;
    if ((result.error = precondition()))
        return result;
    // For 5 lines and last -1, last becomes 4, and then a first of 7 is bounded to 4.
    if (last < 0 || last >= script.size())
        last = int(script.size()) - 1;
    first = qBound(0, first, qMax(0, last));
    // The Watch is armed only after precondition passes, so a refused run leaves the flags alone.
    Watch watch(*this);
    settle();
    m_editor.setLines(script);
    m_runner.setSendAllStrings(false);
    // The selection ends at the end of the last line, so lineRange covers first to last.
    m_editor.select({first, 0}, {last, int(script.value(last).size())});

    int failedLine = -1;
    QList<int> statusLines;
    qint64 startNs = -1;
    // These callbacks capture locals by reference; they are cleared right after AcSendExecute
    // returns, before those locals go out of scope.
    m_runner.lineStarting = [&](int line, int statusLine) {
        LineResult r;
        // Line numbers in results are 1-based.
        r.line = line + 1;
        result.lines << r;
        statusLines << statusLine;
        m_collectingStatusLine = statusLine;
        // On a syntax error this holds the line that failed, since its lineStarting ran just
        // before the compile.
        failedLine = line;
        // Reset per line, so a line's elapsed time starts at its own first transaction.
        startNs = -1;
    };
    m_runner.transactionStarting = [&] {
        if (startNs < 0)
            startNs = nowNs();
    };
    m_runner.transactionDone = [&](const TIIC_Packet& t, const InputReport& reply, bool before,
                                   bool after, bool failed) {
        LineResult& r = result.lines.last();
        r.segments << segmentOf(t, reply, before, after, failed);
        // Overwritten after each transaction, so it ends as the time from the line's first
        // transaction to its last reply.
        r.elapsedUs = (nowNs() - startNs) / 1000;
    };
    m_collecting = &result;
    m_runner.AcSendExecute();
    m_collecting = nullptr;
    m_collectingStatusLine = -1;
    m_runner.lineStarting = nullptr;
    m_runner.transactionStarting = nullptr;
    m_runner.transactionDone = nullptr;

    // Status texts are read after the run, when every line is complete.
    for (int i = 0; i < result.lines.size(); ++i)
        result.lines[i].text = m_status.lines().value(statusLines[i]);
    result.sawFailure = m_runner.sawFailure();
    if (m_runner.syntaxError()) {
        // The failed line had already added a LineResult before its compile, so it is dropped.
        result.lines.removeLast();
        // The script up to the failed line is checked again for the column; an ok verdict gives
        // column 0.
        const CheckVerdict verdict = CheckScript(script.mid(0, failedLine + 1), m_variables);
        SessionError& e = result.error;
        e.kind = SessionError::Kind::Syntax;
        e.line = failedLine + 1;
        e.column = verdict.ok ? 0 : int(verdict.column);
        e.message = QStringLiteral("Syntax ERROR [ %1 : %2 ]").arg(e.line).arg(e.column);
    } else if (SessionError e = removedOrInterrupted()) {
        result.error = e;
    }
    return result;
}

LineResult BridgeSession::transaction(const QList<Segment>& segments, SessionError* error)
{
    LineResult result;
    if (error)
        *error = {};
    SessionError e = precondition();
    const auto fail = [&](SessionError::Kind kind, const QString& message) {
        e = SessionError::make(kind, message);
        if (error)
            *error = e;
        return result;
    };
    if (e)
        return fail(e.kind, e.message);
    for (const Segment& s : segments) {
        // Only 7-bit addresses are accepted; for example 0x80 is refused.
        if (s.address > 0x7F)
            return fail(
                SessionError::Kind::Unsupported,
                QStringLiteral("address 0x%1 is not a 7-bit address").arg(s.address, 0, 16));
        // A negative read count, or a read segment that carries data, is refused before anything
        // is sent.
        if (s.readCount < 0 || (s.read && !s.data.isEmpty()))
            return fail(SessionError::Kind::Unsupported,
                        QStringLiteral("a read segment reads a count of 0 or more bytes"));
    }
    if (segments.isEmpty())
        return fail(SessionError::Kind::Unsupported, QStringLiteral("no segment"));

    // Each segment in chunks of at most MaxSlots bytes, the later ones continuations.
    struct Chunk
    {
        TIIC_Packet packet;
        int segment = 0;
    };
    std::vector<Chunk> chunks;
    for (int i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        // A segment of 2*MaxSlots+1 bytes becomes three chunks: Start or Restart only on the
        // first, Stop only on the last. A zero-byte segment still gives one chunk with Count 0.
        const int total = s.read ? s.readCount : int(s.data.size());
        int done = 0;
        do {
            Chunk c;
            c.segment = i;
            TIIC_Packet& p = c.packet;
            const int n = qMin(MaxSlots, total - done);
            if (done == 0) {
                p.Start = s.begin == Segment::Begin::Start;
                p.Restart = s.begin == Segment::Begin::RepeatedStart;
            }
            p.Read = s.read;
            p.Address = s.address;
            p.Count = quint8(n);
            for (int j = 1; j <= n && !s.read; ++j)
                p.Data[size_t(j)] = quint8(s.data[done + j - 1]);
            done += n;
            p.Stop = s.stop && done >= total;
            chunks.push_back(c);
        } while (done < total);
    }

    // The Watch and settle come only after every segment passed the checks.
    Watch watch(*this);
    settle();
    m_execution.begin(Execution::Run::Send);
    ExecutionState& state = m_execution.state();
    bool acknowledged = false;
    QString text;
    qint64 startNs = -1;
    for (const Chunk& c : chunks) {
        // Each chunk waits for the previous write before it goes out.
        pumpUntil([this] { return !m_flags.WriteOutstanding; });
        if (startNs < 0)
            startNs = nowNs();
        exchangeTransaction(m_transport, state, c.packet);
        // The failure flag is cleared per chunk.
        const bool failed = m_flags.TransferFailed.exchange(false);
        // An abort leaves the loop without recording this chunk.
        if (state.AbortRequested)
            break;
        state.ReplyReceived = false;
        const bool before = acknowledged;
        // acknowledged is read after the call as the state after this chunk, while before keeps
        // the state ahead of it.
        text +=
            transactionResultText(c.packet, m_transport.inputReport(), acknowledged,
                                  [this](int slot, quint8 byte) { m_capture.PutByte(slot, byte); });
        SegmentResult piece =
            segmentOf(c.packet, m_transport.inputReport(), before, acknowledged, failed);
        // A segment's first chunk starts its SegmentResult. Later chunks append their bytes and
        // take over the stop flag; timedOut is ORed and acknowledged ANDed.
        if (result.segments.size() <= c.segment) {
            result.segments << piece;
        } else {
            SegmentResult& s = result.segments.last();
            s.written += piece.written;
            s.writeAcks += piece.writeAcks;
            s.bytesRead += piece.bytesRead;
            s.stop = piece.stop;
            s.timedOut = s.timedOut || piece.timedOut;
            s.acknowledged = s.acknowledged && piece.acknowledged;
        }
        result.elapsedUs = (nowNs() - startNs) / 1000;
        // After a failed exchange no further chunk is sent.
        if (failed)
            break;
    }
    // The whole transaction goes on one status line.
    m_status.addLine(text);
    m_execution.end(QStringLiteral("ok"));
    result.text = text;

    // Removal or interrupt outranks every segment outcome, and the partial result is still
    // returned.
    if ((e = removedOrInterrupted())) {
        if (error)
            *error = e;
        return result;
    }
    for (int i = 0; i < result.segments.size(); ++i) {
        const SegmentResult& s = result.segments[i];
        // The first timed-out segment turns the whole call into a Timeout.
        if (s.timedOut)
            return fail(SessionError::Kind::Timeout,
                        QStringLiteral("the bridge did not answer in time"));
        if (s.acknowledged)
            continue;
        e = SessionError::make(SessionError::Kind::NotAcknowledged, QString());
        e.segment = i;
        e.address = s.address;
        e.byte = -1;
        // Byte acknowledgements are searched only if the address phase succeeded or the segment
        // had none; otherwise byte stays -1 and the message blames the address. With writeAcks
        // true, false, false the byte is 1.
        if (!s.addressed() || s.addressAck)
            for (int b = 0; b < s.writeAcks.size(); ++b)
                if (!s.writeAcks[b]) {
                    e.byte = b;
                    break;
                }
        e.message = e.byte < 0 ? QStringLiteral("address 0x%1 not acknowledged (segment %2)")
                                     .arg(s.address, 2, 16, QLatin1Char('0'))
                                     .arg(i)
                               : QStringLiteral("byte %1 of segment %2 to 0x%3 not acknowledged")
                                     .arg(e.byte)
                                     .arg(i)
                                     .arg(s.address, 2, 16, QLatin1Char('0'));
        if (error)
            *error = e;
        return result;
    }
    return result;
}

SessionError BridgeSession::waitForStatusReply()
{
    // The operation waits for a status reply newer than any applied when it was called; a removal
    // ends the wait early.
    const int seen = m_control.statusRepliesApplied();
    if (!pumpUntil([&] { return m_control.statusRepliesApplied() > seen || !connected(); },
                   ReplyLimitMs) ||
        !connected())
        return connected()
                   ? SessionError::make(SessionError::Kind::Timeout,
                                        QStringLiteral("the bridge does not answer"))
                   : SessionError::make(SessionError::Kind::BridgeRemoved,
                                        QStringLiteral("the bridge %1 was removed").arg(m_serial));
    return {};
}

SessionError BridgeSession::refreshStatus()
{
    if (SessionError e = precondition())
        return e;
    Watch watch(*this);
    return waitForStatusReply();
}

SessionError BridgeSession::setPower(BridgeControl::PowerChoice power)
{
    if (SessionError e = precondition())
        return e;
    Watch watch(*this);
    // Any choice other than 5 V or 3.3 V selects external power.
    if (power == BridgeControl::Power5V)
        m_control.RB5VClick();
    else if (power == BridgeControl::Power3V3)
        m_control.RB3VClick();
    else
        m_control.RBExtClick();
    // The command must be taken first; a fresh status reply then shows what the bridge actually
    // applied.
    if (!pumpUntil([&] { return m_control.PendingCommand() == 0 || !connected(); }, ReplyLimitMs))
        return SessionError::make(SessionError::Kind::Timeout,
                                  QStringLiteral("the bridge does not answer"));
    if (SessionError e = waitForStatusReply())
        return e;
    // A bridge that reports another setting than the one asked for gives Unsupported.
    if (m_control.powerChoice() != power)
        return SessionError::make(SessionError::Kind::Unsupported,
                                  QStringLiteral("the bridge reports another setting"));
    return {};
}

SessionError BridgeSession::setSpeed(BridgeControl::SpeedItem speed)
{
    if (SessionError e = precondition())
        return e;
    Watch watch(*this);
    m_control.IICSpeed100K1Click(speed);
    if (!pumpUntil([&] { return m_control.PendingCommand() == 0 || !connected(); }, ReplyLimitMs))
        return SessionError::make(SessionError::Kind::Timeout,
                                  QStringLiteral("the bridge does not answer"));
    if (SessionError e = waitForStatusReply())
        return e;
    if (m_control.checkedSpeed() != speed)
        return SessionError::make(SessionError::Kind::Unsupported,
                                  QStringLiteral("the bridge reports another setting"));
    return {};
}

SessionError BridgeSession::reset()
{
    // Without a bridge, precondition supplies the NoBridge error. A running Repeat or burst does
    // not refuse a reset; it is stopped.
    if (!connected())
        return precondition();
    Watch watch(*this);
    ExecutionState& e = m_execution.state();
    if (e.RepeatRunning)
        m_runner.stopRepeat();
    if (e.BurstRunning)
        m_burst->stop();
    // The speed goes back to 100K along with the reset command.
    m_control.checkSpeedItem(BridgeControl::Speed100K);
    pumpUntil([this] { return !m_flags.WriteOutstanding; });
    m_transport.StartTransfer(BridgeCommands::reset());
    m_status.addLine(QStringLiteral("RESET Device"));
    pumpUntil([this] { return !m_flags.WriteOutstanding; }, ReplyLimitMs);
    // A failed reset exchange counts as a removal if one was seen, else as a timeout.
    if (m_flags.TransferFailed)
        return m_removed ? removedOrInterrupted()
                         : SessionError::make(SessionError::Kind::Timeout,
                                              QStringLiteral("the bridge does not answer"));
    return waitForStatusReply();
}

QList<quint8> BridgeSession::scan(SessionError* error)
{
    if (error)
        *error = {};
    if (SessionError e = precondition()) {
        if (error)
            *error = e;
        return {};
    }
    Watch watch(*this);
    settle();
    m_scan->AcListExecute();
    // The addresses found so far are returned even after a removal or an interrupt.
    if (SessionError e = removedOrInterrupted(); e && error)
        *error = e;
    return m_scan->found();
}

SessionError BridgeSession::startRepeat(const QStringList& script, int first, int last, int count,
                                        int periodMs)
{
    if (SessionError e = precondition())
        return e;
    if (last < 0 || last >= script.size())
        last = int(script.size()) - 1;
    first = qBound(0, first, qMax(0, last));
    m_editor.setLines(script);
    m_runner.setSendAllStrings(false);
    m_editor.select({first, 0}, {last, int(script.value(last).size())});
    m_runner.setRepeatCount(count);
    m_runner.setScanPeriodMs(periodMs);
    m_samples.clear();
    m_repeatError = {};
    settle();
    // A stale failure is cleared so that nextSample's timeout check is not tripped by it.
    m_flags.TransferFailed = false;
    // Returns once the first transaction has started; the rest is driven by replies while
    // nextSample pumps events.
    m_runner.AcSendRepeatExecute();
    if (m_runner.syntaxError()) {
        const CheckVerdict verdict = CheckScript(script, m_variables);
        SessionError e = SessionError::make(SessionError::Kind::Syntax, QString());
        // An ok verdict means the compile failure is not pinned down, so the first line of the
        // range is named with column 0.
        e.line = verdict.ok ? first + 1 : verdict.line;
        e.column = verdict.ok ? 0 : int(verdict.column);
        e.message = QStringLiteral("Syntax ERROR [ %1 : %2 ]").arg(e.line).arg(e.column);
        return e;
    }
    return {};
}

std::optional<CaptureState::Sample> BridgeSession::nextSample(SessionError* error)
{
    if (error)
        *error = {};
    // Waits only when nothing is queued and Repeat still runs.
    if (m_samples.isEmpty() && m_execution.state().RepeatRunning) {
        Watch watch(*this);
        pumpUntil([this] {
            // A transaction that is never answered ends the reply-driven loop for good.
            if (m_execution.state().RepeatRunning && m_flags.TransferFailed &&
                !m_flags.WriteOutstanding) {
                // The pump condition stops Repeat itself, so the wait ends with this error instead
                // of hanging.
                m_repeatError = SessionError::make(SessionError::Kind::Timeout,
                                                   QStringLiteral("the bridge did not answer "
                                                                  "in time"));
                m_runner.stopRepeat();
            }
            return !m_samples.isEmpty() || !m_execution.state().RepeatRunning;
        });
        if (SessionError e = removedOrInterrupted())
            m_repeatError = e;
    }
    // An empty queue after the wait returns the stored error, which stays empty when Repeat ended
    // on its count.
    if (m_samples.isEmpty()) {
        if (error)
            *error = m_repeatError;
        return std::nullopt;
    }
    // Samples come out in the order they were taken.
    return m_samples.takeFirst();
}

void BridgeSession::stopRepeat()
{
    if (m_execution.state().RepeatRunning)
        m_runner.stopRepeat();
    // Queued samples are dropped, so a later Repeat starts with an empty queue.
    m_samples.clear();
}

BridgeSession::BurstResult BridgeSession::burst(const QStringList& script, int line,
                                                const QString& path, qint64 records, int durationMs,
                                                SessionError* error)
{
    BurstResult result;
    result.path = path;
    if (error)
        *error = {};
    const auto fail = [&](SessionError e) {
        if (error)
            *error = e;
        return result;
    };
    if (SessionError e = precondition())
        return fail(e);
    // A file named "none" turns burst capture off, so it is refused here with its own message.
    if (QFileInfo(path).fileName() == u"none")
        return fail(SessionError::make(SessionError::Kind::File,
                                       QStringLiteral("a capture file named 'none' turns burst "
                                                      "capture off")));
    m_editor.setLines(script);
    // The caret line is the line the burst request is built from.
    m_editor.setCaret({line, 0});
    m_burst->setFilePath(path);
    Watch watch(*this);
    settle();
    m_burst->AcSendSpeedExecute();
    // The start failed at once: the outcome is mapped to an error. Outcomes other than a syntax
    // error or a missing transaction are reported as a file error.
    if (!m_execution.state().BurstRunning) {
        switch (m_burst->lastStart()) {
        case BurstCapture::StartOutcome::SyntaxError: {
            SessionError e = SessionError::make(SessionError::Kind::Syntax, QString());
            const CheckVerdict verdict = CheckScript(script.mid(line, 1), m_variables);
            e.line = line + 1;
            e.column = verdict.ok ? 0 : int(verdict.column);
            e.message = QStringLiteral("Syntax ERROR [ %1 : %2 ]").arg(e.line).arg(e.column);
            return fail(e);
        }
        case BurstCapture::StartOutcome::NoTransaction:
            return fail(
                SessionError::make(SessionError::Kind::Failed,
                                   QStringLiteral("line %1 holds no transaction").arg(line + 1)));
        default:
            return fail(
                SessionError::make(SessionError::Kind::File,
                                   QStringLiteral("cannot write the capture file %1").arg(path)));
        }
    }
    // A duration of 0 or less waits without a deadline, and 0 records sets no count limit. The
    // wait also ends on an interrupt, a removal or a failed start.
    pumpUntil(
        [&] {
            return m_interrupted || m_removed || m_burst->startFailed() ||
                   (records > 0 && m_burst->recordsReceived() >= records);
        },
        durationMs > 0 ? durationMs : -1);
    // After a removal the stream is only ended; otherwise stop reads the file back.
    if (m_removed)
        m_burst->endStream();
    else
        m_burst->stop();
    m_execution.end(m_panels.text(StatusPanels::Run));
    result.records = m_burst->records();
    // Each record holds the data bytes plus one.
    result.recordBytes = m_burst->BurstDataCount() + 1;
    // Lost records are the reports that could not be written times the records each report
    // carries.
    result.lost = m_burst->unwrittenReports() * burstRecordsPerReport(m_burst->BurstDataCount());
    result.summary = m_panels.text(StatusPanels::Run);
    // Removal or interrupt comes first, then a start failure, then a read-back failure.
    if (SessionError e = removedOrInterrupted())
        return fail(e);
    if (m_burst->startFailed())
        return fail(SessionError::make(SessionError::Kind::Unsupported,
                                       QStringLiteral("the bridge does not start burst mode")));
    if (m_burst->fileFailed())
        return fail(
            SessionError::make(SessionError::Kind::File,
                               QStringLiteral("cannot read back the capture file %1").arg(path)));
    return result;
}

const FileTabLines& BridgeSession::burstLines() const
{
    return m_burst->fileTab();
}

std::unique_ptr<TUpgradeForm> BridgeSession::createUpgradeForm(QObject* parent)
{
    return std::make_unique<TUpgradeForm>(
        m_transport, m_bridges, m_control, m_ui,
        [this] {
            // The form's stop callback ends Repeat if it runs, otherwise a running burst.
            ExecutionState& e = m_execution.state();
            if (e.RepeatRunning)
                m_runner.stopRepeat();
            else if (e.BurstRunning)
                m_burst->stop();
        },
        parent);
}

SessionError BridgeSession::upgrade(const QString& hexPath,
                                    const std::function<void(int)>& progress)
{
    // precondition is consulted only while a run is active, so a disconnected bridge alone does
    // not refuse the upgrade here.
    if (m_execution.state().anyRunning())
        return precondition();
    Watch watch(*this);
    const std::unique_ptr<TUpgradeForm> form = createUpgradeForm();
    if (progress)
        connect(form.get(), &TUpgradeForm::progressChanged, this, progress);
    // Every InterruptPollMs the timer checks m_interrupted and, once it is set, presses the form's
    // Button3.
    QTimer cancel;
    cancel.setInterval(InterruptPollMs);
    connect(&cancel, &QTimer::timeout, this, [&] {
        if (m_interrupted)
            form->Button3Click();
    });
    cancel.start();
    form->chooseFirmwareFile(hexPath);
    form->FormActivate();
    form->Button1Click();
    // The form's own label is preferred as the message, then the UiPort's last text.
    const QString message = !form->Label2().isEmpty() ? form->Label2() : lastMessage();
    switch (form->lastEnding()) {
    case TUpgradeForm::Ending::Done:
        return {};
    case TUpgradeForm::Ending::Refused:
        return SessionError::make(SessionError::Kind::Refused,
                                  message.isEmpty() ? QStringLiteral("refused") : message);
    default:
        // The bridge leaves the bus on purpose during a run: only an interrupt is news.
        if (m_interrupted)
            return SessionError::make(SessionError::Kind::Interrupted,
                                      QStringLiteral("interrupted"));
        return SessionError::make(SessionError::Kind::Failed,
                                  message.isEmpty() ? QStringLiteral("the upgrade failed")
                                                    : message);
    }
}
