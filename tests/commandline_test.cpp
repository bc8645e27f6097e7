// The real program, started offscreen from a folder of its own with the arguments a user types:
// which settings file it opens shows how it took its command line.

#include "tests/support/tempdir.h"

#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <poll.h>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The program is observed from outside: its copy shares a folder with every candidate settings
// file, and inotify reports which of them is opened. The candidates hold the same content, so only
// the name in the open event tells them apart.
class CommandLine : public ProgramDirFixture
{
protected:
    void SetUp() override
    {
        ProgramDirFixture::SetUp();
        ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_EXECUTABLE), filePath(u"Quorvel"_s)));
        for (const QString &name : settingsFiles)
            writeFile(name, "localport:5514\r\n");
    }

    // Starts the program and returns the name of the first settings file it opens, or why none.
    QString settingsFileOpened(const QStringList &arguments)
    {
        // The watch is in place before the program starts, otherwise an early open would be
        // missed. Non-blocking reads keep the loop below free to notice an exit or the deadline.
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0 ||
            inotify_add_watch(watch, QFile::encodeName(programDir()).constData(), IN_OPEN) < 0)
            return u"no watch on the folder: "_s + QString::fromLocal8Bit(std::strerror(errno));

        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setWorkingDirectory(programDir());
        program.start(filePath(u"Quorvel"_s), arguments);
        QString opened = u"nothing opened: "_s;
        const QDeadlineTimer deadline(20000);
        // The prefix "nothing" marks that no file has been seen yet, so no candidate's name may
        // begin with it.
        while (opened.startsWith(u"nothing"_s)) {
            // waitForFinished also returns false for a process that never started or is already
            // known to have ended, hence the second test of the state.
            if (program.waitForFinished(0) || program.state() == QProcess::NotRunning) {
                opened += u"the program ended with exit code %1"_s.arg(program.exitCode());
                break;
            }
            if (deadline.hasExpired()) {
                opened += u"no settings file within the bound"_s;
                break;
            }
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 50) <= 0)
                continue;
            alignas(inotify_event) char events[4096];
            const ssize_t length = ::read(watch, events, sizeof events);
            // One read can return several events of different sizes: each is a header followed by
            // len bytes of name, so the step is their sum. A failed read gives -1 and skips the
            // loop.
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(events + at);
                const QString name = event->len ? QFile::decodeName(event->name) : QString();
                // Starting the program opens its executable in the same folder too, so other names
                // are passed over. The first match stays even if more follow in the same read.
                if (settingsFiles.contains(name) && opened.startsWith(u"nothing"_s))
                    opened = name;
                at += qsizetype(sizeof(inotify_event)) + event->len;
            }
        }
        ::close(watch);
        program.kill();
        program.waitForFinished();
        return opened;
    }

    const QStringList settingsFiles = {u"defaultsup.cfg"_s, u"other.cfg"_s, u"-reverse"_s};
};

TEST_F(CommandLine, ExactlyOneTypedArgumentNamesTheSettingsFileAndQtTakesNoOption)
{
    // Qt knows -reverse and -platform as its own options. If it took -reverse out, "other.cfg
    // -reverse" would leave one argument and open other.cfg; the expected defaultsup.cfg shows
    // that both still count.
    const struct
    {
        QStringList arguments;
        QString opened;
    } cases[] = {
        {{}, u"defaultsup.cfg"_s},
        {{u"other.cfg"_s}, u"other.cfg"_s},
        {{u"other.cfg"_s, u"-reverse"_s}, u"defaultsup.cfg"_s},
        {{u"-reverse"_s}, u"-reverse"_s},
        // A full path is the file itself.
        {{filePath(u"other.cfg"_s)}, u"other.cfg"_s},
        // The platform still comes from QT_QPA_PLATFORM alone.
        {{u"-platform"_s, u"no-such-platform"_s}, u"defaultsup.cfg"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(settingsFileOpened(c.arguments), c.opened);
    }
}

} // namespace
