// The listing file comes from the update server: any bytes must split into bounded lines, and
// no line may resolve to a local path outside the program folder that the check would accept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "update/file_entry.h"
#include "update/kv_file_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto lines = ketl::ParseFileListing(body, &why);
    if (!lines) return 0;
    if (lines->size() > ketl::kMaxListingLines) std::abort();
    const std::string appFolder = "/nonexistent-app/folder/";
    for (const std::string& line : *lines) {
        if (line.find_first_of("\r\n") != std::string::npos) std::abort();
        const ketl::FileEntry entry = ketl::SplitFileEntry(line);
        const std::string local = ketl::ResolveLocalPath(entry.Local, appFolder);
        if (ketl::PathInsideFolder(local, appFolder)) {
            // Worked out by the standard library, an accepted path still lies under the folder.
            const std::string normal = std::filesystem::path(local).lexically_normal().string();
            if (normal.rfind(appFolder, 0) != 0 || normal.size() <= appFolder.size()) std::abort();
        }
        (void)ketl::SplitUpdateUrl(line).FileUrl(entry.Remote);
    }
    return 0;
}
