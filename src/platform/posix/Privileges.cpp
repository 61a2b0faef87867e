/*
 * Drops and inspects the rights of the running process through direct kernel calls, with no state
 * kept between the functions.
 */
#include "platform/posix/Privileges.h"

#include <linux/capability.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace tw::posix {

bool ClearCapabilities() {
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    // Version 3 splits each set into two 32-bit words; zeroed, they ask for empty sets.
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capset, &header, data) != 0) {
        return false;
    }
    // The ambient set empties with the permitted one; a kernel without it says EINVAL.
    if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 && errno != EINVAL) {
        return false;
    }
    for (__user_cap_data_struct& word : data) {
        word = {};
    }
    // Success rests on what the kernel reports back, not on capset's return alone.
    return ::syscall(SYS_capget, &header, data) == 0 && data[0].effective == 0 &&
           data[0].permitted == 0 && data[0].inheritable == 0 && data[1].effective == 0 &&
           data[1].permitted == 0 && data[1].inheritable == 0;
}

// Once set, the flag cannot be cleared and children inherit it.
bool ForbidNewPrivileges() {
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

// The kernel fixes this value at exec, so dropping capabilities later does not change the answer.
bool SecureExecution() {
    return ::getauxval(AT_SECURE) != 0;
}

}  // namespace tw::posix
