// One code refresh over 1,000 stored sites (reveal each secret, compute its code, wipe), as the
// window does at every step change, against the floor: per site only the OpenSSL calls the
// refresh cannot do without, with algorithms and contexts made once: SHA-512 of the site password,
// AES-256-CBC decryption of the stored bytes, HMAC-SHA1 of the counter.
//
// BM_RefreshOverFloor runs both back to back in every iteration, so they share the machine's
// state, and reports ours / floor in thread CPU time as the counter "ratio" (target: 1.5 or less).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "otp/base32.h"
#include "otp/datetime.h"
#include "sites/site_code.h"
#include "storage/crypto_service.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"

namespace {

constexpr int kSites = 1000;
constexpr long long kUnixTime = 1700000000;
constexpr const char* kLogin = "bench-user";

struct Fixture {
    std::string folder;
    std::shared_ptr<ketl::TKvStore> store;
    std::unique_ptr<ketl::TSiteVault> vault;
    std::vector<ketl::StoredSite> sites;  // as the window holds them: encrypted bytes
    // For the floor: the site password and each secret's key bytes.
    std::string sitePassword;
    std::vector<std::string> rawKeys;
    EVP_MD* sha512 = nullptr;
    EVP_MD* sha1 = nullptr;
    EVP_CIPHER* aes256 = nullptr;
    EVP_CIPHER_CTX* cipherCtx = nullptr;
    EVP_MD_CTX* mdCtx = nullptr;

    Fixture() {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/ketl-bench-XXXXXX";
        if (!::mkdtemp(folder.data())) throw std::runtime_error("mkdtemp failed");
        store = ketl::TKvStore::Open(folder + "/store.sqlite");
        const ketl::RegRoot root{store, ketl::HKEY_CURRENT_USER};
        vault = std::make_unique<ketl::TSiteVault>(root, kLogin);
        {
            ketl::TStoreTransaction txn(*store);  // one commit for the whole set-up
            for (int i = 0; i < kSites; ++i) {
                const std::string secret = ketl::RandomText(32, "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567");
                vault->WriteSite("site " + std::to_string(i), vault->EncryptSecret(secret));
                rawKeys.push_back(ketl::Base32Decode(secret));
            }
            txn.Commit();
        }
        sites = vault->LoadSites();
        // The site password from the stored key, as the vault builds it.
        const std::string keyPassword = std::string(ketl::BuiltInKey) + ketl::MachineBinding(kLogin);
        const std::string master =
            ketl::VaultDecrypt(ketl::ReadRegBinary(root, ketl::kAppKeyPath, "Key", ""), keyPassword);
        sitePassword = master + std::string(ketl::BuiltInKey) + ketl::MachineBinding(kLogin);
        sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
        sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
        cipherCtx = EVP_CIPHER_CTX_new();
        mdCtx = EVP_MD_CTX_new();
    }
    ~Fixture() {
        EVP_MD_CTX_free(mdCtx);
        EVP_CIPHER_CTX_free(cipherCtx);
        EVP_CIPHER_free(aes256);
        EVP_MD_free(sha1);
        EVP_MD_free(sha512);
        vault.reset();
        store.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixture& Sites() {
    static Fixture fixture;
    return fixture;
}

double Moment() { return ketl::UnixSecondsToDateTime(kUnixTime); }

// Ours: what the window's tick does for every row.
void Refresh(const Fixture& f, double moment) {
    for (const auto& site : f.sites) benchmark::DoNotOptimize(ketl::SiteCode(*f.vault, site.Secret, moment));
}

unsigned int Digest(EVP_MD_CTX* ctx, const EVP_MD* md, const unsigned char* a, size_t aSize,
                    const unsigned char* b, size_t bSize, unsigned char* out) {
    unsigned int size = 0;
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, a, aSize);
    if (bSize > 0) EVP_DigestUpdate(ctx, b, bSize);
    EVP_DigestFinal_ex(ctx, out, &size);
    return size;
}

// The floor for one site, on contexts made once: SHA-512 of the password, AES-256-CBC with its
// first 32 bytes, HMAC-SHA1 as its two SHA-1 passes over the padded key (cheaper than OpenSSL's
// HMAC(), which goes through the MAC layer). Returns the decrypted length so nothing is dropped.
int FloorOne(const Fixture& f, size_t i, const unsigned char (&counter)[8]) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    const auto* password = reinterpret_cast<const unsigned char*>(f.sitePassword.data());
    Digest(f.mdCtx, f.sha512, password, f.sitePassword.size(), nullptr, 0, digest);
    static const unsigned char kZeroIv[16] = {};
    EVP_DecryptInit_ex2(f.cipherCtx, f.aes256, digest, kZeroIv, nullptr);
    const std::string& cipher = f.sites[i].Secret;
    unsigned char plain[256];
    int written = 0;
    int last = 0;
    EVP_DecryptUpdate(f.cipherCtx, plain, &written, reinterpret_cast<const unsigned char*>(cipher.data()),
                      static_cast<int>(cipher.size()));
    EVP_DecryptFinal_ex(f.cipherCtx, plain + written, &last);

    unsigned char pad[64] = {};
    const std::string& key = f.rawKeys[i];
    std::memcpy(pad, key.data(), key.size());
    for (auto& b : pad) b ^= 0x36;
    unsigned char inner[EVP_MAX_MD_SIZE];
    const unsigned int innerSize = Digest(f.mdCtx, f.sha1, pad, sizeof pad, counter, sizeof counter, inner);
    for (auto& b : pad) b ^= 0x36 ^ 0x5C;
    unsigned char mac[EVP_MAX_MD_SIZE];
    Digest(f.mdCtx, f.sha1, pad, sizeof pad, inner, innerSize, mac);
    benchmark::DoNotOptimize(mac);
    return written + last;
}

void Floor(const Fixture& f) {
    unsigned char counter[8] = {};
    const auto steps = static_cast<uint64_t>(kUnixTime / 30);
    for (int b = 0; b < 8; ++b) counter[b] = static_cast<unsigned char>(steps >> (56 - 8 * b));
    for (size_t i = 0; i < f.sites.size(); ++i) benchmark::DoNotOptimize(FloorOne(f, i, counter));
}

void BM_VaultRefresh(benchmark::State& state) {
    const Fixture& f = Sites();
    const double moment = Moment();
    for (auto _ : state) Refresh(f, moment);
    state.counters["sites"] = kSites;
}
BENCHMARK(BM_VaultRefresh)->Unit(benchmark::kMillisecond);

void BM_RefreshFloor(benchmark::State& state) {
    const Fixture& f = Sites();
    for (auto _ : state) Floor(f);
    state.counters["sites"] = kSites;
}
BENCHMARK(BM_RefreshFloor)->Unit(benchmark::kMillisecond);

// Part of BM_VaultRefresh, shown alone: wiping each revealed secret (WipeString, 3 passes of
// random bytes from the per-thread generator).
void BM_WipeRevealedSecrets(benchmark::State& state) {
    std::string secret;
    for (auto _ : state) {
        for (int i = 0; i < kSites; ++i) {
            secret.assign(32, 'A');
            ketl::WipeString(secret, 3);
        }
    }
    state.counters["sites"] = kSites;
}
BENCHMARK(BM_WipeRevealedSecrets)->Unit(benchmark::kMillisecond);

// CPU time of this thread: other processes on the machine do not count against either side.
double ThreadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_RefreshOverFloor(benchmark::State& state) {
    const Fixture& f = Sites();
    const double moment = Moment();
    double ours = 0;
    double floor = 0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        Refresh(f, moment);
        const double t1 = ThreadSeconds();
        Floor(f);
        ours += t1 - t0;
        floor += ThreadSeconds() - t1;
    }
    state.counters["ratio"] = ours / floor;
}
BENCHMARK(BM_RefreshOverFloor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Both sides must do real work on the same data, or the comparison means nothing.
bool SameWork() {
    const Fixture& f = Sites();
    if (f.sites.size() != static_cast<size_t>(kSites)) return false;
    unsigned char counter[8] = {};
    for (size_t i = 0; i < f.sites.size(); ++i) {
        const std::string code = ketl::SiteCode(*f.vault, f.sites[i].Secret, Moment());
        if (code.size() != 6 || code == "Error" || FloorOne(f, i, counter) != 32) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ketl::InitCryptoService();
    if (!SameWork()) {
        std::fprintf(stderr, "bench_vault_refresh: the set-up is wrong; not measuring\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
