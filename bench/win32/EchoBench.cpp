// The program's own echo path, for bench/run-windows: N echo requests through one ICMP
// handle, as the poll sends them.
//
//   tw_win32_echo_bench ADDRESS COUNT     prints "probes: COUNT answered: K"

#include <cstdio>
#include <cstdlib>

#include "ping/CPing.h"
#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Icmp.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tw_win32_echo_bench ADDRESS COUNT\n");
        return 2;
    }
    const unsigned long address = inet_addr(argv[1]);
    const long count = std::strtol(argv[2], nullptr, 10);
    tw::win32::Win32IcmpService service;
    auto handle = service.IcmpCreateFile();
    if (!handle || address == INADDR_NONE || count < 0) {
        std::fprintf(stderr, "cannot open the ICMP handle or bad arguments\n");
        return 1;
    }
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(tw::kEchoRequestData),
                                        tw::kEchoRequestSize);
    long answered = 0;
    for (long i = 0; i < count; ++i) {
        if (handle->SendEcho(static_cast<uint32_t>(address), data, 1000).Status == tw::kIpSuccess) {
            ++answered;
        }
    }
    std::printf("probes: %ld answered: %ld\n", count, answered);
    return 0;
}
