/*
 * Nothing is really opened here: both ways of executing store their arguments and return a result
 * the test can set beforehand. The results are fixed fields, not a queue, so the same answer is
 * given to each call until the test changes it.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

// Records what the core asked the shell to open and answers from fields.
class FakeShell final : public IShell {
public:
    // The arguments of one Execute call; ExecuteEx calls go to their own list, so the order
    // between the two kinds is not kept.
    struct Call {
        WindowHandle Owner;
        std::u16string Verb;
        std::u16string File;
        std::u16string Parameters;
        std::u16string Directory;
        int32_t Show;
    };
    WindowHandle ActiveWindow() override { return ActiveWindowHandle; }
    int32_t Execute(WindowHandle owner, const std::u16string& verb, const std::u16string& file,
                    const std::u16string& parameters, const std::u16string& directory,
                    int32_t show) override {
        Executed.push_back({owner, verb, file, parameters, directory, show});
        return ExecuteResult;
    }
    ShellExecuteOutcome ExecuteEx(const ShellExecuteInfo& info) override {
        ExecutedEx.push_back(info);
        return ExecuteExOutcome;
    }

    WindowHandle ActiveWindowHandle = 0;
    int32_t ExecuteResult = 42;
    ShellExecuteOutcome ExecuteExOutcome{true, 42};
    std::vector<Call> Executed;
    std::vector<ShellExecuteInfo> ExecutedEx;
};

}  // namespace tw::test
