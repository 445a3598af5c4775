// Update files come from the server: any bytes must either unpack within the bound or be
// refused with EDecompressError, never crash or run away with memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/decompress_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kBound = 1 << 20;
    try {
        const auto out = ketl::DecompressText(
            std::string_view(reinterpret_cast<const char*>(data), size), kBound);
        if (out.size() > kBound) std::abort();
    } catch (const ketl::EDecompressError&) {
    }
    return 0;
}
