#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// One chip on the simulated bus as a target description file gives it (docs/targets.md):
// its address, its register file and how that behaves, and the value sources that drive
// some of its registers. SimTarget plays it; TargetFile reads it.
struct TargetDescription
{
    // A value that a register shows and that changes by itself.
    struct Source
    {
        enum class Wave { Constant, Counter, Ramp, Sine, Square, Noise };

        Wave wave = Wave::Constant;
        int line = 0;         // where the file binds it, for messages
        int firstByte = 0;    // in the register file: the register times the register size
        int bytes = 2;        // 1, 2 or 4
        bool isSigned = true; // only for the range the value must fit
        bool bigEndian = false;
        double offset = 0;
        double amplitude = 0;
        quint32 period = 0;    // samples (one per read, or per ms with time); 0 = none
        bool withTime = false; // one sample per millisecond instead of one per read
        quint64 seed = 1;      // of the noise
    };

    int line = 0; // of the section header
    QString name;
    quint8 address = 0;
    int size = 256;          // bytes, 1..65536
    int pointerBytes = 1;    // 0, 1 or 2 (big endian)
    int registerBytes = 1;   // the pointer counts registers of this many bytes
    quint32 pointerMask = 0; // 0: every pointer bit counts
    bool autoIncrement = true;
    int pageSize = 0; // bytes; 0: writes wrap at the end of the file like reads
    int busyMs = 0;   // after a STOP that ended a write of data
    bool pec = false;
    QByteArray contents; // size bytes
    QByteArray readOnly; // size bytes: bits that writes leave alone
    QList<Source> sources;
};
