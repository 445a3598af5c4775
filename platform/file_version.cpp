#include "platform/file_version.h"

#include <filesystem>
#include <strings.h>
#include <system_error>

#include "ketl_config.h"

namespace ketl {

namespace {

bool IsVersionKey(const std::string& key) {
    return strcasecmp(key.c_str(), "FileVersion") == 0 || strcasecmp(key.c_str(), "ProductVersion") == 0;
}

// Same file as the running program (also through links); false on any error.
bool IsOwnProgram(const std::string& fileName) {
    std::error_code error;
    return !fileName.empty() && std::filesystem::equivalent(fileName, "/proc/self/exe", error) && !error;
}

}  // namespace

std::string FileVersionString(const std::string& fileName, const std::string& key) {
    if (IsVersionKey(key) && IsOwnProgram(fileName)) {
        return KETL_VERSION;
    }
    return {};
}

}  // namespace ketl
