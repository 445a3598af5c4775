// Request paths come from anyone who can reach the reference server: whatever the path, the
// file it resolves to lies inside the served folder and is reached without a hidden segment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "update/server/update_server.h"

namespace {

// A served folder with a file, a hidden file and a link out, made once.
const std::string& Root() {
    static const std::string root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ketl-fuzz-www-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        std::filesystem::create_directories(pattern + "/updates/authenticator");
        std::ofstream(pattern + "/updates/authenticator/Authenticator.zbin") << "x";
        std::ofstream(pattern + "/.hidden") << "x";
        std::error_code ec;
        std::filesystem::create_symlink("/etc/passwd", pattern + "/updates/link", ec);
        return pattern;
    }();
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const auto file = ketl::ResolveServedFile(Root(), path);
    if (!file) return 0;
    if (file->rfind(Root() + "/", 0) != 0) std::abort();
    const std::string rest = file->substr(Root().size());
    if (rest.find("/.") != std::string::npos || rest.find("//") != std::string::npos) std::abort();
    if (rest != "/updates/authenticator/Authenticator.zbin") std::abort();
    return 0;
}
