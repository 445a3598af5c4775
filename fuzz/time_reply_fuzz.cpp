// The time service's reply comes over plain HTTP: any bytes must be taken or refused without
// harm, and what is taken is a moment in the accepted range written only with digits, blanks
// and one decimal separator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "otp/clock_resync.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    for (const std::string_view separator : {std::string_view("."), std::string_view(","),
                                             std::string_view("\xd9\xab"), std::string_view()}) {
        const auto seconds = ketl::ParseServiceTime(body, separator);
        if (!seconds) continue;
        if (!(*seconds >= ketl::kEarliestServiceTime && *seconds < ketl::kLatestServiceTime)) std::abort();
        if (size > ketl::kMaxServiceReplySize) std::abort();
        for (const char c : body) {
            if (c == 'e' || c == 'E' || c == '-' || c == '+') std::abort();
        }
        // A reply read with a point means the same under any user separator.
        if (body.find_first_of(",\xd9") == std::string_view::npos && ketl::ParseServiceTime(body, ".") != seconds) {
            std::abort();
        }
    }
    return 0;
}
