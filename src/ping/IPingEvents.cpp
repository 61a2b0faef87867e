#include "ping/IPingEvents.h"

namespace tw {

void IPingEvents::ComputerGoesOnline(CPing& /*Caller*/) {}
void IPingEvents::ComputerGoesOffline(CPing& /*Caller*/) {}

}  // namespace tw
