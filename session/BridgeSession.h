#pragma once

#include "base/MemoryCommandEditor.h"
#include "base/MemoryStatusWindow.h"
#include "base/StatusPanels.h"
#include "data/CaptureState.h"
#include "data/ChartModel.h"
#include "data/VariableDefinitions.h"
#include "link/BridgeControl.h"
#include "link/BridgeList.h"
#include "link/LinkFlags.h"
#include "link/Transport.h"
#include "script/Execution.h"
#include "script/LineCompiler.h"
#include "script/ScriptRunner.h"
#include "session/BridgeInfo.h"
#include "session/LineResult.h"
#include "session/Segment.h"
#include "session/SessionError.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class BridgeHub;
class BurstCapture;
class BusScan;
class FileTabLines;
class Clock;
class SessionUiPort;
class THidDevice;
class TUpgradeForm;
class UiPort;

// One opened bridge, for programs: transactions from command-language text or from segments
// with structured results, bridge control, bus scan, Repeat as a sequence of samples, burst
// capture and firmware upgrade. Each session has its own transport (transfer thread and
// watchdog), execution state, variables and status window, so sessions on different bridges
// run side by side. Every call belongs to the thread that opened the session; operations wait
// by pumping that thread's events. Errors come back as values; message boxes of the core go to
// the UI port given, or become the error of the operation.
class BridgeSession : public QObject
{
    Q_OBJECT

public:
    // How long opening waits for the bridge to be selected and report its version.
    static constexpr int ReadyLimitMs = 3000;
    // How long a bridge command waits for the status reply that confirms it.
    static constexpr int ReplyLimitMs = 3000;
    // How long an operation without a bridge waits for one to be handed over.
    static constexpr int ReattachWaitMs = 100;
    // How often a running operation asks the interrupt check.
    static constexpr int InterruptPollMs = 20;

    // serial: the bridge to take (empty: the first one no other session holds, now or when
    // one arrives). ui: where the core's message boxes go (null: they become errors).
    explicit BridgeSession(BridgeHub& hub, const QString& serial = QString(), UiPort* ui = nullptr,
                           QObject* parent = nullptr);
    ~BridgeSession() override;

    BridgeSession(const BridgeSession&) = delete;
    BridgeSession& operator=(const BridgeSession&) = delete;

    // Waits until the bridge is selected and its version known; the error says why not.
    SessionError waitReady(int deadlineMs = ReadyLimitMs);
    // Whether the session holds a bridge now.
    bool connected() const { return m_bridges.connected(); }
    // The serial of the bridge the session took (empty before one was taken).
    QString serial() const { return m_serial; }
    BridgeInfo info() const;
    // "connected to N=2" (the bridge's place among the hub's), or "disconnected".
    QString connectionText() const;

    // Asked every InterruptPollMs while an operation waits; true ends the operation as the
    // window's Stop or Reset would, with the error Interrupted.
    void setInterruptCheck(std::function<bool()> check);
    // Ends the operation running now in the same way (a front end's own interrupt).
    void interrupt();

    // Variables (names, types, scaling) that scripts and samples use.
    const VariableDefinitions& variables() const { return m_variables; }
    void setVariables(const VariableDefinitions& definitions);
    // Reads variables from a settings file.
    SessionError loadSettings(const QString& path);

    // Runs script lines first..last (0-based, inclusive; last < 0: to the end) as Send does.
    struct RunResult
    {
        QList<LineResult> lines; // one per executed line that holds a transaction or comment
        SessionError error;      // Syntax stops the run at that line; Interrupted, BridgeRemoved
        bool sawFailure = false; // a transaction was not acknowledged or timed out
    };
    RunResult run(const QStringList& script, int first = 0, int last = -1);
    // One transaction given as segments; a segment over 32 bytes goes out as continuations.
    LineResult transaction(const QList<Segment>& segments, SessionError* error = nullptr);

    // Bridge control, each confirmed by the bridge's next status reply.
    SessionError setPower(BridgeControl::PowerChoice power);
    SessionError setSpeed(BridgeControl::SpeedItem speed);
    // Waits for the next status reply (power, speed and target power as the bridge has them).
    SessionError refreshStatus();
    BridgeControl::PowerChoice power() const { return m_control.powerChoice(); }
    BridgeControl::SpeedItem speed() const { return m_control.checkedSpeed(); }
    bool targetPowered() const { return m_control.TargetPowered(); }
    QString powerText() const { return m_control.powerPanelText(); }
    // Resets the bridge ("RESET Device" in the status window); ends Repeat or a burst first.
    SessionError reset();

    // Probes every 7-bit address; the addresses that answered.
    QList<quint8> scan(SessionError* error = nullptr);

    // Repeat, pulled sample by sample: start it, take samples until none comes, or stop it.
    SessionError startRepeat(const QStringList& script, int first = 0, int last = -1, int count = 0,
                             int periodMs = 0);
    // The next sample (its X and the decoded values), or none once Repeat has ended; the
    // error says why it ended when it did not end by its count.
    std::optional<CaptureState::Sample> nextSample(SessionError* error = nullptr);
    void stopRepeat();
    bool repeatRunning() const { return m_execution.state().RepeatRunning; }
    // Of the last run or Repeat: a transaction was not acknowledged or its exchange failed.
    bool sawFailure() const { return m_runner.sawFailure(); }

    // Burst capture of one script line into a file, for a number of records or a time.
    struct BurstResult
    {
        qint64 records = 0;  // records read back
        qint64 lost = 0;     // records the file could not take
        int recordBytes = 0; // status byte + data bytes of one record
        QString summary;     // "Ct=5000 Rate=500 smp/s"
        QString path;
    };
    BurstResult burst(const QStringList& script, int line, const QString& path, qint64 records,
                      int durationMs, SessionError* error = nullptr);
    // Of the last burst: the decoded points of variable i (X and Y per record).
    const ChartSeries& capturedSeries(int variable) const { return m_chart.series(variable); }
    // Of the last burst: each record read back, as the File tab shows it.
    const FileTabLines& burstLines() const;

    // Firmware upgrade with the window's gates and messages; progress gets 2..179. The bridge
    // leaves the bus and comes back: waitReady() then waits for it.
    SessionError upgrade(const QString& hexPath, const std::function<void(int)>& progress = {});
    // The "Upgrade Firmware" model on this session's link, for a front end that shows the
    // procedure as it goes.
    std::unique_ptr<TUpgradeForm> createUpgradeForm(QObject* parent = nullptr);

    // Every line this session printed, as the window's status window shows them.
    MemoryStatusWindow& statusWindow() { return m_status; }
    // The status line a Send still fills, or -1.
    int openStatusLine() const { return m_runner.openStatusLine(); }
    // The last message box the core showed when no UI port was given.
    QString lastMessage() const;

Q_SIGNALS:
    // Send finished a script line: every status line so far is complete.
    void statusLinesCompleted();
    // A line of run() ended (emitted before statusLinesCompleted): its result, text included,
    // and the index of its status line.
    void lineCompleted(const LineResult& result, int statusLine);
    // The session's bridge went away.
    void bridgeRemoved();

private:
    friend class BridgeHub;

    // The hub hands the session its bridge's plug events.
    void takeDevice(THidDevice* device, const QString& serial);
    void loseDevice(THidDevice* device);

    // Error of an operation about to start: no bridge, or one already running.
    SessionError precondition();
    void settle();
    // Starts the interrupt poll for an operation; the guard stops it.
    struct Watch;
    SessionError removedOrInterrupted() const;
    void onTransactionReply();
    void pollInterrupt();
    SegmentResult segmentOf(const TIIC_Packet& packet, const InputReport& reply,
                            bool acknowledgedBefore, bool acknowledgedAfter, bool failed) const;
    SessionError waitForStatusReply();

    BridgeHub& m_hub;
    QString m_wantedSerial;
    QString m_serial;
    std::unique_ptr<SessionUiPort> m_ownUi;
    UiPort& m_ui;
    MemoryCommandEditor m_editor;
    MemoryStatusWindow m_status;
    StatusPanels m_panels;
    Execution m_execution;
    LinkFlags m_flags;
    Transport m_transport;
    BridgeList m_bridges;
    BridgeControl m_control;
    VariableDefinitions m_variables;
    ChartModel m_chart;
    CaptureState m_capture;
    bool m_readingState = false;
    LineCompiler m_compiler;
    ScriptRunner m_runner;
    std::unique_ptr<BusScan> m_scan;
    std::unique_ptr<BurstCapture> m_burst;

    std::function<bool()> m_interruptCheck;
    QTimer m_interruptTimer;
    bool m_interrupted = false; // the check said so during the operation running
    bool m_removed = false;     // the bridge went away during the operation running
    int m_watchDepth = 0;

    // Per-transaction capture of a run (ScriptRunner's hook).
    RunResult* m_collecting = nullptr;
    int m_collectingStatusLine = -1; // the status line of the run's current line
    qint64 m_lineStartNs = -1;

    // Repeat samples taken and not yet pulled.
    QList<CaptureState::Sample> m_samples;
    SessionError m_repeatError;
};
