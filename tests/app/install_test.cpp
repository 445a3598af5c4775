// `cmake --install` into a temporary prefix: the desktop's files land in their places, pass the
// desktop's own validators, and the entry hands a clicked link to the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/url_scheme.h"

namespace ketl {
namespace {

namespace fs = std::filesystem;

struct Output {
    int status;
    std::string text;
};

Output RunShell(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return {-1, "popen failed"};
    std::array<char, 512> buffer{};
    std::string text;
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) text += buffer.data();
    return {pclose(pipe), text};
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(InstallTest, PutsProgramsAndDesktopFilesInTheirPlaces) {
    const fs::path prefix = fs::temp_directory_path() / ("ketl-install-" + std::to_string(getpid()));
    fs::remove_all(prefix);
    const Output install = RunShell("cmake --install '" KETL_BUILD_DIR "' --prefix '" + prefix.string() + "'");
    ASSERT_EQ(install.status, 0) << install.text;

    const std::string id(kAppId);
    const fs::path entry = prefix / "share/applications" / (id + ".desktop");
    const fs::path metainfo = prefix / "share/metainfo" / (id + ".metainfo.xml");
    for (const fs::path& file : {prefix / "bin/authenticator", prefix / "bin/authenticator-cli", entry, metainfo,
                                 prefix / "share/icons/hicolor/scalable/apps" / (id + ".svg"),
                                 prefix / "share/icons/hicolor/256x256/apps" / (id + ".png")}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
    // The installed entry is the one a registration run writes, for the installed program: its
    // Exec passes the link (%u), which the validator does not check.
    EXPECT_EQ(Read(entry), SchemeDesktopEntry((prefix / "bin/authenticator").string()));
    EXPECT_NE(Read(entry).find(" %u\n"), std::string::npos);

    if (Have("desktop-file-validate")) {
        const Output valid = RunShell("desktop-file-validate '" + entry.string() + "'");
        EXPECT_EQ(valid.status, 0) << valid.text;
        EXPECT_EQ(valid.text, "") << "hints and warnings count too";
    }
    if (Have("appstreamcli")) {
        const Output valid = RunShell("appstreamcli validate --no-net '" + metainfo.string() + "'");
        EXPECT_EQ(valid.status, 0) << valid.text;
    }
    fs::remove_all(prefix);
}

}  // namespace
}  // namespace ketl
