/*
 * Starts the echo helper as a child process and owns it until it has been killed and reaped. Spawn
 * makes a socket pair, gives the child one end and keeps the other; WaitReady then blocks until
 * the child's first frame says its socket is open. A failure on the way leaves pid_ at -1, which
 * is what Running() reports. TakeChannel hands the descriptor on, while the object goes on owning
 * the process.
 */
#include "platform/posix/EchoHelperProcess.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/EchoFrames.h"

namespace tw::posix {

namespace {

// A loaded machine may take a while to start a process; a helper that cannot open its
// socket says so at once.
constexpr int kReadyWaitMs = 5000;

// posix_spawn's settings, freed however Start returns.
struct SpawnSettings {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attributes{};
    // True only while both objects are initialised, so the destructor destroys both or neither.
    bool ready = false;

    SpawnSettings() {
        ready = posix_spawn_file_actions_init(&actions) == 0;
        if (ready && posix_spawnattr_init(&attributes) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            ready = false;
        }
    }
    ~SpawnSettings() {
        if (ready) {
            posix_spawnattr_destroy(&attributes);
            posix_spawn_file_actions_destroy(&actions);
        }
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
};

// Accepts one message as the ready word: a whole frame with serial 0, outcome Done and status
// kIpSuccess. A helper without its socket sends kIpGeneralFailure, and one that died gives a read
// of 0 bytes; both return false.
bool WaitForReadyFrame(int channel) {
    pollfd fd{channel, POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&fd, 1, kReadyWaitMs);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0 || !(fd.revents & POLLIN)) {
        return false;
    }
    EchoReplyFrame frame;
    const ssize_t n = ::recv(channel, &frame, sizeof frame, MSG_DONTWAIT);
    return n == sizeof frame && frame.Magic == kEchoFrameMagic && frame.Serial == 0 &&
           frame.Outcome == static_cast<uint32_t>(EchoOutcome::Done) && frame.Status == kIpSuccess;
}

}  // namespace

std::string EchoHelperPath() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        return {};
    }
    // readlink writes no terminating null, so the length has to come from n.
    std::string path(self, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return path.substr(0, slash + 1) + kEchoHelperName;
}

// The source gives up its pid, so its destructor does not kill the helper now owned here.
EchoHelperProcess::EchoHelperProcess(EchoHelperProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), channel_(std::move(other.channel_)) {}

EchoHelperProcess& EchoHelperProcess::operator=(EchoHelperProcess&& other) noexcept {
    if (this != &other) {
        // The helper held so far is ended first; overwriting its pid would leave it unreaped.
        End();
        pid_ = std::exchange(other.pid_, -1);
        channel_ = std::move(other.channel_);
    }
    return *this;
}

EchoHelperProcess::~EchoHelperProcess() {
    End();
}

void EchoHelperProcess::End() {
    channel_.Reset();
    if (pid_ > 0) {
        // It ends at its socket's close anyway; this makes the wait short.
        ::kill(pid_, SIGKILL);
        // Reaps the child so that no zombie stays; an interrupted wait is repeated.
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
}

EchoHelperProcess EchoHelperProcess::Start(const std::string& path, IcmpFamily family) {
    EchoHelperProcess process = Spawn(path, family);
    // The result can be dropped: on failure WaitReady has ended the process, and Running() says
    // so.
    process.WaitReady();
    return process;
}

bool EchoHelperProcess::WaitReady() {
    if (pid_ <= 0 || !WaitForReadyFrame(channel_.Get()) ||
        ::fcntl(channel_.Get(), F_SETFL, O_NONBLOCK) != 0) {
        End();
        return false;
    }
    return true;
}

EchoHelperProcess EchoHelperProcess::Spawn(const std::string& path, IcmpFamily family) {
    EchoHelperProcess process;
    int pair[2] = {-1, -1};
    if (path.empty() || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        return process;
    }
    UniqueFd ours(pair[0]);
    // Closed here on return. Were the program to keep this end open, the helper's death would not
    // show as a closed channel.
    const UniqueFd theirs(pair[1]);
    SpawnSettings settings;
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // File actions run in the order added: the socket is copied to its fixed number before
    // everything from 3 up is closed. The copy does not inherit close-on-exec. The signal mask and
    // ignored signals would otherwise pass through exec to the helper.
    if (!settings.ready ||
        posix_spawn_file_actions_adddup2(&settings.actions, theirs.Get(), kEchoHelperChannelFd) !=
            0 ||
        posix_spawn_file_actions_addopen(&settings.actions, 1, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3) != 0 ||
        posix_spawnattr_setsigmask(&settings.attributes, &none) != 0 ||
        posix_spawnattr_setsigdefault(&settings.attributes, &all) != 0 ||
        posix_spawnattr_setflags(&settings.attributes,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0) {
        return process;
    }
    const char* familyArgument = family == IcmpFamily::V4 ? "4" : "6";
    char* const argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(familyArgument),
                          nullptr};
    char* const envp[] = {nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &settings.actions, &settings.attributes, argv, envp) != 0) {
        return process;
    }
    process.pid_ = pid;
    process.channel_ = std::move(ours);
    return process;
}

}  // namespace tw::posix
