/*
 * Runs child programs, either to their end with output captured and a time limit (RunProgram) or
 * alongside the test with pipes to talk over (Background). Both start the child with Spawn(), in a
 * process group of its own, and end it with KillAndReap(). For a Background, buffer_ holds output
 * read but not yet handed out: ReadChunk() fills it, ReadLine() and DrainOutput() take from it.
 */
#include "support/Subprocess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace tw::test {

namespace {

// Monotonic, so that setting the system clock cannot stretch or cut a time limit.
int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

pid_t Spawn(const std::vector<std::string>& argv, int stdinFd, int stdoutFd, int stderrFd) {
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 lose the close-on-exec flag, so 0, 1 and 2 survive the exec
        // while the pipe ends opened with O_CLOEXEC close.
        dup2(stdinFd, 0);
        dup2(stdoutFd, 1);
        dup2(stderrFd, 2);
        // Its own process group, so that ending it ends what it started.
        setpgid(0, 0);
        execvp(args[0], args.data());
        // Reached only when the exec failed. _exit skips the exit handlers and unflushed output
        // inherited from the test process.
        _exit(127);
    }
    if (pid > 0) {
        // Set on both sides of the fork, so the group exists whichever process runs first.
        setpgid(pid, pid);
    }
    return pid;
}

int ExitCodeOf(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Collects a child that has already ended; otherwise sends SIGTERM, polls 50 times at 20 ms, about
// a second, and then sends SIGKILL. The negative pid addresses the whole group.
void KillAndReap(pid_t pid, int* status) {
    if (waitpid(pid, status, WNOHANG) == pid) {
        return;
    }
    kill(-pid, SIGTERM);
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, status, WNOHANG) == pid) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
}

}  // namespace

RunResult RunProgram(const std::vector<std::string>& argv, int seconds, const std::string& input) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t pid = Spawn(argv, in[0], out[1], err[1]);
    // The parent must drop its copies: reading reports the end of output only once every write end
    // is closed.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Small inputs only: they fit the pipe.
    if (!input.empty()) {
        [[maybe_unused]] const ssize_t n = write(in[1], input.data(), input.size());
    }
    // Tells the child that its input is complete; "nft -f -" would otherwise wait for more.
    close(in[1]);

    RunResult result;
    const int64_t end = NowMs() + int64_t{seconds} * 1000;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    bool timedOut = false;
    // Both streams are read in turn as data comes, so the child cannot stall on one full pipe
    // while the other is awaited.
    while (open > 0) {
        const int64_t left = end - NowMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char chunk[4096];
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            if (n <= 0) {
                close(fds[i].fd);
                // poll skips negative descriptors, so a finished stream drops out while the other
                // is still read.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.Out : result.Err).append(chunk, static_cast<size_t>(n));
            }
        }
    }
    for (const pollfd& f : fds) {
        if (f.fd >= 0) {
            close(f.fd);
        }
    }
    int status = 0;
    if (timedOut) {
        KillAndReap(pid, &status);
        result.ExitCode = -1;
        result.Err += "\n[killed at the time limit]";
    } else {
        waitpid(pid, &status, 0);
        result.ExitCode = ExitCodeOf(status);
    }
    return result;
}

// A failed ASSERT_EQ returns from this function only; the calling test goes on unless it checks
// for a fatal failure.
void MustRun(const std::vector<std::string>& argv) {
    const RunResult r = RunProgram(argv, 30);
    std::string line;
    for (const std::string& a : argv) {
        line += a + " ";
    }
    ASSERT_EQ(r.ExitCode, 0) << line << "\n" << r.Out << r.Err;
}

Background::Background(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    // Output and errors share one pipe, so ReadLine() can return either.
    pid_ = Spawn(argv, in[0], out[1], out[1]);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
}

Background::~Background() {
    Stop();
}

void Background::WriteLine(const std::string& line) {
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = write(in_, text.data(), text.size());
}

void Background::ReadChunk() {
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) {
        close(out_);
        out_ = -1;
    } else {
        buffer_.append(chunk, static_cast<size_t>(n));
    }
}

// With "ready\nab" buffered this returns "ready" and keeps "ab". An empty result means the time
// limit, the end of output or a blank line.
std::string Background::ReadLine(int seconds) {
    const int64_t end = NowMs() + int64_t{seconds} * 1000;
    for (;;) {
        const size_t newline = buffer_.find('\n');
        if (newline != std::string::npos) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        const int64_t left = end - NowMs();
        if (out_ < 0 || left <= 0) {
            return {};
        }
        pollfd fd{out_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) {
            continue;
        }
        ReadChunk();
    }
}

std::string Background::DrainOutput() {
    while (out_ >= 0) {
        pollfd fd{out_, POLLIN, 0};
        // A zero timeout takes what is there now and never waits for more.
        if (poll(&fd, 1, 0) <= 0) {
            break;
        }
        ReadChunk();
    }
    return std::exchange(buffer_, {});
}

bool Background::Running() {
    int status = 0;
    return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

void Background::CloseInput() {
    if (in_ >= 0) {
        close(in_);
        in_ = -1;
    }
}

// Resets each member it releases, so the destructor can call it again after an explicit Stop();
// that second call returns -1.
int Background::Stop() {
    CloseInput();
    int code = -1;
    if (pid_ > 0) {
        int status = 0;
        KillAndReap(pid_, &status);
        code = ExitCodeOf(status);
        pid_ = -1;
    }
    if (out_ >= 0) {
        close(out_);
        out_ = -1;
    }
    return code;
}

}  // namespace tw::test
