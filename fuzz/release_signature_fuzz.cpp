// Signature files come from the update server: any bytes must be refused or read as exactly one
// signature, and no signature read from them may verify a file it was not made for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/release_signature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto signature = ketl::ParseSignatureFile(body, &why);
    if (!signature) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (signature->size() != ketl::kEd25519SignatureSize || size > ketl::kMaxSignatureFileSize) std::abort();
    // A fixed key: a forged signature must not verify the file.
    static const std::string publicKey(ketl::kEd25519PublicKeySize, '\x42');
    if (ketl::VerifyEd25519(publicKey, "the program's bytes", *signature)) std::abort();
    return 0;
}
