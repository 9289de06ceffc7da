#include "data/StartupSettings.h"
#include "data/VariableDefinitions.h"
#include "script/BurstCapture.h"
#include "support/FileSizeLimit.h"
#include "support/ModelFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/mount.h>

#include <csignal>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A tmpfs of the given size mounted on a folder for as long as the object lives; not mounted
// where the process may not mount.
class SmallFileSystem
{
public:
    SmallFileSystem(const QString& folder, int kib) : m_folder(QFile::encodeName(folder))
    {
        const QByteArray options = "size=" + QByteArray::number(kib) + "k";
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            options.constData()) == 0;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

class FileFaultTest : public ModelFixture
{
protected:
    // Captures the line into path until at least `records` records have arrived, then stops,
    // and checks what a full disk must leave: the failure said with the count of whole records
    // the file holds, those records read back in order, none torn or missing.
    void captureOntoAFullDisk(const QString& path, const QString& line, int recordBytes,
                              qint64 records)
    {
        model->burst().setFilePath(path);
        editor.setLines({line});
        model->AcSendSpeedExecute();
        ASSERT_TRUE(model->execution().BurstRunning);
        ASSERT_TRUE(waitFor([&] { return model->burst().recordsReceived() >= records; }, 10000));
        model->AcStopExecute();

        EXPECT_FALSE(model->execution().BurstRunning);
        EXPECT_TRUE(model->actions().ToFile);
        const QByteArray file = contents(path);
        EXPECT_EQ(file.size() % recordBytes, 0) << "a torn record at the end";
        const qint64 held = file.size() / recordBytes;
        const QStringList lines = status.lines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), QStringLiteral(" Error - %1 burst reports could not be written to "
                                               "%2; it holds %3 whole records")
                                    .arg(model->burst().unwrittenReports())
                                    .arg(path)
                                    .arg(held));
        EXPECT_GT(model->burst().unwrittenReports(), 0);
        EXPECT_EQ(model->burst().records(), held);
        // The records' running numbers (counted on from earlier captures) follow each other.
        const quint32 mask = recordBytes == 4 ? 0xFFFFFF : 0xFFFF;
        const auto counter = [&](qint64 r) {
            const auto* record =
                reinterpret_cast<const quint8*>(file.constData()) + r * recordBytes;
            return quint32(record[1] | record[2] << 8 | (recordBytes == 4 ? record[3] << 16 : 0));
        };
        for (qint64 r = 1; r < held; ++r)
            ASSERT_EQ(counter(r), (counter(0) + quint32(r)) & mask) << "record " << r;
        EXPECT_EQ(model->burst().fileTab().lineCount(), held);
    }
};

TEST_F(FileFaultTest, ACaptureThatHitsAFullDiskIsReportedAndKeepsItsWholeRecords)
{
    startWithOneFastBridge();
    firmware().setBurstCounter(true);
    // The program itself turns the signal of a file past the limit into a failed write.
    EXPECT_EQ(std::signal(SIGXFSZ, SIG_IGN), SIG_IGN);
    // Files may not grow past 10000 bytes: the write that crosses the limit is taken in part,
    // inside a record of 3 bytes (10000 = 3 x 3333 + 1), at a record's end for 4 bytes.
    struct Case
    {
        const char* line;
        int recordBytes;
        qint64 wholeRecords;
    };
    for (const Case& c : {Case{"R 49 X X X", 4, 2500}, Case{"R 49 X X", 3, 3333}}) {
        SCOPED_TRACE(c.line);
        status.clear();
        FileSizeLimit limit(10000);
        ASSERT_TRUE(limit.set());
        captureOntoAFullDisk(dir.filePath(QStringLiteral("capture.dat")), QLatin1String(c.line),
                             c.recordBytes, 6000);
        EXPECT_EQ(model->burst().records(), c.wholeRecords);
    }
}

TEST_F(FileFaultTest, ACaptureOnARealFullFileSystemKeepsWholeRecords)
{
    QTemporaryDir mountPoint;
    ASSERT_TRUE(mountPoint.isValid());
    SmallFileSystem full(mountPoint.path(), 64);
    if (!full.mounted())
        GTEST_SKIP() << "this process may not mount a tmpfs";
    startWithOneFastBridge();
    firmware().setBurstCounter(true);
    // 64 KiB hold 21845 records of 3 bytes and one byte more.
    captureOntoAFullDisk(mountPoint.filePath(QStringLiteral("cap.dat")), QStringLiteral("R 49 X X"),
                         3, 30000);
    EXPECT_EQ(model->burst().records(), 21845);
}

TEST_F(FileFaultTest, SettingsAutosaveAndScriptOnAFullDiskKeepTheOldFileAndSaySo)
{
    createModel();
    const QString settings = paths().settings.writePath;
    const QString autosave = paths().autosave.writePath;
    const QString script = dir.filePath(QStringLiteral("mine.iic"));
    const QByteArray oldSettings("[Data Settings]\r\nVar1.Name=OLD\r\n");
    const QByteArray oldScript("R 48 X X\r\n");
    writeFile(settings, oldSettings);
    writeFile(autosave, oldScript);
    writeFile(script, oldScript);
    QStringList lines;
    for (int i = 0; i < 50; ++i)
        lines << QStringLiteral("S A0 00 11 22 33 ; a line longer than the room left");
    editor.setLines(lines);
    VariableDefinitions definitions;
    definitions.declare(0, QStringLiteral("NEW"), 1);
    ui.boxes.clear();
    {
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.set());
        EXPECT_FALSE(StartupSettings(ui, paths().settings).write(definitions));
        EXPECT_TRUE(model->FormCloseQuery());
        EXPECT_FALSE(model->saveScript(script));
    }
    EXPECT_EQ(contents(settings), oldSettings);
    EXPECT_EQ(contents(autosave), oldScript);
    EXPECT_EQ(contents(script), oldScript);
    ASSERT_EQ(ui.boxes.size(), 3);
    EXPECT_EQ(ui.boxes[0].text,
              QStringLiteral("Unable to write to ") + QDir::toNativeSeparators(settings));
    EXPECT_TRUE(ui.boxes[1].text.startsWith(QStringLiteral("Cannot save ") + autosave))
        << ui.boxes[1].text.toStdString();
    EXPECT_EQ(ui.boxes[2].caption, QStringLiteral("Error"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("mine.iic"), QStringLiteral("taviro.cmd"),
                           QStringLiteral("taviro.ini")}));
}

TEST(FileFaults, AProgramKilledWhileItSavesLeavesTheOldOrTheNewFile)
{
    QTemporaryDir dir;
    for (const char* kind : {"script", "settings"}) {
        SCOPED_TRACE(kind);
        const QString path = dir.filePath(QString::fromLatin1(kind));
        for (int round = 0; round < 12; ++round) {
            QProcess saver;
            saver.start(QStringLiteral(TAVIRO_SAVE_LOOP_PATH), {QString::fromLatin1(kind), path});
            ASSERT_TRUE(saver.waitForStarted());
            // Killed right as save number (round % 4) + 1 begins.
            const QByteArray target = QByteArray("saving ") + QByteArray::number(round % 4 + 1);
            QByteArray out;
            while (!out.contains(target) && saver.waitForReadyRead(10000))
                out += saver.readAllStandardOutput();
            ASSERT_TRUE(out.contains(target)) << out.toStdString();
            saver.kill();
            ASSERT_TRUE(saver.waitForFinished());
            const QByteArray saved = contents(path);
            EXPECT_TRUE(saved == contents(path + QStringLiteral(".a")) ||
                        saved == contents(path + QStringLiteral(".b")))
                << "round " << round << ": a file of " << saved.size() << " bytes";
        }
    }
}

} // namespace
