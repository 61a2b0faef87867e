// Reading the ICMP service's reply buffer, and one real echo to loopback.

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/win32/Win32Api.h"
#include "platform/win32/Win32Icmp.h"

namespace tw::win32 {
namespace {

using Buffer = std::array<unsigned char, kEchoReplyBufferSize>;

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

TEST(EchoReply, ErrorReplyGivesItsStatusAndNoRoundTripTime) {
    const Buffer buffer = WithReply(IP_DEST_HOST_UNREACHABLE, 3);
    const EchoReply reply = DecodeEchoReply(1, buffer.data(), 0);
    EXPECT_EQ(reply.Status, kIpDestHostUnreachable);
    EXPECT_EQ(reply.RoundTripTime, 0);
}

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

TEST(EchoReply, ReplyBufferIsTheSizeOfThe32BitRecordAndItsData) {
    EXPECT_EQ(kEchoReplyBufferSize, 28u + 250u);
}

TEST(IcmpService, LoopbackAnswersARealEchoRequest) {
    Win32IcmpService service;
    auto handle = service.IcmpCreateFile();
    ASSERT_NE(handle, nullptr);
    const uint8_t data[] = {'K', 'o', 'n', 'n', 'i', 'c', 'h', 'i'};
    const uint32_t loopback = htonl(INADDR_LOOPBACK);
    const EchoReply reply = handle->SendEcho(loopback, data, 2000);
    EXPECT_EQ(reply.Status, kIpSuccess);
    EXPECT_GE(reply.RoundTripTime, 0);
}

}  // namespace
}  // namespace tw::win32
