#pragma once
// What the shell contract test needs from each layer: its shell, on a desktop that has
// no handler for the test's own file class.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Shell.h"

namespace tw::test {

// Called once, before the first opening, with a scratch folder of the test run.
void PrepareShellLayer(const std::filesystem::path& scratch);
std::unique_ptr<IShell> MakeLayerShell();
// Why the layer, where the test runs, cannot tell that a file class has no handler;
// empty when it can.
std::string UnknownClassLimitation();

}  // namespace tw::test
