#include "otp/totp.h"

#include <openssl/crypto.h>

#include <cstring>
#include <stdexcept>

#include "otp/base32.h"
#include "storage/crypto_service.h"

namespace ketl {
namespace {

constexpr size_t kStackKeySize = 128;  // a 204-character secret; usual ones have 16 to 64

}  // namespace

std::string GetTotpCodeAtUnix(std::string_view secret, int32_t step, int32_t t0, long double unixSeconds) {
    if (step <= 0) throw std::invalid_argument("TOTP step must be positive");
    const long double steps = (unixSeconds - t0) / step;
    // Outside this range (or NaN) the counter would not fit its 64-bit type.
    if (!(steps > -9.2e18L && steps < 9.2e18L)) throw std::invalid_argument("time out of range");
    const auto counter = static_cast<int64_t>(steps);  // the conversion truncates toward zero

    // Eight bytes: four zero bytes, then the low 32 bits of the counter, big-endian.
    const auto low = static_cast<uint32_t>(counter);
    const char message[8] = {0, 0, 0, 0, static_cast<char>(low >> 24), static_cast<char>(low >> 16),
                             static_cast<char>(low >> 8), static_cast<char>(low)};

    // Key bytes stay on the stack for secrets of usual length: no heap copy to wipe or to leak.
    char stackKey[kStackKeySize];
    std::string heapKey;
    char* keyBuffer = stackKey;
    if (Base32DecodedMaxSize(secret) > sizeof stackKey) {
        heapKey.resize(Base32DecodedMaxSize(secret));
        keyBuffer = heapKey.data();
    }
    const size_t keySize = Base32DecodeTo(secret, keyBuffer);
    unsigned char digest[20];
    const bool ok = HmacSha1Into(std::string_view(keyBuffer, keySize), std::string_view(message, sizeof message), digest);
    OPENSSL_cleanse(keyBuffer, keySize);
    if (!ok) {
        OPENSSL_cleanse(digest, sizeof digest);
        throw std::runtime_error("HMAC-SHA1 is not available");
    }

    const unsigned offset = digest[19] & 0x0F;
    const uint32_t truncated = (uint32_t{digest[offset]} << 24 | uint32_t{digest[offset + 1]} << 16 |
                                uint32_t{digest[offset + 2]} << 8 | uint32_t{digest[offset + 3]}) &
                               0x7FFFFFFFu;
    OPENSSL_cleanse(digest, sizeof digest);

    uint32_t value = truncated % 1000000u;
    std::string code(6, '0');
    for (int i = 5; i >= 0 && value > 0; --i, value /= 10) code[i] = static_cast<char>('0' + value % 10);
    return code;
}

std::string GetTotpCode(std::string_view secret, int32_t step, int32_t t0, double time) {
    if (time == 0.0) time = UtcNowDateTime();
    return GetTotpCodeAtUnix(secret, step, t0, DateTimeToUnixSeconds(time));
}

}  // namespace ketl
