/*
 * Writes the collected suites as JUnit XML. countsOf derives each suite's tests, failures, errors
 * and time from its line results. write() sums them onto the root element before any suite is
 * written, because QXmlStreamWriter only accepts attributes before an element's children.
 * writeSuite then emits properties, one testcase per line that sent something, and a testcase with
 * an error for a syntax error. Output goes through QSaveFile, so a failed write leaves any
 * existing file as it was.
 */
#include "cli/JunitReport.h"

#include <QSaveFile>
#include <QSysInfo>
#include <QXmlStreamWriter>

namespace {

// Seconds, as the report's time attributes take them.
QString seconds(qint64 us)
{
    // Microseconds become seconds with six decimals: 1500 us gives "0.001500".
    return QString::number(double(us) / 1e6, 'f', 6);
}

// "line 3: s A0 00 p"
QString caseName(const JunitReport::Suite& suite, int line)
{
    // line is 1-based. QList::value returns an empty string for an index out of range, so such a
    // line yields "line N: ".
    return QStringLiteral("line %1: %2").arg(line).arg(suite.script.value(line - 1).trimmed());
}

struct Counts
{
    int tests = 0;
    int failures = 0;
    int errors = 0;
    qint64 us = 0;
};

Counts countsOf(const JunitReport::Suite& s)
{
    Counts c;
    // Lines without segments are skipped, as in writeSuite, so the counts match the testcases
    // written.
    for (const LineResult& r : s.result.lines) {
        if (r.segments.isEmpty())
            continue;
        ++c.tests;
        c.failures += r.ok() ? 0 : 1;
        c.us += r.elapsedUs;
    }
    // A syntax error counts as one extra test with one error, matching the extra testcase
    // writeSuite adds for it.
    if (s.result.error.kind == SessionError::Kind::Syntax) {
        ++c.tests;
        ++c.errors;
    }
    return c;
}

void writeSuite(QXmlStreamWriter& xml, const JunitReport::Suite& s, const QString& host)
{
    // Counts are computed before the element opens, because its attributes must come before the
    // properties and testcases.
    const Counts c = countsOf(s);
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), s.name);
    xml.writeAttribute(QStringLiteral("tests"), QString::number(c.tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(c.failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(c.errors));
    xml.writeAttribute(QStringLiteral("time"), seconds(c.us));
    // The schema CI systems use takes the time without a zone; it is UTC.
    xml.writeAttribute(QStringLiteral("timestamp"),
                       s.started.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    xml.writeAttribute(QStringLiteral("hostname"), host);

    xml.writeStartElement(QStringLiteral("properties"));
    const auto property = [&](const QString& name, const QString& value) {
        xml.writeEmptyElement(QStringLiteral("property"));
        xml.writeAttribute(QStringLiteral("name"), name);
        xml.writeAttribute(QStringLiteral("value"), value);
    };
    property(QStringLiteral("hostname"), host);
    property(QStringLiteral("bridge.serial"), s.bridge.serial);
    property(QStringLiteral("bridge.firmware"),
             s.bridge.versionKnown ? s.bridge.versionText() : QStringLiteral("unknown"));
    xml.writeEndElement();

    for (const LineResult& r : s.result.lines) {
        if (r.segments.isEmpty())
            continue; // a comment line sends nothing
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("name"), caseName(s, r.line));
        xml.writeAttribute(QStringLiteral("classname"), s.name);
        xml.writeAttribute(QStringLiteral("time"), seconds(r.elapsedUs));
        if (!r.ok()) {
            bool timedOut = false;
            // The failure type is "timeout" if any segment timed out, otherwise "nack".
            for (const SegmentResult& seg : r.segments)
                timedOut = timedOut || seg.timedOut;
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), r.text);
            xml.writeAttribute(QStringLiteral("type"),
                               timedOut ? QStringLiteral("timeout") : QStringLiteral("nack"));
            xml.writeCharacters(r.text);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    if (s.result.error.kind == SessionError::Kind::Syntax) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("name"), caseName(s, s.result.error.line));
        xml.writeAttribute(QStringLiteral("classname"), s.name);
        // The line that stopped on a syntax error never ran, so its time is zero.
        xml.writeAttribute(QStringLiteral("time"), seconds(0));
        xml.writeStartElement(QStringLiteral("error"));
        xml.writeAttribute(QStringLiteral("message"), s.result.error.message);
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("syntax"));
        xml.writeEndElement();
        xml.writeEndElement();
    }
    xml.writeEndElement();
}

} // namespace

bool JunitReport::write(const QString& path, QString& error) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit(). If it is
    // never committed, the temporary file is discarded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    const QString host = QSysInfo::machineHostName();
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    // Totals are summed before any suite is written, because the root's attributes have to precede
    // its children.
    Counts all;
    for (const Suite& s : m_suites) {
        const Counts c = countsOf(s);
        all.tests += c.tests;
        all.failures += c.failures;
        all.errors += c.errors;
        all.us += c.us;
    }
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("taviro-cli run"));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(all.tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(all.failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(all.errors));
    xml.writeAttribute(QStringLiteral("time"), seconds(all.us));
    for (const Suite& s : m_suites)
        writeSuite(xml, s, host);
    xml.writeEndElement();
    xml.writeEndDocument();
    // A stream error skips the commit, so a partly written report never replaces the target.
    if (xml.hasError() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
