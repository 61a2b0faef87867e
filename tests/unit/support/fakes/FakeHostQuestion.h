#pragma once

#include <deque>
#include <optional>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

// The question for a host, answered from a script; each question records what it showed.
class FakeHostQuestion final : public IHostQuestion {
public:
    std::optional<HostAnswer> Ask(const HostAnswer& shown) override {
        Shown.push_back(shown);
        if (Answers.empty()) {
            return std::nullopt;
        }
        std::optional<HostAnswer> answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::deque<std::optional<HostAnswer>> Answers;  // nullopt: cancelled
    std::vector<HostAnswer> Shown;
};

}  // namespace tw::test
