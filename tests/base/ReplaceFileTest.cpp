#include "base/ReplaceFile.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A write past the file size limit fails with EFBIG instead of ending the process, as the
// program itself arranges, for as long as the object lives.
class IgnoredFileSizeSignal
{
public:
    IgnoredFileSizeSignal() : m_previous(std::signal(SIGXFSZ, SIG_IGN)) {}
    ~IgnoredFileSizeSignal() { std::signal(SIGXFSZ, m_previous); }
    IgnoredFileSizeSignal(const IgnoredFileSizeSignal&) = delete;
    IgnoredFileSizeSignal& operator=(const IgnoredFileSizeSignal&) = delete;

private:
    void (*m_previous)(int);
};

TEST(ReplaceFile, ASaveThatCannotWriteTheLastByteFailsAndKeepsTheOldFile)
{
    const IgnoredFileSizeSignal ignored;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.ini"));
    const QByteArray old("[Data Settings]\r\nVar1.Name=OLD\r\n");
    const QByteArray bytes = QByteArray("[Data Settings]\r\n").repeated(60);

    struct Case
    {
        qint64 room;
        bool saved;
    };
    const Case cases[] = {
        {bytes.size() - 1, false}, // all but the last byte
        {bytes.size(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(old), old.size());
        }
        QString error;
        bool saved = false;
        {
            const FileSizeLimit limit(rlim_t(c.room));
            ASSERT_TRUE(limit.set());
            saved = replaceFile(path, bytes, &error);
        }
        EXPECT_EQ(saved, c.saved);
        const QByteArray now = contents(path);
        EXPECT_TRUE(now == (c.saved ? bytes : old)) << "a file of " << now.size() << " bytes";
        EXPECT_EQ(error.isEmpty(), c.saved) << error.toStdString();
        // No temporary file is left beside it.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.ini")});
    }
}

} // namespace
