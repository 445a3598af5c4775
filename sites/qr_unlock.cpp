/*
 * Lower-cases a name's ASCII letters, then matches its upper-case SHA-1 hex against the digest
 * exactly, so a lower-case digest never matches.
 */
#include "sites/qr_unlock.h"

#include <string>

#include "storage/crypto_service.h"

namespace ketl {

bool QrUnlockedFor(std::string_view computerName, std::string_view digest) {
    std::string lowered(computerName);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return Sha1Hex(lowered) == digest;
}

}  // namespace ketl
