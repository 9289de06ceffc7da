#pragma once

#include "session/SegmentResult.h"

#include <QList>
#include <QString>

// One executed transaction (one script line, or one call with segments): its segments, the
// status-window line exactly as the window prints it, and the time from the first report
// written to the last reply.
struct LineResult
{
    int line = 0; // 1-based line of the script; 0 for segments given by the caller
    QString text;
    QList<SegmentResult> segments;
    qint64 elapsedUs = 0;

    // Every segment acknowledged and answered.
    bool ok() const
    {
        for (const SegmentResult& s : segments)
            if (s.timedOut || !s.acknowledged)
                return false;
        return true;
    }
};
