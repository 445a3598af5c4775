// The command line is typed or pasted by the user: any words must parse or be refused with a
// usage error, never crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Words separated by zero bytes, as argv hands them over.
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> words;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = text.find('\0', start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const ketl::cli::CommandArgs args(words.begin(), words.end());
    try {
        const auto options = ketl::cli::ParseOptions(
            args, {ketl::cli::kAtOption, ketl::cli::kStoreOption, ketl::cli::kPngOption, {"--flag", false}});
        if (auto at = options.Value("--at")) (void)ketl::cli::ParseUnixSeconds(*at);
    } catch (const ketl::cli::UsageError&) {
    }
    return 0;
}
