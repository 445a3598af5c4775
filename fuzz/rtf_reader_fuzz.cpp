// The update description comes from the server: any bytes must read (or be refused) without
// crashing or looping, and the text read can never outgrow the document by much.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/rtf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view rtf(reinterpret_cast<const char*>(data), size);
    const auto doc = ketl::ReadRtf(rtf);
    // Every input byte gives at most one character of up to 4 UTF-8 bytes.
    if (doc && doc->PlainText().size() > 4 * size + 4 * doc->Paragraphs.size()) std::abort();
    return 0;
}
