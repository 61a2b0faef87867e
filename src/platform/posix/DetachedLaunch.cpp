/*
 * Launches a program through two forks and learns over a pipe whether the exec worked. The middle
 * child exits at once, which orphans the grandchild, so its end is no longer the caller's to
 * collect. The write end closes on exec: end of file without data means success, while a failure
 * sends its errno first.
 */
#include "platform/posix/DetachedLaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/UniqueFd.h"

extern char** environ;

namespace tw::posix {

namespace {

// Only async-signal-safe calls from here on: the parent may have other threads.
[[noreturn]] void ReportAndExit(int fd, int err) {
    ssize_t ignored = ::write(fd, &err, sizeof err);
    static_cast<void>(ignored);
    ::_exit(127);
}

[[noreturn]] void RunGrandchild(const char* program, char* const* argv, int errorFd) {
    ::setsid();
    // A blocked signal mask and ignored signals survive an exec, so both are reset for the new
    // program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction deflt {};
    deflt.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        ::sigaction(sig, &deflt, nullptr);
    }
    // The copy that dup2 makes lacks the close-on-exec flag, so standard input stays open in the
    // new program.
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, STDIN_FILENO);
    }
    ::execve(program, argv, environ);
    ReportAndExit(errorFd, errno);
}

}  // namespace

int LaunchDetached(const std::string& program, const std::vector<std::string>& argv) {
    // Everything the children need is made before the fork.
    std::vector<char*> args;
    // The pointers borrow from argv, which outlives both forks.
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return errno;
    }
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);

    const pid_t child = ::fork();
    if (child < 0) {
        return errno;
    }
    if (child == 0) {
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            ReportAndExit(writeEnd.Get(), errno);
        }
        if (grandchild == 0) {
            RunGrandchild(program.c_str(), args.data(), writeEnd.Get());
        }
        ::_exit(0);
    }
    // Without this the parent would hold a write end itself, and the read below would never see
    // the end of the pipe.
    writeEnd.Reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes without a word when the exec succeeded.
    int err = 0;
    size_t got = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&err);
    for (;;) {
        const ssize_t n = ::read(readEnd.Get(), bytes + got, sizeof err - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
        if (got == sizeof err) {
            break;
        }
    }
    return got == sizeof err ? err : 0;
}

}  // namespace tw::posix
