#include "startup/Global.h"

#include "log/csLog.h"
#include "startup/modSettings.h"

namespace tw {

std::shared_ptr<CPing> gPing;

void ResetProgramGlobals() {
    gPing.reset();
    ResetSettings();
    ResetLog();
}

}  // namespace tw
