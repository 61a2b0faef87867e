#pragma once
// A fixture on the real Linux layer: a scratch folder that is also the state home, the
// posix ports with a fixed clock, and a fresh log before and after each test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MessageBox.h"
#include "platform/Platform.h"
#include "support/ExpectedTexts.h"

namespace tw::test {

class FixedClock final : public IClock {
public:
    SystemTime LocalNow() override { return {2015, 3, 6, 7, 9, 5, 2, 0}; }
    ZonedTime ZonedNow() override { return {LocalNow(), 180}; }
};

class RecordingMessageBox final : public IMessageBox {
public:
    int32_t Show(const std::u16string& text, MessageIcon icon) override {
        Texts.push_back(text);
        Icons.push_back(icon);
        return kIdOk;
    }
    std::vector<std::u16string> Texts;
    std::vector<MessageIcon> Icons;
};

class RealLogTest : public ::testing::Test {
protected:
    RealLogTest();
    ~RealLogTest() override;

    std::string scratch;    // removed after the test
    std::string stateHome;  // $XDG_STATE_HOME
    std::shared_ptr<RecordingMessageBox> boxes = std::make_shared<RecordingMessageBox>();
};

std::string ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::string& bytes);
std::string SupportErrors(const std::string& stateHome);

// Sets or (with nullptr) removes an environment variable for the rest of the test.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// The time-stamp prefix of FixedClock's moment.
inline const std::string kStamp = ExpectedStamp(2015, 3, 7, 9, 5, 2);
// One line of the log file written at that moment.
inline std::string Line(std::string_view text) {
    return ExpectedLogLine(kStamp, text);
}
inline constexpr char kBom[] = "\xEF\xBB\xBF";

}  // namespace tw::test
