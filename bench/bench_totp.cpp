// One TOTP code per call: ours against liboath and against the floor (one OpenSSL HMAC-SHA1 over
// the 8-byte counter, no Base32 and no truncation), all on the same secret and moment. Also the
// vault decryption of a 32-character secret, which the code list does before every code.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "otp/base32.h"
#include "otp/totp.h"
#include "storage/crypto_service.h"

#if HAVE_LIBOATH
#include <liboath/oath.h>
#endif

namespace {

constexpr const char* kSecret = "JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP";  // 32 characters, 20 key bytes
constexpr long long kUnixTime = 1700000000;
constexpr unsigned kStep = 30;

const std::string& RawKey() {
    static const std::string key = ketl::Base32Decode(kSecret);
    return key;
}

double Moment() { return ketl::UnixSecondsToDateTime(kUnixTime); }

void CounterMessage(unsigned char (&message)[8]) {
    const auto counter = static_cast<uint64_t>(kUnixTime / kStep);
    for (int i = 0; i < 8; ++i) message[i] = static_cast<unsigned char>(counter >> (56 - 8 * i));
}

void BM_GetTotpCode(benchmark::State& state) {
    const double moment = Moment();
    for (auto _ : state) benchmark::DoNotOptimize(ketl::GetTotpCode(kSecret, kStep, 0, moment));
}
BENCHMARK(BM_GetTotpCode)->Unit(benchmark::kNanosecond);

#if HAVE_LIBOATH
void BM_LiboathTotpGenerate(benchmark::State& state) {
    const std::string& key = RawKey();
    char code[7];
    for (auto _ : state) {
        oath_totp_generate(key.data(), key.size(), static_cast<time_t>(kUnixTime), kStep, 0, 6, code);
        benchmark::DoNotOptimize(code);
    }
}
BENCHMARK(BM_LiboathTotpGenerate)->Unit(benchmark::kNanosecond);
#endif

void BM_HmacFloor(benchmark::State& state) {
    const std::string& key = RawKey();
    unsigned char message[8];
    CounterMessage(message);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    for (auto _ : state) {
        HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), message, sizeof message, digest, &size);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_HmacFloor)->Unit(benchmark::kNanosecond);

// Our HMAC alone, to show what GetTotpCode adds around it (Base32, truncation, the text).
void BM_HmacSha1Into(benchmark::State& state) {
    const std::string& key = RawKey();
    unsigned char message[8];
    CounterMessage(message);
    const std::string_view text(reinterpret_cast<const char*>(message), sizeof message);
    unsigned char digest[20];
    for (auto _ : state) {
        ketl::HmacSha1Into(key, text, digest);
        benchmark::DoNotOptimize(digest);
    }
}
BENCHMARK(BM_HmacSha1Into)->Unit(benchmark::kNanosecond);

void BM_VaultDecrypt(benchmark::State& state) {
    const std::string password = "0123456789ABCDEF:built-in:FEDCBA9876543210";
    const std::string cipher = ketl::VaultEncrypt(kSecret, password);
    for (auto _ : state) benchmark::DoNotOptimize(ketl::VaultDecrypt(cipher, password));
}
BENCHMARK(BM_VaultDecrypt)->Unit(benchmark::kNanosecond);

// The inputs must give the same code everywhere, or the comparison means nothing.
bool SameResults() {
    const std::string ours = ketl::GetTotpCode(kSecret, kStep, 0, Moment());
    bool same = ours.size() == 6;
#if HAVE_LIBOATH
    char code[7] = {};
    oath_init();
    same = same && oath_totp_generate(RawKey().data(), RawKey().size(), static_cast<time_t>(kUnixTime), kStep, 0,
                                      6, code) == OATH_OK &&
           ours == code;
#endif
    const std::string cipher = ketl::VaultEncrypt(kSecret, "pw");
    return same && ketl::VaultDecrypt(cipher, "pw") == kSecret;
}

// Passes every report on to the usual display and keeps each case's CPU time per call (the median
// of its repetitions when there are several). CPU time, because other work on the machine
// stretches wall time unevenly between cases.
class RatioReporter : public benchmark::BenchmarkReporter {
public:
    explicit RatioReporter(benchmark::BenchmarkReporter* display) : display_(display) {}
    bool ReportContext(const Context& context) override { return display_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.error_occurred || run.iterations == 0) continue;
            const double ns = run.cpu_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) samples_[name].push_back(ns);
            else if (run.aggregate_name == "median") medians_[name] = run.GetAdjustedCPUTime();
        }
        display_->ReportRuns(runs);
    }
    void Finalize() override { display_->Finalize(); }

    void PrintRatios() const {
        const auto ratio = [&](const char* a, const char* b, const char* target) {
            const double x = NsPerCall(a);
            const double y = NsPerCall(b);
            if (x <= 0 || y <= 0) return;
            std::printf("%-22s / %-22s = %.2f  (%s)\n", a, b, x / y, target);
        };
        std::fflush(stdout);
        std::printf("\nRatios of CPU time per call:\n");
        ratio("BM_GetTotpCode", "BM_LiboathTotpGenerate", "target <= 1.0");
        ratio("BM_GetTotpCode", "BM_HmacFloor", "target <= 1.5");
    }

private:
    double NsPerCall(const std::string& name) const {
        // Aggregates come in the display's time unit; every case here reports nanoseconds.
        if (const auto m = medians_.find(name); m != medians_.end()) return m->second;
        const auto s = samples_.find(name);
        if (s == samples_.end() || s->second.empty()) return 0;
        std::vector<double> sorted = s->second;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }

    benchmark::BenchmarkReporter* display_;
    std::map<std::string, std::vector<double>> samples_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ketl::InitCryptoService();
    if (!SameResults()) {
        std::fprintf(stderr, "bench_totp: the cases disagree on the code; not measuring\n");
        return 1;
    }
#if !HAVE_LIBOATH
    std::printf("liboath was not found at build time: the oath_totp_generate case is left out "
                "(bench/setup.sh installs liboath-dev).\n");
#endif
    RatioReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
