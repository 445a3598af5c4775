#pragma once
// How a request address is cut into the parts a connection needs.

#include <cstdint>
#include <string>
#include <string_view>

namespace ketl {

struct HttpUrlParts {
    bool Secure = false;  // the address starts with exactly "https"
    std::string Host;     // "" when the address has no host field
    uint16_t Port = 80;   // 443 for a secure address unless the host part names one
    std::string Path;     // always starts with "/"; holds the query too
};

// Secure when the first five bytes are "https" (case-sensitive); the host part is the third
// "/"-separated field; the path is "/" + the trimmed rest after the third "/". A host part
// "name:port" names the port; a port text that is not a number from 1 to 65535 keeps the
// default.
HttpUrlParts SplitHttpUrl(std::string_view url);

// The address handed to the transfer library: scheme, host, port and the path, in which
// blanks, control bytes and bytes above 0x7E are percent-encoded (no request line may hold
// them raw; everything else, "%" included, is passed as written). In the host, every ASCII
// byte other than a letter, digit, "-", ".", "_" or "~" is percent-encoded, so that a host
// part such as "name@other" or "name?x" is refused as a bad address instead of being read as
// user information or a query that sends the request to another host or port.
std::string TransferUrl(const HttpUrlParts& parts);

}  // namespace ketl
