/*
 * Keeps the balance of Startup and Cleanup calls and resolves names from a map, without a network.
 * A name not in Hosts does not resolve, but is still listed in Lookups.
 */
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace tw::test {

class FakeSockets final : public ISocketLibrary {
public:
    int32_t Startup(uint16_t version) override {
        StartupVersions.push_back(version);
        if (StartupResult == 0) {
            ++Started;
        }
        return StartupResult;
    }
    int32_t Cleanup() override {
        ++Cleanups;
        // Runs before the count drops, so the callback sees Started as it was when Cleanup was
        // called.
        if (OnCleanup) {
            OnCleanup();
        }
        // A Cleanup without a matching successful Startup gets this code instead of CleanupResult,
        // and the count stays at 0.
        if (Started == 0) {
            return 10093;
        }
        --Started;
        return CleanupResult;
    }
    std::optional<HostAddress> ResolveName(const std::u16string& name) override {
        Lookups.push_back(name);
        auto it = Hosts.find(name);
        if (it == Hosts.end()) {
            return std::nullopt;
        }
        return it->second;
    }

    int32_t StartupResult = 0;
    int32_t CleanupResult = 0;
    int Started = 0;
    int Cleanups = 0;
    std::vector<uint16_t> StartupVersions;
    std::vector<std::u16string> Lookups;
    std::map<std::u16string, HostAddress> Hosts;  // name -> IPv4 (network order) or IPv6
    std::function<void()> OnCleanup;
};

}  // namespace tw::test
