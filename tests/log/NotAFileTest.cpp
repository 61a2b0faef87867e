// A FIFO or a device node at the log's path or at the support library's error log's path
// is refused at once: nothing waits for a reader, nothing is written into it, and the
// refusal is reported like any failed opening.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "RealLogTest.h"
#include "log/csLog.h"
#include "log/modLogging.h"
#include "platform/Utf.h"
#include "platform/posix/UniqueFd.h"
#include "startup/modSettings.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using posix::UniqueFd;

constexpr auto kNoWait = std::chrono::seconds(5);

enum class Node {
    FifoWithoutReader,
    FifoWithReader,
    FifoWriteOnly,  // the log's read-write open is refused; its write-only one must not wait
    NullDevice,
};

struct NodeCase {
    const char* Name;
    Node Kind;
};

void PrintTo(const NodeCase& c, std::ostream* os) {
    *os << c.Name;
}

// What stands at a path instead of a file, and what it would have received.
class PlantedNode {
public:
    // False (with the reason in `skip`) when this machine cannot make such a node here.
    bool Make(Node kind, const std::string& path, std::string& skip) {
        path_ = path;
        if (kind == Node::NullDevice) {
            return MakeDevice(skip);
        }
        if (::mkfifo(path.c_str(), kind == Node::FifoWriteOnly ? 0200 : 0600) != 0) {
            skip = "mkfifo failed";
            return false;
        }
        if (kind == Node::FifoWithReader) {
            reader_ = UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        }
        return true;
    }

    // A writer stuck in its open of the FIFO goes on once a reader comes.
    void LetAStuckWriterGo() {
        if (!reader_) {
            reader_ = UniqueFd(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        }
    }

    // The bytes that reached the FIFO's reader.
    std::string Received() const {
        std::string got;
        if (!reader_) {
            return got;
        }
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(reader_.Get(), buffer, sizeof buffer);
            if (n <= 0) {
                return got;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
    }

    mode_t Type() const {
        struct stat st {};
        return ::lstat(path_.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
    }

private:
    // A node of the null device: it takes every write, so only the report shows a refusal.
    // (A node of a pseudo-terminal, whose other end would show a write, opens only on its
    // own file system.)
    bool MakeDevice(std::string& skip) {
        if (::mknod(path_.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
            skip = "making a device node needs root";
            return false;
        }
        // A file system mounted without devices would refuse it for another reason.
        if (!UniqueFd(::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC))) {
            skip = "device nodes cannot be opened here";
            return false;
        }
        return true;
    }

    std::string path_;
    UniqueFd reader_;
};

class NotAFileTest : public RealLogTest, public ::testing::WithParamInterface<NodeCase> {
protected:
    std::string ErrorLogFolder() const { return stateHome + "/Orvantis Works"; }
    std::string LogFolder() const { return ErrorLogFolder() + "/Tarnwell Watch"; }
    std::string LogFile() const { return LogFolder() + "/10.0.0.1.v2.log"; }

    void SetUp() override {
        fs::create_directories(LogFolder());
        ::chmod(ErrorLogFolder().c_str(), 0700);
        ::chmod(LogFolder().c_str(), 0700);
    }

    // Runs `work` with standard error captured. When it has not returned within kNoWait,
    // a stuck open is let go so the test can end, and the test fails.
    std::string Bounded(PlantedNode& node, const std::function<void()>& work) {
        ::testing::internal::CaptureStderr();
        std::future<void> done = std::async(std::launch::async, work);
        const bool inTime = done.wait_for(kNoWait) == std::future_status::ready;
        if (!inTime) {
            node.LetAStuckWriterGo();
        }
        done.get();
        const std::string debug = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(inTime) << "the write waited for the node's other end";
        return debug;
    }
};

TEST_P(NotAFileTest, AtTheLogsPathIsRefusedAtOnceReportedAndTriedAgain) {
    PlantedNode node;
    std::string skip;
    if (!node.Make(GetParam().Kind, LogFile(), skip)) {
        GTEST_SKIP() << skip;
    }
    const mode_t type = node.Type();
    gAddress = u"10.0.0.1";
    const std::string debug = Bounded(node, [] { InitLogging(gAddress); });

    const std::string why = LogFile() + " is not a regular file";
    EXPECT_EQ(debug.rfind("csLog::Dump() ==> " + LogFile() + "\r\n\r\n", 0), 0u) << debug;
    EXPECT_NE(debug.find("Error number: 75\r\nDescription:  Path/File access error (" + why + ")"),
              std::string::npos)
        << debug;
    EXPECT_NE(SupportErrors(stateHome).find(why), std::string::npos);
    EXPECT_EQ(node.Received(), "");
    EXPECT_EQ(node.Type(), type);

    // The text stays for the next write, which succeeds once a file can be made there.
    EXPECT_NE(Utf16ToUtf8(gLog().Buffer()).find(ExpectedStartLine()), std::string::npos);
    fs::remove(LogFile());
    gLog().Dump(false, false);
    EXPECT_EQ(ReadAll(LogFile()), kBom + Line(ExpectedStartLine()));
    EXPECT_TRUE(gLog().Buffer().empty());
}

TEST_P(NotAFileTest, AtTheErrorLogsPathIsLeftAloneAndTheReportStillReachesTheDebugger) {
    PlantedNode node;
    std::string skip;
    if (!node.Make(GetParam().Kind, ErrorLogFolder() + "/support-errors.log", skip)) {
        GTEST_SKIP() << skip;
    }
    const mode_t type = node.Type();
    // A folder that cannot be made (a file stands at its parent's name) makes the log's
    // write fail, and the report goes to the error log.
    WriteAll(scratch + "/blocked", "");
    csLog& log = gLog();
    log.Path(Utf8ToUtf16(scratch + "/blocked/missing"));
    log.LogEvent(u"x");
    const std::string debug = Bounded(node, [&log] { log.Dump(false, false); });

    EXPECT_EQ(debug.rfind("csLog::Dump() ==> ", 0), 0u) << debug;
    EXPECT_NE(debug.find("Не удалось записать файл с сообщениями."), std::string::npos) << debug;
    EXPECT_EQ(node.Received(), "");
    EXPECT_EQ(node.Type(), type);
    EXPECT_NE(Utf16ToUtf8(log.Buffer()).find("x"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, NotAFileTest,
                         ::testing::Values(NodeCase{"FifoWithoutReader", Node::FifoWithoutReader},
                                           NodeCase{"FifoWithReader", Node::FifoWithReader},
                                           NodeCase{"FifoWriteOnly", Node::FifoWriteOnly},
                                           NodeCase{"NullDevice", Node::NullDevice}),
                         [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
}  // namespace tw::test
