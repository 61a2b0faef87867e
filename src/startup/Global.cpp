/*
 * Holds the shared ping pointer and resets the program's state, the tray form before the objects
 * it uses.
 */
#include "startup/Global.h"

#include "log/ErrorReports.h"
#include "log/csLog.h"
#include "startup/modSettings.h"
#include "tray/frmTray.h"

namespace tw {

std::shared_ptr<CPing> gPing;

void ResetProgramGlobals() {
    ResetTrayForm();
    gPing.reset();
    ResetSettings();
    ResetLog();
    ResetErrorReports();
}

}  // namespace tw
