#include "net/http_url.h"

#include <charconv>

#include "support/text_utils.h"

namespace ketl {

namespace {

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

// The port named in the host part, or nothing for a text that is not a port number.
// Port 0 means "the default", as it does to the connection layer.
bool ParsePort(std::string_view text, uint16_t& port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > 65535) {
        return false;
    }
    port = static_cast<uint16_t>(value);
    return true;
}

// Appends text to url with every byte for which encode() holds written as "%" + two hex digits.
template <typename Encode>
void AppendEncoded(std::string& url, std::string_view text, Encode encode) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (encode(byte)) {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0F];
        } else {
            url += c;
        }
    }
}

}  // namespace

HttpUrlParts SplitHttpUrl(std::string_view url) {
    HttpUrlParts parts;
    parts.Secure = url.substr(0, 5) == "https";
    parts.Port = parts.Secure ? kHttpsPort : kHttpPort;

    std::string host = GetField(url, '/', 3);
    size_t slashes = 0;
    size_t restStart = url.size();
    for (size_t i = 0; i < url.size(); ++i) {
        if (url[i] == '/' && ++slashes == 3) {
            restStart = i + 1;
            break;
        }
    }
    parts.Path = "/" + Trim(url.substr(restStart));

    if (const size_t colon = host.find(':'); colon != std::string::npos) {
        ParsePort(std::string_view(host).substr(colon + 1), parts.Port);
        host.resize(colon);
    }
    parts.Host = std::move(host);
    return parts;
}

std::string TransferUrl(const HttpUrlParts& parts) {
    std::string url = parts.Secure ? "https://" : "http://";
    // Bytes above 0x7F stay: they spell an international host name.
    AppendEncoded(url, parts.Host, [](unsigned char byte) {
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                           byte == '_' || byte == '~';
        return byte < 0x80 && !plain;
    });
    url += ':';
    url += std::to_string(parts.Port);
    AppendEncoded(url, parts.Path, [](unsigned char byte) { return byte <= 0x20 || byte >= 0x7F; });
    return url;
}

}  // namespace ketl
