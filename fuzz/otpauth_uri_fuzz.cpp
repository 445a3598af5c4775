// otpauth links come from the clipboard, from other programs and from pasted text: any bytes
// must read without harm, and a site read from a link must survive being written as a link
// and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "otp/base32.h"
#include "sites/otpauth_uri.h"
#include "support/text_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const ketl::OtpauthReading reading = ketl::ReadOtpauthUri(input);
    switch (reading.Status) {
        case ketl::OtpauthStatus::NotALink:
            if (!reading.Name.empty() || !reading.Secret.empty() || !reading.Message.empty()) std::abort();
            return 0;
        case ketl::OtpauthStatus::Refused:
            if (reading.Message.empty() || !reading.Name.empty() || !reading.Secret.empty()) std::abort();
            return 0;
        case ketl::OtpauthStatus::Read:
            break;
    }
    if (!reading.Message.empty() || size > ketl::kMaxOtpauthLinkLength) std::abort();

    const std::string link = ketl::BuildOtpauthUri(reading.Name, reading.Secret);
    const ketl::OtpauthReading again = ketl::ReadOtpauthUri(link);
    if (again.Status == ketl::OtpauthStatus::Refused && link.size() > ketl::kMaxOtpauthLinkLength) return 0;
    // An empty label with an issuer gives a name with a leading blank, which a label loses.
    if (again.Status != ketl::OtpauthStatus::Read || again.Name != ketl::Trim(reading.Name)) std::abort();
    if (again.Secret != ketl::Base32Encode(ketl::Base32Decode(reading.Secret), 0)) std::abort();
    return 0;
}
