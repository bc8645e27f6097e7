// Faults of the session log file on real files, through the real window: each one ends the
// listening session silently (counted, not shown, " # Closed", no report), keeps what was
// written before it, and the next start writes again once the cause is gone.

#include "tests/support/windowfixture.h"
#include "window/checkbox.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <utility>

#ifdef Q_OS_WIN
#include "tests/support/heldfile.h"

#include <QThread>
#include <QUdpSocket>
#endif
#ifdef Q_OS_LINUX
#include "tests/support/filesizelimit.h"

#include <sys/mount.h>
#endif
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// The log file's name is always this long: "quorvellog_yyyy-mm-dd_hh-nn-ss.txt".
constexpr qsizetype LogFileNameLength = 34;

#ifndef Q_OS_WIN
// A FIFO at the log path, with or without a reader. Should the window block on it, a reader
// opens it after a bound, so that the append completes and the test fails instead of hanging.
class Fifo
{
public:
    Fifo(const QString &path, bool withReader) : path(QFile::encodeName(path))
    {
        made = ::mkfifo(this->path.constData(), 0600) == 0;
        if (made && withReader)
            reader = ::open(this->path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (made)
            release = std::thread([this] {
                std::unique_lock lock(mutex);
                if (!done.wait_for(lock, std::chrono::seconds(10), [this] { return removed; })) {
                    blockedWindow = true;
                    released = ::open(this->path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                }
            });
    }
    ~Fifo() { remove(); }
    Fifo(const Fifo &) = delete;
    Fifo &operator=(const Fifo &) = delete;

    void remove()
    {
        {
            const std::lock_guard lock(mutex);
            removed = true;
        }
        done.notify_one();
        if (release.joinable())
            release.join();
        for (int *fd : {&reader, &released}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        if (made)
            ::unlink(path.constData());
        made = false;
    }

    QByteArray path;
    bool made = false;
    int reader = -1;
    bool blockedWindow = false;

private:
    std::mutex mutex;
    std::condition_variable done;
    bool removed = false;
    int released = -1;
    std::thread release;
};
#endif

class LogFileFaults : public WindowFixture
{
public:
    QString folder() const { return tempDir.path(); }

#ifdef Q_OS_LINUX
    // Mounts over the program folder; returns why that is not possible here, or nothing.
    QString mount(const char *source, const char *type, unsigned long flags, const char *options)
    {
        const QByteArray target = QFile::encodeName(folder());
        if (::mount(source, target.constData(), type, flags, options) != 0)
            return u"mounting over the program folder is not permitted here: "_s +
                   QString::fromLocal8Bit(std::strerror(errno));
        mountedAt = target;
        return {};
    }

    // A read-only bind mount of the folder over itself: unwritable even for root. Where mounting
    // is refused, the folder's permissions make it read-only and the log file goes, so that the
    // next message must create one there; as root, who passes any permission, the window then
    // writes as nobody until the fault is removed.
    QString makeFolderReadOnly(const QString &logFile)
    {
        const QByteArray target = QFile::encodeName(folder());
        if (mount(target.constData(), nullptr, MS_BIND, nullptr).isEmpty()) {
            if (::mount(nullptr, target.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) == 0)
                return {};
            unmount();
        }
        if (!QFile::remove(logFile) || ::chmod(target.constData(), 0555) != 0)
            return u"cannot make the program folder read-only"_s;
        if (::geteuid() == 0) {
            if (::seteuid(Nobody) != 0)
                return u"cannot take nobody's identity: "_s +
                       QString::fromLocal8Bit(std::strerror(errno));
            actingAsNobody = true;
        }
        return {};
    }

    void makeFolderWritable()
    {
        if (!mountedAt.isEmpty())
            return unmount();
        takeBackOwnIdentity();
        ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 0700), 0);
    }

    // A file system of 64 KB. Where mounting is refused, files that this process writes may not
    // grow beyond 64 KB, which fails a write part-way as a full disk does.
    QString fillUpAt64KB()
    {
        const QString why = mount("tmpfs", "tmpfs", 0, "size=64k");
        if (why.isEmpty())
            return {};
        sizeLimit.emplace(64 * 1024);
        if (!sizeLimit->failure.isEmpty())
            return why + u"; "_s + sizeLimit->failure;
        return {};
    }

    void takeBackOwnIdentity()
    {
        if (std::exchange(actingAsNobody, false)) {
            ASSERT_EQ(::seteuid(0), 0);
        }
    }
#else
    QString mount(const char *, const char *, unsigned long, const char *)
    {
        return u"mounting over the program folder needs Linux"_s;
    }
    QString makeFolderReadOnly(const QString &)
    {
        return u"a read-only program folder needs Linux"_s;
    }
    void makeFolderWritable() {}
    QString fillUpAt64KB()
    {
        return mount(nullptr, nullptr, 0, nullptr);
    }
#endif

    void unmount()
    {
#ifdef Q_OS_LINUX
        ASSERT_EQ(::umount2(mountedAt.constData(), MNT_DETACH), 0) << std::strerror(errno);
#endif
        mountedAt.clear();
    }

#ifdef Q_OS_WIN
    QString replaceByFifo(const QString &, bool)
    {
        return u"Windows has no FIFO in a folder"_s;
    }
    void removeFifo() {}
#else
    QString replaceByFifo(const QString &logFile, bool withReader)
    {
        if (!QFile::remove(logFile))
            return u"cannot remove the file"_s;
        fifo = std::make_unique<Fifo>(logFile, withReader);
        if (!fifo->made || (withReader && fifo->reader < 0))
            return u"cannot make a FIFO here: "_s + QString::fromLocal8Bit(std::strerror(errno));
        return {};
    }

    void removeFifo()
    {
        fifo->remove();
        EXPECT_FALSE(fifo->blockedWindow) << "the append waited for a reader of the FIFO";
    }
#endif

protected:
    void TearDown() override
    {
        if (!mountedAt.isEmpty())
            unmount();
#ifdef Q_OS_LINUX
        takeBackOwnIdentity();
        sizeLimit.reset();
#endif
    }

    // The session ended as a failed append ends it: the message is counted but not shown.
    void expectClosedByTheFailedAppend(const QString &portText, const QString &counts,
                                       const QString &shown)
    {
        ASSERT_TRUE(processEventsUntil([&] { return caption() == u"Start"; }));
        EXPECT_FALSE(window->PeerSocket.isOpen());
        EXPECT_EQ(panel(0), u"Port "_s + portText + u" # Closed"_s);
        EXPECT_EQ(panel(1), QString());
        EXPECT_EQ(panel(2), counts);
        EXPECT_EQ(window->mm_ascii->text(), shown);
        EXPECT_TRUE(reports.isEmpty()) << reports.join(u'\n').toStdString();
    }

    void expectTheNextStartWritesAgain()
    {
        const QByteArray line = window->cb_addlf->isChecked() ? "after\r\n\r\n" : "after\r\n";
        start();
        ASSERT_EQ(caption(), u"Stop") << panel(0).toStdString();
        receive("<13>after\n");
        EXPECT_EQ(caption(), u"Stop");
        EXPECT_EQ(window->mm_ascii->text(), QString::fromLatin1(line));
        EXPECT_TRUE(readLog().endsWith(line));
    }

    QByteArray readLog() const
    {
        QFile log(window->LogFilePath);
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QByteArray mountedAt;
#ifdef Q_OS_LINUX
    static constexpr uid_t Nobody = 65534;
    bool actingAsNobody = false;
    std::optional<FileSizeLimit> sizeLimit;
#endif
#ifndef Q_OS_WIN
    std::unique_ptr<Fifo> fifo;
#endif
};

// A fault that strikes between two messages of one session, and its removal.
struct Fault
{
    const char *name;
    QString (*apply)(LogFileFaults &test, const QString &logFile); // why it cannot be made here
    void (*remove)(LogFileFaults &test, const QString &logFile);
};

void PrintTo(const Fault &fault, std::ostream *out)
{
    *out << fault.name;
}

class BetweenTwoMessages : public LogFileFaults, public ::testing::WithParamInterface<Fault>
{
};

TEST_P(BetweenTwoMessages, EndsTheSessionSilentlyAndTheNextStartWritesAgain)
{
    start();
    const QString portText = QString::number(port());
    const QString logFile = window->LogFilePath;
    receive("<13>first\n");
    ASSERT_EQ(readLog(), "first\r\n\r\n");

    if (const QString why = GetParam().apply(*this, logFile); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    receive("<13>lost\n");
    expectClosedByTheFailedAppend(portText, u"2 messages received (19bytes)"_s, u"first\r\n\r\n"_s);

    GetParam().remove(*this, logFile);
    expectTheNextStartWritesAgain();
    for (QDirIterator files(programDir(), QDir::Files); files.hasNext();) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains("lost")) << file.fileName().toStdString();
    }
}

const Fault faults[] = {
    {"FolderBecomesReadOnly",
     [](LogFileFaults &test, const QString &logFile) { return test.makeFolderReadOnly(logFile); },
     [](LogFileFaults &test, const QString &) { test.makeFolderWritable(); }},
    {"FolderIsRemoved",
     [](LogFileFaults &test, const QString &) {
         return QDir(test.folder()).removeRecursively() ? QString() : u"cannot remove it"_s;
     },
     [](LogFileFaults &test, const QString &) { ASSERT_TRUE(QDir().mkpath(test.folder())); }},
    {"FileIsMadeReadOnly",
     [](LogFileFaults &, const QString &logFile) {
         return QFile::setPermissions(logFile, QFile::ReadOwner | QFile::ReadGroup)
                    ? QString()
                    : u"cannot change the file's permissions"_s;
     },
     [](LogFileFaults &, const QString &logFile) {
         ASSERT_TRUE(QFile::setPermissions(logFile, QFile::ReadOwner | QFile::WriteOwner));
     }},
    {"FileIsReplacedByAFolder",
     [](LogFileFaults &, const QString &logFile) {
         return QFile::remove(logFile) && QDir().mkdir(logFile) ? QString()
                                                                : u"cannot replace the file"_s;
     },
     [](LogFileFaults &, const QString &logFile) { ASSERT_TRUE(QDir().rmdir(logFile)); }},
    {"FileIsReplacedByAFifo",
     [](LogFileFaults &test, const QString &logFile) { return test.replaceByFifo(logFile, false); },
     [](LogFileFaults &test, const QString &) { test.removeFifo(); }},
    {"FileIsReplacedByAFifoThatIsRead",
     [](LogFileFaults &test, const QString &logFile) { return test.replaceByFifo(logFile, true); },
     [](LogFileFaults &test, const QString &) { test.removeFifo(); }},
    {"FileIsReplacedByALinkToADevice",
     [](LogFileFaults &, const QString &logFile) {
#ifdef Q_OS_WIN
         return u"a link on Windows is a shortcut file, not the device"_s;
#endif
         return QFile::remove(logFile) && QFile::link(u"/dev/null"_s, logFile)
                    ? QString()
                    : u"cannot replace the file by a link"_s;
     },
     [](LogFileFaults &, const QString &logFile) { ASSERT_TRUE(QFile::remove(logFile)); }},
};

INSTANTIATE_TEST_SUITE_P(LogFile, BetweenTwoMessages, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<Fault> &info) {
                             return std::string(info.param.name);
                         });

#ifdef Q_OS_WIN
// A virus scanner, an indexer or a sync client that holds the log file for a moment without
// letting others write it: the append waits a brief hold out and nothing is lost; a lasting one
// ends the session as any failed append does.
TEST_F(LogFileFaults, ABriefHoldOfTheFileIsWaitedOutAndALastingOneEndsTheSession)
{
    start();
    const QString portText = QString::number(port());
    receive("<13>first\n");
    {
        // The datagrams wait in the socket while the other program takes the file, and are
        // read 20 ms before it lets go.
        QUdpSocket sender;
        for (const QByteArray datagram : {"<13>second\n", "<13>third\n"})
            ASSERT_EQ(sender.writeDatagram(datagram, QHostAddress::LocalHost, port()),
                      datagram.size());
        const QDateTime letGo = QDateTime::currentDateTimeUtc().addMSecs(2000);
        const HeldFile scanner(window->LogFilePath, u"read"_s, u"read"_s, letGo);
        ASSERT_TRUE(scanner.held);
        const qint64 held = QDateTime::currentDateTimeUtc().msecsTo(letGo) - 20;
        ASSERT_GT(held, 0) << "the other program took too long to start";
        QThread::msleep(held);
        ASSERT_TRUE(processEventsUntil([&] { return window->Received.messages >= 3; }));
    }
    EXPECT_EQ(caption(), u"Stop");
    EXPECT_EQ(readLog(), "first\r\n\r\nsecond\r\n\r\nthird\r\n\r\n");

    const HeldFile syncClient(window->LogFilePath, u"read"_s, u"read"_s);
    ASSERT_TRUE(syncClient.held);
    receive("<13>lost\n");
    expectClosedByTheFailedAppend(portText, u"4 messages received (40bytes)"_s,
                                  u"first\r\n\r\nsecond\r\n\r\nthird\r\n\r\n"_s);
}
#endif

TEST_F(LogFileFaults, AFullDiskEndsTheSessionKeepingWhatWasWrittenBefore)
{
    if (const QString why = fillUpAt64KB(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    window->cb_addlf->setChecked(false);
    start();
    const QString portText = QString::number(port());

    QByteArray written;
    QByteArray failed;
    int sent = 0;
    while (caption() == u"Stop" && sent < 200) {
        const QByteArray text =
            QByteArray::number(sent).rightJustified(5, '0') + QByteArray(995, 'x');
        receive("<13>" + text + "\n");
        ++sent;
        (caption() == u"Stop" ? written : failed) += text + "\r\n";
    }
    ASSERT_EQ(caption(), u"Start") << "64 KB did not fill up within 200 messages of 1 KB";

    const QByteArray log = readLog();
    EXPECT_TRUE(log.startsWith(written)) << "every message before the failing one is whole";
    EXPECT_TRUE(failed.startsWith(log.mid(written.size())))
        << "the failing one is there at most in part";
    expectClosedByTheFailedAppend(portText,
                                  u"%1 messages received (%2bytes)"_s.arg(sent).arg(sent * 1005),
                                  QString::fromLatin1(written));

    ASSERT_TRUE(QFile::remove(window->LogFilePath)) << "freeing the space";
    expectTheNextStartWritesAgain();
}

TEST_F(LogFileFaults, ALogPathOverTheLimitTouchesNothingAndOneAtTheLimitIsWritten)
{
    // A folder whose log file path is 260 characters, one over the limit, and one of 259.
    const qsizetype overTheLimit = 260 - programDir().size() - 1 - LogFileNameLength;
    const QString tooLong = programDir() + QString(overTheLimit, u'd') + u'/';
    const QString atTheLimit = programDir() + QString(overTheLimit - 1, u'e') + u'/';
    ASSERT_TRUE(QDir().mkpath(tooLong) && QDir().mkpath(atTheLimit));

    openWindowIn(tooLong);
    start();
    const QString portText = QString::number(port());
    ASSERT_EQ(window->LogFilePath.size(), 260);
    receive("<13>lost\n");
    expectClosedByTheFailedAppend(portText, u"1 messages received (9bytes)"_s, QString());
    EXPECT_TRUE(QDir(tooLong).isEmpty());

    openWindowIn(atTheLimit);
    expectTheNextStartWritesAgain();
    EXPECT_EQ(window->LogFilePath.size(), 259);
}

} // namespace
