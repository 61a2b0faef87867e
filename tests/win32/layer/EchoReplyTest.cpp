// Reading the ICMP service's reply buffer, and one real echo to loopback.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Icmp.h"

namespace tw::win32 {
namespace {

using Buffer = std::array<unsigned char, kEchoReplyBufferSize>;

// Checks how the reply buffers of the echo calls become an EchoReply, first on buffers built by
// hand and then with real requests to loopback. The decode tests pass a reply count, a buffer and
// an error code: with a count of 1 the result comes from the record in the buffer, with 0 from the
// error code. WithReply and WithReply6 lay out the IPv4 and IPv6 records, so the decoders run
// without a network. The last two tests go through Win32IcmpService and depend on the ICMP support
// of the system they run on.
Buffer WithReply(ULONG status, ULONG roundTrip) {
    Buffer buffer{};
    ICMP_ECHO_REPLY record{};
    record.Status = status;
    record.RoundTripTime = roundTrip;
    std::memcpy(buffer.data(), &record, sizeof record);
    return buffer;
}

TEST(EchoReply, AnswerGivesSuccessAndItsRoundTripTime) {
    const Buffer buffer = WithReply(IP_SUCCESS, 7);
    const EchoReply reply = DecodeEchoReply(1, buffer.data(), 0);
    EXPECT_EQ(reply.Status, kIpSuccess);
    EXPECT_EQ(reply.RoundTripTime, 7);
    EXPECT_EQ(reply.RoundTripNanos, 7'000'000);
}

// The record carries 3 ms, yet 0 is expected: a round trip counts only when the status is success.
TEST(EchoReply, ErrorReplyGivesItsStatusAndNoRoundTripTime) {
    const Buffer buffer = WithReply(IP_DEST_HOST_UNREACHABLE, 3);
    const EchoReply reply = DecodeEchoReply(1, buffer.data(), 0);
    EXPECT_EQ(reply.Status, kIpDestHostUnreachable);
    EXPECT_EQ(reply.RoundTripTime, 0);
}

// Name becomes the end of the generated test's name, so it must be unique in the table and hold
// only letters, digits or underscores.
struct FailedCall {
    const char* Name;
    uint32_t LastError;
    int32_t Expected;
};

class FailedEchoCall : public ::testing::TestWithParam<FailedCall> {};

// A call that returns 0 may leave the buffer as it was: all zeros, which would read as
// an answer. The failure is the call's own error code instead.
TEST_P(FailedEchoCall, ZeroFilledBufferIsNeverTakenForAnAnswer) {
    const Buffer buffer{};
    const EchoReply reply = DecodeEchoReply(0, buffer.data(), GetParam().LastError);
    EXPECT_EQ(reply.Status, GetParam().Expected);
    EXPECT_EQ(reply.RoundTripTime, 0);
}

// IP status codes pass through unchanged. Other system codes become the general failure, and so
// does 0, which as a status would mean success.
INSTANTIATE_TEST_SUITE_P(
    Win32Icmp, FailedEchoCall,
    ::testing::Values(
        FailedCall{"TimedOut", IP_REQ_TIMED_OUT, kIpReqTimedOut},
        FailedCall{"HostUnreachable", IP_DEST_HOST_UNREACHABLE, kIpDestHostUnreachable},
        FailedCall{"NoRoute", IP_GENERAL_FAILURE, kIpGeneralFailure},
        FailedCall{"NoErrorCodeAtAll", 0, kIpGeneralFailure},
        FailedCall{"SystemErrorNotAnIpStatus", ERROR_INSUFFICIENT_BUFFER, kIpGeneralFailure},
        FailedCall{"InvalidParameter", ERROR_INVALID_PARAMETER, kIpGeneralFailure}),
    [](const auto& test) { return std::string(test.param.Name); });

// The IPv6 record as the system writes it: a packed address record of 26 bytes (port,
// flow, the address, its scope), then Status and RoundTripTime aligned to 4.
std::array<unsigned char, kEcho6ReplyBufferSize> WithReply6(ULONG status, ULONG roundTrip) {
    std::array<unsigned char, kEcho6ReplyBufferSize> buffer{};
    for (size_t i = 0; i < 26; ++i) {
        buffer[i] = static_cast<unsigned char>(0xA0 + i);  // never read as a status
    }
    // 26 rounded up to a multiple of 4 is 28, so bytes 26 and 27 stay zero as padding. A decoder
    // that read the status at 24 would get B8 B9 00 00, which is 47544 and matches no expected
    // status.
    std::memcpy(buffer.data() + 28, &status, sizeof status);
    std::memcpy(buffer.data() + 32, &roundTrip, sizeof roundTrip);
    return buffer;
}

// Status and RoundTrip reach the buffer only when Replies is not 0; LastError decides the result
// only when it is 0.
struct Reply6Case {
    const char* Name;
    uint32_t Replies;
    ULONG Status;
    ULONG RoundTrip;
    uint32_t LastError;
    int32_t ExpectedStatus;
    int32_t ExpectedRoundTrip;
};

class Echo6Reply : public ::testing::TestWithParam<Reply6Case> {};

TEST_P(Echo6Reply, StatusAndRoundTripAreReadAfterThePackedAddress) {
    const Reply6Case& c = GetParam();
    const auto buffer = c.Replies != 0 ? WithReply6(c.Status, c.RoundTrip)
                                       : std::array<unsigned char, kEcho6ReplyBufferSize>{};
    const EchoReply reply = DecodeEcho6Reply(c.Replies, buffer.data(), c.LastError);
    EXPECT_EQ(reply.Status, c.ExpectedStatus);
    EXPECT_EQ(reply.RoundTripTime, c.ExpectedRoundTrip);
    // Widened before multiplying, because a 32-bit product would overflow from 2148 ms on. For 12
    // ms it gives 12000000, and the failure rows must give 0 here too.
    EXPECT_EQ(reply.RoundTripNanos, int64_t{c.ExpectedRoundTrip} * 1'000'000);
}

INSTANTIATE_TEST_SUITE_P(
    Win32Icmp, Echo6Reply,
    ::testing::Values(
        Reply6Case{"Answer", 1, IP_SUCCESS, 12, 0, kIpSuccess, 12},
        Reply6Case{"NoRoute", 1, IP_DEST_NET_UNREACHABLE, 4, 0, kIpDestNetUnreachable, 0},
        Reply6Case{"Prohibited", 1, IP_DEST_PROT_UNREACHABLE, 0, 0, kIpDestProtUnreachable, 0},
        Reply6Case{"HopLimit", 1, IP_TTL_EXPIRED_TRANSIT, 0, 0, kIpTtlExpiredTransit, 0},
        Reply6Case{"TimedOut", 0, 0, 0, IP_REQ_TIMED_OUT, kIpReqTimedOut, 0},
        Reply6Case{"FailedWithoutIpStatus", 0, 0, 0, ERROR_NOT_SUPPORTED, kIpGeneralFailure, 0},
        Reply6Case{"FailedWithoutErrorCode", 0, 0, 0, 0, kIpGeneralFailure, 0}),
    [](const auto& test) { return std::string(test.param.Name); });

// Written as numbers, not as sizeof, because ICMP_ECHO_REPLY holds pointers and is larger than 28
// bytes in a 64-bit build.
TEST(EchoReply, ReplyBufferIsTheSizeOfThe32BitRecordAndItsData) {
    EXPECT_EQ(kEchoReplyBufferSize, 28u + 250u);
}

TEST(IcmpService, LoopbackAnswersARealEchoRequest) {
    Win32IcmpService service;
    auto handle = service.IcmpCreateFile();
    ASSERT_NE(handle, nullptr);
    const uint8_t data[] = {'K', 'o', 'n', 'n', 'i', 'c', 'h', 'i'};
    // The address goes out in network byte order: 7F 00 00 01 in memory. Without htonl a
    // little-endian machine would ask 1.0.0.127.
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    const EchoReply reply = handle->SendEcho(loopback, data, 2000);
    EXPECT_EQ(reply.Status, kIpSuccess);
    // Loopback can answer in under a millisecond, so 0 is a valid time and the status alone proves
    // the answer.
    EXPECT_GE(reply.RoundTripTime, 0);
}

// Wine 8 has no ICMPv6 (Icmp6CreateFile fails with ERROR_CALL_NOT_IMPLEMENTED): there the
// echo must report the failure, never an answer.
TEST(IcmpService, Ipv6LoopbackAnswersOrTheMissingServiceIsAFailure) {
    const HANDLE probe = ::Icmp6CreateFile();
    // Read right after the open, before a later call can overwrite the thread's last error.
    const DWORD openError = probe == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (probe != INVALID_HANDLE_VALUE) {
        ::IcmpCloseHandle(probe);
    }
    Win32IcmpService service;
    auto handle = service.IcmpCreateFile();
    ASSERT_NE(handle, nullptr);
    const uint8_t data[] = {'K', 'o', 'n', 'n', 'i', 'c', 'h', 'i'};
    Ipv6Address loopback;
    loopback.Bytes[15] = 1;
    const EchoReply reply = handle->SendEcho6(loopback, data, 2000);
    if (probe == INVALID_HANDLE_VALUE) {
        // Only this one reason excuses a missing service; an open that fails for another reason
        // fails the test.
        EXPECT_EQ(openError, static_cast<DWORD>(ERROR_CALL_NOT_IMPLEMENTED));
        EXPECT_EQ(reply.Status, kIpGeneralFailure);
        EXPECT_EQ(reply.RoundTripTime, 0);
    } else {
        EXPECT_EQ(reply.Status, kIpSuccess);
    }
}

}  // namespace
}  // namespace tw::win32
