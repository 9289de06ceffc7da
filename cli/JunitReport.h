#pragma once

#include "session/BridgeInfo.h"
#include "session/BridgeSession.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// run --junit FILE: a JUnit XML report of a run, as CI systems read it. One testsuite per
// script; one testcase per script line that holds a transaction, named by its line number and
// text, with the transaction's time; a failure for a line not acknowledged or timed out (the
// status-window text as its message); an error for the line a syntax error stopped the run
// at. The host name and the bridge's serial and firmware version are properties.
class JunitReport
{
public:
    struct Suite
    {
        QString name;       // the script's file name
        QStringList script; // its lines, for the testcases' names
        BridgeInfo bridge;
        QDateTime started; // UTC
        BridgeSession::RunResult result;
    };

    void add(const Suite& suite) { m_suites << suite; }
    // Writes the report; false with the reason in error.
    bool write(const QString& path, QString& error) const;

private:
    QList<Suite> m_suites;
};
