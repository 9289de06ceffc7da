#pragma once

#include "sim/TargetDescription.h"

#include <QByteArray>
#include <QList>
#include <QString>

// A target description file (docs/targets.md): one INI section per chip on the simulated bus.
// A file is taken whole or not at all: the first thing wrong in it is told with the file's
// name and the line ("board.ini:12: Address 0x80 is above 0x7F"), and no target is kept.
class TargetFile
{
public:
    bool load(const QString& path);
    // name: the file's name for messages.
    bool parse(const QByteArray& content, const QString& name);

    const QList<TargetDescription>& targets() const { return m_targets; }
    const QString& errorString() const { return m_error; }

    // The bus of a simulated bridge when no file is named: examples/targets/default.ini,
    // built into the program.
    static const QList<TargetDescription>& defaults();
    // A target that acknowledges everything and reads 0x00, for tests.
    static TargetDescription ackTarget(quint8 address);

private:
    QList<TargetDescription> m_targets;
    QString m_error;
};
