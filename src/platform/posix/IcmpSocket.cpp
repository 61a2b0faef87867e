#include "platform/posix/IcmpSocket.h"

namespace tw::posix {

std::unique_ptr<IIcmpHandle> PosixIcmpService::IcmpCreateFile() { return nullptr; }

}  // namespace tw::posix
