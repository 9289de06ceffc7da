/*
 * Declares the run sub-command: its entry point and the CliCommand record giving its name,
 * synopsis and summary, with runRunCommand as the function it calls.
 */
#pragma once

#include "cli/CliCommand.h"

int runRunCommand(const QStringList& args);

inline constexpr CliCommand RunCommand = {
    "run",
    "run SCRIPT [--lines A-B] [--repeat [--count N] [--period MS] [--csv FILE]] "
    "[--timing] [--junit FILE] [--simulate[=N]] [--bridge SERIAL] [--settings FILE] [--var "
    "NAME[:TYPE]]...",
    "Send the script's lines once (or Repeat them) and print the status-window lines; exit 3 "
    "when a transaction was not acknowledged.",
    runRunCommand};
