/*
 * Runs a firmware upgrade from the terminal. runUpgradeCommand parses its options and waits for a
 * bridge or for the bus listing. It then creates the upgrade form from the session and drives it
 * as the dialog would: choose the file, activate, start with Button1Click, and cancel with
 * Button3Click on interrupt or time-out. UpgradeView follows the form's signals, printing status
 * and version texts on stdout and a progress bar on stderr. After the form reports Done, the
 * command waits for the bridge to return and prints its list entry.
 */
#include "cli/UpgradeCommand.h"

#include "cli/CliSession.h"
#include "firmware/TUpgradeForm.h"

#include <QFileInfo>
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace {

// How long the bridge may take to come back running its new firmware and report its version.
constexpr int ReturnLimitMs = 10'000;
// How long the bridges present at the start may take to be listed with their versions.
constexpr int ListingLimitMs = 3000;
// Number of cells between the brackets of the stderr progress bar.
constexpr int ProgressBarWidth = 40;

void printHelp()
{
    cli::out() << "usage: taviro-cli " << UpgradeCommand.synopsis << "\n"
               << UpgradeCommand.summary << "\n\n"
               << "  FILE.hex          the firmware image; its first 184 lines are checked before\n"
               << "                    anything is sent\n"
               << "  --yes             answer the question before a downgrade with OK (without a\n"
               << "                    terminal it is answered Cancel)\n"
               << "  --timeout S       give up when no boot loader has answered within S seconds\n"
               << "                    (default: wait until interrupted)\n"
               << "  --simulate[=N]    N simulated bridges instead of the system's\n"
               << "  --bridge SERIAL   the bridge to upgrade (default: the first one found)\n\n"
               << "Prints each status text. Exit 0 when the upgrade is done and the bridge is\n"
               << "back running the new image, 1 otherwise, 2 on bad usage.\n";
    cli::out().flush();
}

// The "Upgrade Firmware" dialog on the terminal: status texts on stdout, the progress bar on
// stderr when that is a terminal.
class UpgradeView
{
public:
    // Whether stderr is a terminal is decided once here; without one no bar is drawn, so
    // redirected output gets only the status lines.
    explicit UpgradeView(TUpgradeForm& form) : m_form(form), m_bar(isatty(STDERR_FILENO) == 1)
    {
        QObject::connect(&form, &TUpgradeForm::statusChanged, [this] { printStatus(); });
        QObject::connect(&form, &TUpgradeForm::versionTextsChanged, [this] { printVersions(); });
        QObject::connect(&form, &TUpgradeForm::progressChanged,
                         [this](int position) { drawBar(position); });
    }

    // Ends a drawn bar's line, so that text printed afterwards starts on a fresh line rather than
    // after a bar redrawn with carriage returns.
    void endBar()
    {
        if (!m_barShown)
            return;
        cli::err() << "\n";
        cli::err().flush();
        m_barShown = false;
    }

private:
    void print(const QString& text)
    {
        if (text.isEmpty())
            return;
        endBar();
        cli::out() << text << "\n";
        cli::out().flush();
    }

    void printStatus()
    {
        // The second label is shown when set, else the first, and the same text is printed only
        // once in a row.
        const QString text = m_form.Label2().isEmpty() ? m_form.Label1() : m_form.Label2();
        if (text != m_status)
            print(text);
        m_status = text;
    }

    // Each version text is printed only when it changed since the last signal; an empty text is
    // skipped by print.
    void printVersions()
    {
        if (m_form.FirmVersion() != m_firmVersion)
            print(m_form.FirmVersion());
        if (m_form.BootVersion() != m_bootVersion)
            print(m_form.BootVersion());
        m_firmVersion = m_form.FirmVersion();
        m_bootVersion = m_form.BootVersion();
    }

    void drawBar(int position)
    {
        // No bar is drawn without a terminal, while the form is not running, or before a status
        // text exists to put in front of it.
        if (!m_bar || !m_form.running() || m_status.isEmpty())
            return;
        const int span = TUpgradeForm::ProgressMaximum - TUpgradeForm::ProgressMinimum;
        const int done = position - TUpgradeForm::ProgressMinimum;
        // Integer division: with a span of 100 and done 50, the bar gets 50 * 40 / 100 = 20 filled
        // cells and 20 dots, and the count reads 51/101, since both ends of the range are counted.
        const int filled = done * ProgressBarWidth / span;
        cli::err() << "\r" << m_status << " [" << QString(filled, u'#')
                   << QString(ProgressBarWidth - filled, u'.') << "] " << done + 1 << "/"
                   << span + 1;
        cli::err().flush();
        m_barShown = true;
    }

    TUpgradeForm& m_form;
    const bool m_bar;
    bool m_barShown = false;
    QString m_status;
    QString m_firmVersion;
    QString m_bootVersion;
};

} // namespace

int runUpgradeCommand(const QStringList& arguments)
{
    QStringList args = arguments;
    // Help is checked before anything else, so it wins over any other option, even a bad one.
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        printHelp();
        return 0;
    }
    DeviceOptions device;
    QString error;
    if (!device.parse(args, &error))
        return cli::usageError(UpgradeCommand, error);
    bool yes = false;
    int timeoutMs = -1;
    for (qsizetype i = 0; i < args.size();) {
        QString text;
        if (args[i] == u"--yes") {
            yes = true;
            args.removeAt(i);
        } else if (cli::takeValue(args, i, QStringLiteral("--timeout"), text)) {
            bool ok = false;
            const double seconds = text.toDouble(&ok);
            // Non-numbers, zero, negative values and anything above 86400 seconds are refused.
            if (!ok || seconds <= 0 || seconds > 24 * 3600)
                return cli::usageError(UpgradeCommand,
                                       QStringLiteral("--timeout takes seconds, up to a day"));
            // Fractions are allowed: 2.5 seconds gives 2500 ms.
            timeoutMs = int(seconds * 1000);
        } else if (args[i].startsWith(u"--")) {
            return cli::usageError(UpgradeCommand,
                                   QStringLiteral("unknown option '%1'").arg(args[i]));
        } else {
            ++i;
        }
    }
    // The firmware file must be the only argument left once the options are taken out.
    if (args.size() != 1 || args.first().isEmpty())
        return cli::usageError(UpgradeCommand, QStringLiteral("one firmware file expected"));
    // The path is made absolute before the session starts.
    const QString path = QFileInfo(args.first()).absoluteFilePath();

    CliSession cli(device);
    cli.ui().setAssumeYes(yes);
    BridgeSession& session = cli.session();
    // A named bridge must appear within the listing limit or the command fails; without one, the
    // bus gets the same time to list bridges, and a ready wait follows only when some were found.
    if (!device.bridgeSerial().isEmpty()) {
        if (!cli.waitForBridge(ListingLimitMs))
            return 1;
    } else {
        // Without bridges the run waits for a boot loader to be attached.
        cli.hub().waitForEnumeration(ListingLimitMs);
        if (!cli.hub().bridges().isEmpty())
            session.waitReady(ListingLimitMs);
    }

    // The form is owned by this unique_ptr; view and the lambdas below hold references to it and
    // to locals of this function.
    const std::unique_ptr<TUpgradeForm> upgrade = session.createUpgradeForm();
    TUpgradeForm& form = *upgrade;
    UpgradeView view(form);
    form.chooseFirmwareFile(path);
    form.FormActivate();
    // An interrupt presses the cancel button, as the dialog's user would.
    cli.onInterrupt = [&] { form.Button3Click(); };

    // Up to the first block written, a run can wait for a boot loader for as long as it takes.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    if (timeoutMs > 0) {
        QObject::connect(&giveUp, &QTimer::timeout, [&] {
            // A boot version means a boot loader has answered, so from then on the timer does
            // nothing even when it fires.
            if (form.running() && form.BootVersion().isEmpty()) {
                cli::err() << "taviro-cli: no boot loader answered within the time-out\n";
                cli::err().flush();
                form.Button3Click();
            }
        });
        giveUp.start(timeoutMs);
    }
    // The bridge leaves the bus on purpose while it becomes the boot loader and again when it
    // restarts; it was lost when it went away while the blocks were written or read back and
    // the run failed.
    bool removedMidRun = false;
    // The flag is set only when the bridge leaves while the first label reads Writing... or
    // Verifing...; removals in other phases do not count.
    QObject::connect(&session, &BridgeSession::bridgeRemoved, [&] {
        if (form.running() && (form.Label1() == u"Writing..." || form.Label1() == u"Verifing..."))
            removedMidRun = true;
    });
    // The timer and the removal handler can act only while this call runs; once it returns, the
    // timer is stopped and the bar's line is ended.
    form.Button1Click();
    giveUp.stop();
    view.endBar();
    // Any ending but Done fails: with bridgeRemoved's exit code when the bridge went away
    // mid-transfer, else with 1.
    if (form.lastEnding() != TUpgradeForm::Ending::Done)
        return removedMidRun ? cli.bridgeRemoved() : 1;

    if (session.waitReady(ReturnLimitMs) || !session.info().versionKnown) {
        cli::err() << "taviro-cli: the bridge " << session.serial()
                   << " did not come back running the new firmware\n";
        cli::err().flush();
        return 1;
    }
    // Prints the returned bridge's list entry with the firmware version it now reports.
    const BridgeInfo back = session.info();
    cli::out() << BridgeList::entryTextOf(back.serial, true, back.firmwareMajor, back.firmwareMinor)
               << "\n";
    cli::out().flush();
    return 0;
}
