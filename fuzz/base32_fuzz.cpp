// Base32 takes secrets typed or pasted by the user: any bytes must decode without harm, and
// what is encoded must decode to the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "otp/base32.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string decoded = ketl::Base32Decode(input);
    if (decoded.size() > ketl::Base32DecodedMaxSize(input)) std::abort();

    const std::string encoded = ketl::Base32Encode(input, static_cast<int>(size % 6));
    if (ketl::Base32Decode(encoded) != input) std::abort();
    return 0;
}
