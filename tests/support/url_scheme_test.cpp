/*
 * Checks registration of the program as the handler for otpauth links under the XDG conventions.
 * String functions come first: WithSchemeDefault rewrites mimeapps.list text, SchemeDefaultIn
 * reads the handler back, and SchemeDesktopEntry builds the desktop entry. RegistrationTest then
 * runs RegisterUrlScheme and UrlSchemeRegistered against private data and config folders under the
 * temporary directory. Where xdg-mime or desktop-file-validate is installed, it also asks them to
 * confirm the result.
 */
#include "platform/url_scheme.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ketl {
namespace {

namespace fs = std::filesystem;

// The entry's file name is built from the application id; kOurLine is the exact line expected in
// the defaults section.
const std::string kOurs = std::string(kAppId) + ".desktop";
const std::string kOurLine = "x-scheme-handler/otpauth=" + kOurs;

// Only the otpauth line in [Default Applications] is touched. An existing one is replaced where it
// stands; a new one goes after the section's last entry, before any blank line leading to the next
// section. A missing section is added at the end after a blank line. Extra otpauth lines in that
// section are dropped, even with blanks around the equals sign, while other sections, comments and
// blanks stay.
TEST(MimeappsListTest, OnlyTheOtpauthDefaultChanges) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const Case cases[] = {
        {"empty file", "", "[Default Applications]\n" + kOurLine + "\n"},
        {"no defaults section",
         "[Added Associations]\ntext/plain=editor.desktop;\n",
         "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n" + kOurLine + "\n"},
        {"other handler replaced in place",
         "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/otpauth=other.desktop\n"
         "image/png=viewer.desktop\n",
         "[Default Applications]\ntext/html=browser.desktop\n" + kOurLine + "\nimage/png=viewer.desktop\n"},
        {"added after the section's last entry, before the next section",
         "[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\nimage/png=viewer.desktop;\n",
         "[Default Applications]\ntext/html=browser.desktop\n" + kOurLine +
             "\n\n[Added Associations]\nimage/png=viewer.desktop;\n"},
        {"a line of the type in another section is not ours to change",
         "[Added Associations]\nx-scheme-handler/otpauth=other.desktop;\n[Default Applications]\n",
         "[Added Associations]\nx-scheme-handler/otpauth=other.desktop;\n[Default Applications]\n" + kOurLine + "\n"},
        {"a repeated line would override ours and goes",
         "[Default Applications]\nx-scheme-handler/otpauth=a.desktop\nx-scheme-handler/otpauth = b.desktop\n",
         "[Default Applications]\n" + kOurLine + "\n"},
        {"comments, blanks and a missing final newline are kept",
         "# mine\n[Default Applications]\n\n  # keep\ntext/html=browser.desktop",
         "# mine\n[Default Applications]\n\n  # keep\ntext/html=browser.desktop\n" + kOurLine + "\n"},
        {"already ours", "[Default Applications]\n" + kOurLine + "\n", "[Default Applications]\n" + kOurLine + "\n"},
    };
    // Each result must read back as ours and be a fixed point, so registering again never piles up
    // lines.
    for (const Case& c : cases) {
        const std::string after = WithSchemeDefault(c.before, kOurs);
        EXPECT_EQ(after, c.after) << c.name;
        EXPECT_EQ(SchemeDefaultIn(after), kOurs) << c.name;
        EXPECT_EQ(WithSchemeDefault(after, kOurs), after) << c.name << ": a second run changes nothing";
    }
}

// The value may list several entries separated by semicolons; only the first counts, and only
// inside the defaults section.
TEST(MimeappsListTest, TheDefaultIsTheFirstEntryOfTheDefaultsSection) {
    EXPECT_EQ(SchemeDefaultIn("[Default Applications]\nx-scheme-handler/otpauth=a.desktop;b.desktop;\n"),
              "a.desktop");
    EXPECT_EQ(SchemeDefaultIn("[Added Associations]\nx-scheme-handler/otpauth=a.desktop;\n"), "");
    EXPECT_EQ(SchemeDefaultIn(""), "");
}

// Returns what follows Exec= on the first such line, or empty when there is none.
std::string ExecLine(const std::string& entry) {
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("Exec=")) return line.substr(5);
    }
    return {};
}

// Exec values follow desktop entry quoting. A path with a blank is wrapped in quotes, and a
// percent is doubled so it is not read as a field code. Inside quotes, $ and " get a backslash
// that is itself written doubled; %u passes the link as one argument.
TEST(SchemeDesktopEntryTest, ExecPassesTheLinkAndQuotesTheProgram) {
    struct Case {
        const char* path;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/authenticator", "/usr/bin/authenticator %u"},
        {"/home/a b/authenticator", "\"/home/a b/authenticator\" %u"},
        {"/opt/100%/authenticator", "/opt/100%%/authenticator %u"},
        {"/opt/$x\"y/auth", "\"/opt/\\\\$x\\\\\"y/auth\" %u"},
    };
    for (const Case& c : cases) {
        const std::string entry = SchemeDesktopEntry(c.path);
        EXPECT_EQ(ExecLine(entry), c.exec) << c.path;
        EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/otpauth;\n"), std::string::npos) << c.path;
    }
}

class RegistrationTest : public ::testing::Test {
protected:
    // The process id keeps concurrent runs apart, and the first removal clears leftovers from an
    // aborted run. folders_ takes the data home first and the config home second.
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("ketl-scheme-" + std::to_string(getpid()));
        fs::remove_all(root_);
        folders_ = {(root_ / "data").string(), (root_ / "config").string()};
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Runs a command with the test's XDG folders; returns its first output line.
    std::string Run(const std::string& command) {
        // Points the child at the test folders, keeps system data at /usr/share and clears the
        // desktop name. Standard error is merged so a tool's complaint shows up as output.
        const std::string line = "XDG_DATA_HOME='" + folders_.DataHome + "' XDG_CONFIG_HOME='" +
                                 folders_.ConfigHome + "' XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP= " +
                                 command + " 2>&1";
        FILE* pipe = popen(line.c_str(), "r");
        if (pipe == nullptr) return "popen failed";
        std::array<char, 512> buffer{};
        std::string output;
        while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
        const int status = pclose(pipe);
        // A nonzero wait status is appended so a failure cannot pass as matching output. Trailing
        // newlines are then dropped so the result compares against one line.
        if (status != 0) output += "[exit " + std::to_string(status) + "]";
        while (!output.empty() && output.back() == '\n') output.pop_back();
        return output;
    }

    fs::path root_;
    XdgFolders folders_;
};

TEST_F(RegistrationTest, MakesOurEntryTheHandlerAndKeepsForeignLines) {
    fs::create_directories(root_ / "config");
    const std::string foreign = "[Default Applications]\ntext/html=browser.desktop\n\n[Added Associations]\n"
                                "image/png=viewer.desktop;\n";
    std::ofstream(root_ / "config" / "mimeapps.list") << foreign;
    EXPECT_FALSE(UrlSchemeRegistered(folders_));

    // The foreign lines must come through exactly as WithSchemeDefault would leave them.
    ASSERT_TRUE(RegisterUrlScheme(folders_, "/opt/ketl/authenticator"));
    EXPECT_TRUE(UrlSchemeRegistered(folders_));
    EXPECT_EQ(Read(root_ / "config" / "mimeapps.list"), WithSchemeDefault(foreign, kOurs));

    const fs::path entry = root_ / "data" / "applications" / kOurs;
    EXPECT_EQ(Read(entry), SchemeDesktopEntry("/opt/ketl/authenticator"));
    // The entry must be mode 0644: readable by all, writable only by its owner.
    EXPECT_EQ(fs::status(entry).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

    // These checks run only where the tools are installed; desktop-file-validate prints nothing
    // for a valid file.
    if (std::system("command -v xdg-mime >/dev/null 2>&1") == 0) {
        EXPECT_EQ(Run("xdg-mime query default x-scheme-handler/otpauth"), kOurs);
    }
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") == 0) {
        EXPECT_EQ(Run("desktop-file-validate '" + entry.string() + "'"), "");
    }
}

// Registration must write through a symbolic link to its target rather than replace the link with
// a plain file.
TEST_F(RegistrationTest, ALinkedMimeappsListStaysALink) {
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "dotfiles");
    std::ofstream(root_ / "dotfiles" / "mimeapps.list") << "[Default Applications]\ntext/html=b.desktop\n";
    fs::create_symlink(root_ / "dotfiles" / "mimeapps.list", root_ / "config" / "mimeapps.list");

    ASSERT_TRUE(RegisterUrlScheme(folders_, "/opt/ketl/authenticator"));
    EXPECT_TRUE(fs::is_symlink(root_ / "config" / "mimeapps.list"));
    EXPECT_EQ(Read(root_ / "dotfiles" / "mimeapps.list"),
              "[Default Applications]\ntext/html=b.desktop\n" + kOurLine + "\n");
}

// A newline cannot be written into an Exec line, so registration fails. The absent data folder
// shows it fails before creating anything.
TEST_F(RegistrationTest, APathThatCannotBeWrittenIsRefused) {
    EXPECT_FALSE(RegisterUrlScheme(folders_, "/opt/a\nb/authenticator"));
    EXPECT_FALSE(fs::exists(root_ / "data"));
}

}  // namespace
}  // namespace ketl
