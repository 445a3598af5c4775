#include <gtest/gtest.h>

#include <string>

#include "net/http_session.h"
#include "net/http_url.h"

namespace ketl {
namespace {

struct SplitCase {
    const char* url;
    bool secure;
    const char* host;
    int port;
    const char* path;
};

TEST(HttpUrl, SplitsSchemeHostPortAndPath) {
    const SplitCase cases[] = {
        {"http://example.org/a/b?x=1", false, "example.org", 80, "/a/b?x=1"},
        {"https://example.org/file.bin", true, "example.org", 443, "/file.bin"},
        // The scheme test is case-sensitive: capitals mean plain HTTP on port 80.
        {"HTTPS://example.org/x", false, "example.org", 80, "/x"},
        {"Https://example.org/x", false, "example.org", 80, "/x"},
        // Anything that does not start with "https" is plain HTTP.
        {"ftp://example.org/x", false, "example.org", 80, "/x"},
        // Nothing after the host, or not even a third "/".
        {"http://example.org/", false, "example.org", 80, "/"},
        {"http://example.org", false, "example.org", 80, "/"},
        {"http:/", false, "", 80, "/"},
        {"", false, "", 80, "/"},
        // The rest after the third "/" loses blanks and control bytes at both ends only.
        {"http://h/  a b \t\r\n", false, "h", 80, "/a b"},
        {"http://h//x", false, "h", 80, "//x"},
        // A port in the host part; text that is no port number keeps the default.
        {"http://name:8080/p", false, "name", 8080, "/p"},
        {"https://name:8443/p", true, "name", 8443, "/p"},
        {"http://name:abc/p", false, "name", 80, "/p"},
        {"https://name:12x/p", true, "name", 443, "/p"},
        {"http://name:/p", false, "name", 80, "/p"},
        {"http://name:0/p", false, "name", 80, "/p"},
        {"http://name:65535/p", false, "name", 65535, "/p"},
        {"http://name:65536/p", false, "name", 80, "/p"},
        {"http://name:-1/p", false, "name", 80, "/p"},
        // Only the first ":" counts.
        {"http://name:81:82/p", false, "name", 80, "/p"},
    };
    for (const auto& c : cases) {
        const HttpUrlParts parts = SplitHttpUrl(c.url);
        EXPECT_EQ(parts.Secure, c.secure) << c.url;
        EXPECT_EQ(parts.Host, c.host) << c.url;
        EXPECT_EQ(parts.Port, c.port) << c.url;
        EXPECT_EQ(parts.Path, c.path) << c.url;
    }
}

TEST(HttpUrl, TransferUrlEncodesOnlyBytesARequestLineCannotHold) {
    HttpUrlParts parts{false, "h", 8080, "/a b/%41?q=\x01\xC3\xA9&r=~"};
    EXPECT_EQ(TransferUrl(parts), "http://h:8080/a%20b/%41?q=%01%C3%A9&r=~");
    parts = {true, "h", 443, "/"};
    EXPECT_EQ(TransferUrl(parts), "https://h:443/");
}

// A host part is a name and nothing else: bytes that would make the rest of it user
// information, a query or a fragment are encoded, so the library refuses the address.
TEST(HttpUrl, TransferUrlKeepsTheHostPartOneName) {
    const std::pair<const char*, const char*> cases[] = {
        {"nobody@127.0.0.1", "http://nobody%40127.0.0.1:80/"},
        {"h?x", "http://h%3Fx:80/"},
        {"h#x", "http://h%23x:80/"},
        {"h\\x", "http://h%5Cx:80/"},
        {"a b", "http://a%20b:80/"},
        {"Sub-1.example_x~", "http://Sub-1.example_x~:80/"},
        {"\xC3\xA9.example", "http://\xC3\xA9.example:80/"},
    };
    for (const auto& [host, url] : cases) {
        EXPECT_EQ(TransferUrl({false, host, 80, "/"}), url) << host;
    }
}

TEST(HttpSession, ProgramTitleKeepsFirstCharacterAndLowersTheRest) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/Authenticator", "Authenticator"},
        {"/opt/ketl/KETL-Auth.EXE", "Ketl-auth"},
        {"/x/authenticator-cli", "authenticator-cli"},
        {"/x/archive.tar.gz", "archive.tar"},
        {"/x/.hidden", ".hidden"},
        {"NoFolder", "Nofolder"},
        {"", ""},
    };
    for (const auto& [path, title] : cases) {
        EXPECT_EQ(ProgramTitle(path), title) << path;
    }
}

}  // namespace
}  // namespace ketl
