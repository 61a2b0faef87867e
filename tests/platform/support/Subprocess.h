#pragma once
// Running other programs from the platform tests: to the end with captured output, or
// in the background until the test is done with them.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tw::test {

struct RunResult {
    int ExitCode = -1;  // -1 when killed by a signal or at the time limit
    std::string Out;
    std::string Err;
};

// Runs `argv` (no shell), feeding `input` on standard input; killed after `seconds`.
RunResult RunProgram(const std::vector<std::string>& argv, int seconds = 60,
                     const std::string& input = {});
// Runs `argv` and fails the test when it does not exit with 0.
void MustRun(const std::vector<std::string>& argv);

// A program running alongside the test, with pipes to its standard input and output;
// ended (SIGTERM, then SIGKILL) and reaped when the object goes.
class Background {
public:
    explicit Background(const std::vector<std::string>& argv);
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    void WriteLine(const std::string& line);
    // The next line of its output without the line break; empty at end or after `seconds`.
    std::string ReadLine(int seconds = 20);
    // Everything it wrote so far that was not read as a line.
    std::string DrainOutput();
    bool Running();
    void CloseInput();
    // Ends it and returns its exit code (-1 after a signal).
    int Stop();

private:
    // One read of the output into the buffer; the end of the output closes it.
    void ReadChunk();

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace tw::test
