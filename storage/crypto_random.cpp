// Random bytes and the destruction of strings that held secrets.
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>

#include "ketl_config.h"
#include "storage/crypto_service.h"

#if HAVE_GETRANDOM
#include <sys/random.h>
#endif

namespace ketl {
namespace {

// Fills from OpenSSL's DRBG (seeded by the OS). False when it cannot: the caller must not use the
// bytes then.
bool TryRandomBytes(void* buffer, size_t count) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
        if (RAND_bytes(p, chunk) != 1) return false;
        p += chunk;
        count -= static_cast<size_t>(chunk);
    }
    return true;
}

bool TryOsRandom(void* buffer, size_t count) {
#if HAVE_GETRANDOM
    auto* p = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const ssize_t got = getrandom(p, count, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += got;
        count -= static_cast<size_t>(got);
    }
    return true;
#else
    return TryRandomBytes(buffer, count);
#endif
}

}  // namespace

std::string RandomBytes(size_t count) {
    std::string bytes(count, '\0');
    if (!TryRandomBytes(bytes.data(), count)) {
        // Never hand out bytes that someone could predict.
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw EPlatformError(kNteFail);
    }
    return bytes;
}

std::string RandomText(size_t length, std::string_view allowed) {
    if (length == 0) return {};
    if (allowed.empty()) throw std::invalid_argument("RandomText: no allowed characters");
    std::array<bool, 256> isAllowed{};
    for (unsigned char c : allowed) isAllowed[c] = true;

    std::string text(length, '\0');
    size_t filled = 0;
    while (filled < length) {
        std::string draw = RandomBytes(length);
        for (size_t i = 0; i < draw.size() && filled < length; ++i) {
            if (isAllowed[static_cast<unsigned char>(draw[i])]) text[filled++] = draw[i];
        }
        OPENSSL_cleanse(draw.data(), draw.size());
    }
    return text;
}

// Overwrites memory that held a secret. The bytes only have to be unrelated to what was there,
// so a per-thread generator seeded once from the OS is enough; asking the OS for every pass of
// every wipe costs more than the decryption it follows.
void FillRandom(void* buffer, size_t count) {
    if (count == 0) return;
    thread_local std::mt19937_64 generator = [] {
        std::array<std::mt19937_64::result_type, 4> seed{};
        if (!TryOsRandom(seed.data(), sizeof seed)) {
            seed[0] = static_cast<std::mt19937_64::result_type>(
                std::chrono::steady_clock::now().time_since_epoch().count());
        }
        std::seed_seq sequence(seed.begin(), seed.end());
        OPENSSL_cleanse(seed.data(), sizeof seed);
        return std::mt19937_64(sequence);
    }();
    auto* p = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const uint64_t word = generator();
        const size_t n = count < sizeof word ? count : sizeof word;
        std::memcpy(p, &word, n);
        p += n;
        count -= n;
    }
}

void BurnString(std::string& s, int passes) {
    if (s.empty()) return;
    for (int i = 0; i < passes; ++i) {
        if (!TryRandomBytes(s.data(), s.size())) break;
    }
    std::memset(s.data(), 0xFF, s.size());
    OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

void WipeString(std::string& s, int passes) {
    for (int i = 0; i < passes; ++i) FillRandom(s.data(), s.size());
    s.clear();
}

}  // namespace ketl
