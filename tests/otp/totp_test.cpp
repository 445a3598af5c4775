#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "otp/base32.h"
#include "otp/totp.h"
#include "storage/crypto_service.h"

namespace ketl {
namespace {

// The RFC 6238 SHA-1 seed "12345678901234567890" in Base32.
constexpr const char* kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

struct RfcCase {
    long long unixTime;
    const char* code;  // last six digits of the RFC's eight
};

// RFC 6238 appendix B, SHA-1 column.
constexpr RfcCase kRfcCases[] = {
    {59, "287082"},         {1111111109, "081804"}, {1111111111, "050471"},
    {1234567890, "005924"}, {2000000000, "279037"}, {20000000000LL, "353130"},
};

TEST(Totp, Rfc6238Sha1Vectors) {
    ASSERT_EQ(Base32Encode("12345678901234567890", 0), kRfcSecret);
    for (const auto& c : kRfcCases) {
        const auto unix = static_cast<long double>(c.unixTime);
        EXPECT_EQ(GetTotpCode(kRfcSecret, 30, 0, UnixSecondsToDateTime(unix)), c.code) << "date-time of " << c.unixTime;
        EXPECT_EQ(GetTotpCodeAtUnix(kRfcSecret, 30, 0, unix), c.code) << "unix " << c.unixTime;
    }
}

// A moment exactly on a multiple of 30 starts a new step; half a second either side does not.
// Day counts cannot hold such moments exactly, so this also checks the conversion.
TEST(Totp, StepBoundaries) {
    for (long long boundary : {30LL, 1234567890LL, 1800000000LL, 1700000010LL, 4102444800LL}) {
        const auto at = [&](double offset) {
            return GetTotpCode(kRfcSecret, 30, 0, UnixSecondsToDateTime(boundary + static_cast<long double>(offset)));
        };
        const std::string previousStep = GetTotpCodeAtUnix(kRfcSecret, 30, 0, boundary - 30);
        const std::string thisStep = GetTotpCodeAtUnix(kRfcSecret, 30, 0, boundary);
        ASSERT_NE(previousStep, thisStep) << boundary;
        EXPECT_EQ(at(0.0), thisStep) << boundary;
        EXPECT_EQ(at(0.5), thisStep) << boundary;
        EXPECT_EQ(at(29.5), thisStep) << boundary;
        EXPECT_EQ(at(-0.5), previousStep) << boundary;
    }
}

TEST(Totp, CounterArithmetic) {
    const auto code = [](int32_t step, int32_t t0, long double unix) {
        return GetTotpCodeAtUnix(kRfcSecret, step, t0, unix);
    };
    // t0 shifts the start of counting.
    EXPECT_EQ(code(30, 10, 69), code(30, 0, 59));
    EXPECT_NE(code(30, 10, 39), code(30, 0, 39));
    // Another step length.
    EXPECT_EQ(code(60, 0, 119), code(30, 0, 59));
    // Truncation toward zero: -29 s is in step 0 like +29 s.
    EXPECT_EQ(code(30, 0, -29), code(30, 0, 29));
    // Only the low 32 bits of the counter go into the message.
    EXPECT_EQ(code(30, 0, 30.0L * 4294967297.0L), code(30, 0, 30));
}

TEST(Totp, SecretIsReadLeniently) {
    const std::string clean = GetTotpCodeAtUnix(kRfcSecret, 30, 0, 59);
    for (const char* variant : {"gezdgnbvgy3tqojqgezdgnbvgy3tqojq", "GEZD GNBV GY3T QOJQ GEZD GNBV GY3T QOJQ",
                                "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ====", " gezd-gnbv-gy3t-qojq-GEZD-GNBV-GY3T-QOJQ\n"}) {
        EXPECT_EQ(GetTotpCodeAtUnix(variant, 30, 0, 59), clean) << '"' << variant << '"';
    }
}

// A key longer than the 64-byte block is hashed first, so a long secret gives the code of its
// key's SHA-1 digest; also for secrets whose key does not fit the generator's stack buffer.
TEST(Totp, LongSecretsAreHashedFirst) {
    for (size_t keySize : {64u, 65u, 100u, 129u, 300u}) {
        std::string key(keySize, '\0');
        for (size_t i = 0; i < keySize; ++i) key[i] = static_cast<char>(i * 31 + 7);
        const std::string secret = Base32Encode(key, 4);  // grouped: a longer text for the same key
        const std::string digestSecret = Base32Encode(Sha1Digest(key), 0);
        const bool hashed = keySize > 64;
        EXPECT_EQ(GetTotpCodeAtUnix(secret, 30, 0, 59) == GetTotpCodeAtUnix(digestSecret, 30, 0, 59), hashed)
            << keySize << "-byte key";
        EXPECT_EQ(GetTotpCodeAtUnix(secret, 30, 0, 59), GetTotpCodeAtUnix(Base32Encode(key, 0), 30, 0, 59))
            << keySize << "-byte key, grouped and plain";
    }
}

TEST(Totp, AlwaysSixDigits) {
    // An empty key is still a key (64 zero bytes after padding).
    for (const char* secret : {"", "====", "A", kRfcSecret}) {
        for (long long t : {0LL, 59LL, 1234567890LL}) {
            const std::string code = GetTotpCodeAtUnix(secret, 30, 0, t);
            EXPECT_EQ(code.size(), 6u) << '"' << secret << "\" at " << t;
            EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
        }
    }
    EXPECT_EQ(GetTotpCodeAtUnix(kRfcSecret, 30, 0, 1234567890), "005924");  // leading zeros kept
}

TEST(Totp, ZeroTimeMeansNow) {
    // Retry when a step boundary passes between the reads.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const double before = UtcNowDateTime();
        const std::string now = GetTotpCode(kRfcSecret, 30, 0, 0.0);
        const double after = UtcNowDateTime();
        const std::string first = GetTotpCode(kRfcSecret, 30, 0, before);
        if (first != GetTotpCode(kRfcSecret, 30, 0, after)) continue;
        EXPECT_EQ(now, first);
        return;
    }
    FAIL() << "clock kept crossing step boundaries";
}

TEST(Totp, RefusesInputsWithoutACounter) {
    EXPECT_THROW(GetTotpCodeAtUnix(kRfcSecret, 0, 0, 59), std::invalid_argument);
    EXPECT_THROW(GetTotpCodeAtUnix(kRfcSecret, -30, 0, 59), std::invalid_argument);
    EXPECT_THROW(GetTotpCodeAtUnix(kRfcSecret, 30, 0, std::numeric_limits<long double>::quiet_NaN()),
                 std::invalid_argument);
    EXPECT_THROW(GetTotpCodeAtUnix(kRfcSecret, 1, 0, 1e30L), std::invalid_argument);
    EXPECT_THROW(GetTotpCode(kRfcSecret, 30, 0, std::numeric_limits<double>::infinity()), std::invalid_argument);
}

TEST(DateTime, Conversions) {
    EXPECT_EQ(DateTimeToUnixSeconds(25569.0), 0.0L);
    EXPECT_EQ(DateTimeToUnixSeconds(25570.5), 129600.0L);
    EXPECT_EQ(DateTimeToUnixSeconds(UnixSecondsToDateTime(1800000000.25L)), 1800000000.25L);
    EXPECT_EQ(DateTimeToUnixSeconds(25568.0), -86400.0L);
}

}  // namespace
}  // namespace ketl
