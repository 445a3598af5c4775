// A later start (or any process of the user) writes these bytes to the running instance: any
// stream must be taken apart without harm, and nothing over the bound may come out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/handover_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ketl::THandoverReader reader;
    // Fed in two pieces, as a socket may deliver them.
    const size_t cut = size == 0 ? 0 : data[0] % size;
    reader.Feed(bytes.substr(0, cut));
    while (auto message = reader.Next()) {
        if (message->Data.size() > ketl::kMaxHandoverText) std::abort();
    }
    reader.Feed(bytes.substr(cut));
    while (auto message = reader.Next()) {
        if (message->Data.size() > ketl::kMaxHandoverText) std::abort();
        (void)ketl::HandoverLink(message->Data);
    }
    return 0;
}
