/*
 * Runs editor lines as compiled transactions in two modes that share the packet list, the
 * continuation and the acknowledgement state. Send loops synchronously: it compiles each line,
 * waits on every packet in turn, writes results into that line's status line and takes a sample
 * when the line ends acknowledged. Repeat is driven by replies. AcSendRepeatExecute starts the
 * first transaction. Each reply reaches repeatReplyStep, which records the result and moves to the
 * next packet, or through advanceRepeatLine to the next line. This continues until the repeat
 * count is reached or Stop is pressed. Packets are indexed 1 to m_count.
 */
#include "script/ScriptRunner.h"

#include "base/CommandEditor.h"
#include "base/EventPump.h"
#include "base/StatusWindow.h"
#include "data/CaptureState.h"
#include "data/ChartModel.h"
#include "data/VariableDefinitions.h"
#include "link/LinkFlags.h"
#include "link/Transport.h"
#include "script/Execution.h"
#include "script/TransactionResult.h"
#include "script/TransactionWait.h"

namespace {
// A pause of this many milliseconds or less between Repeat passes means no pause.
constexpr int MinimumScanPeriodMs = 5;
} // namespace

ScriptRunner::ScriptRunner(Execution& execution, Transport& transport, CommandEditor& editor,
                           StatusWindow& statusWindow, LineCompiler& compiler,
                           CaptureState& capture, ChartModel& chart)
    : m_execution(execution), m_transport(transport), m_editor(editor),
      m_statusWindow(statusWindow), m_compiler(compiler), m_capture(capture), m_chart(chart)
{}

void ScriptRunner::setRepeatCount(int count)
{
    // For example, -5 becomes 0 (run until Stop) and 20,000,000 becomes MaxRepeatCount.
    m_repeatCount = qBound(0, count, MaxRepeatCount);
}

void ScriptRunner::setScanPeriodMs(int ms)
{
    m_scanPeriodMs = qBound(0, ms, MaxScanPeriodMs);
}

ScriptRunner::Range ScriptRunner::lineRange() const
{
    const int lineCount = m_editor.lineCount();
    if (m_sendAll)
        return {0, lineCount - 1};
    const int first = m_editor.selectionStart().line;
    const int last = qMax(first, m_editor.selectionEnd().line);
    return {first, qMin(last, lineCount - 1)};
}

bool ScriptRunner::compile(int line)
{
    // The continuation of the previous transaction goes in, so a line can carry on from the one
    // before it. m_count is updated even when the line fails to compile.
    const LineCompiler::Result result =
        m_compiler.CompileLine(m_editor.line(line), m_packets, m_continuation, false);
    m_count = result.count;
    if (!result.ok)
        m_syntaxError = true;
    return result.ok;
}

bool ScriptRunner::waitForTransaction(const TIIC_Packet& packet)
{
    exchangeTransaction(m_transport, m_execution.state(), packet);
    // Saved for the next compile: whether this packet was continued and whether it read.
    m_continuation = {packet.Continued, packet.Read};
    // exchange(false) clears the flag, so a failure is counted against this transaction only.
    m_lastFailed = m_transport.flags().TransferFailed.exchange(false);
    if (m_lastFailed)
        m_sawFailure = true;
    // Only an abort stops the run; a failed exchange still lets the next transaction go out.
    return !m_execution.state().AbortRequested;
}

void ScriptRunner::appendResult(int statusLine, const TIIC_Packet& t)
{
    // Each variable byte the reply delivers goes to CaptureState::PutByte under its slot.
    const QString text =
        transactionResultText(t, m_transport.inputReport(), m_acknowledgedState,
                              [this](int slot, quint8 byte) { m_capture.PutByte(slot, byte); });
    if (!m_acknowledgedState)
        m_sawFailure = true;
    // A negative status line is Repeat's case: the text goes onto the last line.
    if (statusLine < 0)
        m_statusWindow.appendToLastLine(text);
    else
        m_statusWindow.appendToLine(statusLine, text);
}

void ScriptRunner::takeSample()
{
    const qint32 before = m_capture.SampleCount;
    // The chart is told only when SampleCount actually changed.
    m_capture.TakeSample();
    if (m_capture.SampleCount != before)
        Q_EMIT sampleTaken();
}

void ScriptRunner::endRun()
{
    m_execution.end();
    Q_EMIT runFinished();
}

void ScriptRunner::AcSendExecute()
{
    ExecutionState& e = m_execution.state();
    StatusWindow& status = m_statusWindow;
    m_execution.begin(Execution::Run::Send);
    const Range range = lineRange();
    m_acknowledgedState = false;
    m_sawFailure = false;
    m_syntaxError = false;
    m_continuation = {};

    for (int line = range.first; line <= range.last; ++line) {
        // Reading state and present bytes are cleared per line, so a sample holds only this line's
        // bytes.
        m_compiler.clearReadingState();
        m_capture.ClearPresent();
        // m_openLine marks this status line as still being filled, for openStatusLine().
        m_openLine = status.lineCount();
        status.addLine(QString());
        const int statusLine = m_openLine;
        if (lineStarting)
            lineStarting(line, statusLine);
        // A compile failure leaves the loop. compile has set m_syntaxError, which is how callers
        // learn where the run stopped.
        if (!compile(line)) {
            m_openLine = -1;
            break;
        }
        for (int t = 1; t <= m_count; ++t) {
            if (transactionStarting)
                transactionStarting();
            // An abort ends the run without the "ok" status text.
            if (!waitForTransaction(m_packets[t])) {
                m_openLine = -1;
                endRun();
                return;
            }
            // The reply is consumed, so the next wait cannot see it.
            e.ReplyReceived = false;
            // The state before this transaction is kept for transactionDone.
            const bool before = m_acknowledgedState;
            appendResult(statusLine, m_packets[t]);
            if (transactionDone)
                transactionDone(m_packets[t], m_transport.inputReport(), before,
                                m_acknowledgedState, m_lastFailed);
        }
        // A line's comment comes from its last packet; for a line with no transaction that is
        // element 0.
        const TIIC_Packet& last = m_packets[m_count];
        if (last.HasComment)
            status.appendToLine(statusLine, last.Comment);
        status.scrollToEnd();
        m_openLine = -1;
        Q_EMIT statusLinesCompleted();
        // A sample is taken only when the line ends in the acknowledged state.
        if (m_acknowledgedState)
            takeSample();
    }
    m_execution.end(QStringLiteral("ok"));
    Q_EMIT runFinished();
}

void ScriptRunner::AcSendRepeatExecute()
{
    m_continuation = {};
    m_acknowledged = 0;
    m_acknowledgedState = false;
    m_sawFailure = false;
    m_syntaxError = false;
    // Repeat starts with an empty chart and a restarted capture, unlike Send.
    m_chart.clearAll();
    m_capture.RestartCapture();

    m_execution.begin(Execution::Run::Repeat);
    m_chart.setBottomAxisTitle(m_chart.definitions().AxisX ? QStringLiteral("time, ms")
                                                           : QStringLiteral("samples count"));

    m_range = lineRange();
    m_currentLine = m_range.first;
    m_linesWithoutTransaction = 0;
    m_passCompleted = false;
    m_capture.ClearPresent();
    m_compiler.clearReadingState();
    // A first line that does not compile ends Repeat at once.
    if (!compile(m_currentLine)) {
        endRun();
        return;
    }
    // A line without a transaction gives the reply-driven loop nothing to wait for.
    if (m_count == 0 && !advanceRepeatLine())
        return;
    m_index = 1;
    // Waits for any earlier write to finish before the first transfer. Stop may end the run during
    // the wait, which the check below catches.
    pumpUntil([this] { return !m_transport.flags().WriteOutstanding; });
    if (!m_execution.state().RepeatRunning)
        return; // stopped while waiting for the link
    startRepeatTransaction();
}

void ScriptRunner::startRepeatTransaction()
{
    const TIIC_Packet& t = m_packets[m_index];
    // StartTransfer does not wait. The reply arrives through the report handler, which calls
    // repeatReplyStep.
    m_transport.StartTransfer(t);
    m_continuation = {t.Continued, t.Read};
}

void ScriptRunner::repeatReplyStep()
{
    m_compiler.clearReadingState();
    m_execution.state().ReplyReceived = false;
    // -1 appends to the last status line, which advanceRepeatLine opened for this line.
    appendResult(-1, m_packets[m_index]);
    m_statusWindow.scrollToEnd();
    if (m_acknowledgedState) {
        takeSample();
        ++m_acknowledged;
    }
    // Only acknowledged replies count. With a count of 3, the third acknowledged reply ends the
    // run; 0 never ends it here.
    if (m_repeatCount == 0 || m_acknowledged < m_repeatCount)
        repeatNextStep();
    else
        endRun();
}

// The current line is done: prints its comment, opens the next status line and compiles the
// next line of the range, passing over lines that hold no transaction. False when Repeat
// ended (compile error, or no line of the range holds a transaction).
bool ScriptRunner::advanceRepeatLine()
{
    // The number of lines in the range, used to detect a range in which no line holds a
    // transaction.
    const int lineCount = m_range.last - m_range.first + 1;
    for (;;) {
        const TIIC_Packet& last = m_packets[m_count];
        if (last.HasComment)
            m_statusWindow.appendToLastLine(last.Comment);
        // Counts consecutive lines without a transaction. In a 3-line range where none has one,
        // the third increment reaches 3 and Repeat ends instead of looping forever.
        if (m_count == 0 && ++m_linesWithoutTransaction >= lineCount) {
            endRun();
            return false;
        }
        if (m_count > 0)
            m_linesWithoutTransaction = 0;
        m_statusWindow.addLine(QString());
        // Wrapping to the first line marks a completed pass, which lets repeatNextStep pause.
        if (++m_currentLine > m_range.last) {
            m_currentLine = m_range.first;
            m_passCompleted = true;
        }
        m_capture.ClearPresent();
        if (!compile(m_currentLine)) {
            endRun();
            return false;
        }
        if (m_count > 0)
            return true;
    }
}

void ScriptRunner::repeatNextStep()
{
    // Cleared on every step, so the pause applies only to the step that wrapped.
    m_passCompleted = false;
    if (m_index < m_count) {
        ++m_index;
    } else {
        if (!advanceRepeatLine())
            return;
        m_index = 1;
    }
    // The pause is applied only after a wrap and only above 5 ms; a period of 5 gives no pause.
    if (m_passCompleted && m_scanPeriodMs > MinimumScanPeriodMs)
        m_transport.setPause(m_scanPeriodMs);
    startRepeatTransaction();
}

void ScriptRunner::stopRepeat()
{
    endRun();
}
