#include "startup/Global.h"

#include "startup/modSettings.h"

namespace tw {

std::shared_ptr<CPing> gPing;

void ResetProgramGlobals() {
    gPing.reset();
    ResetSettings();
}

}  // namespace tw
