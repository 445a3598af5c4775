// authenticator-cli's link commands as a user runs them (add-uri, rename, uri, qr), each test on
// a store file of its own in a temporary folder; after each command the store is read back
// through the vault. The QR symbols are decoded with a real reader (zbarimg).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/terminal_qr.h"
#include "platform/identity.h"
#include "cli_store_fixture.h"
#include "run_cli.h"
#include "sites/otpauth_uri.h"
#include "sites/qr_symbol.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using test::CliRun;
using ::ketl::testing::FileMode;
using ::ketl::testing::ReadFileBytes;
using ::ketl::testing::TempFolder;
using ::ketl::testing::WriteFileBytes;

// The fixture's shared secret; the add-uri and uri cases show it stored for links carrying
// JBSWY3DPEHPK3PXP.
constexpr const char* kSecret = test::kCliTestSecret;
// A name with ":" and "-" and a secret typed in lower case with spaces.
constexpr const char* kOddName = "Bank:alice-x";
// Kept as typed: Stored() reveals it with its spaces and lower case, while its link form in
// kOddLink is upper case without spaces.
constexpr const char* kOddSecret = "mzxw 6ytb oi";
// In the path ':' becomes %3A and '-' becomes %2D.
constexpr const char* kOddLink = "otpauth://totp/Bank%3Aalice%2Dx?secret=MZXW6YTBOI";

// Exact user-facing messages, looked for as substrings of the error output.
constexpr const char* kInUse = "The site name you've selected is already in use.  Please use another.";
constexpr const char* kNoSuchSite = "There is no site of that name.";

// Decodes a picture file with zbarimg: the one symbol's data, or nullopt when none was found.
std::optional<std::string> DecodeQr(const std::string& picture) {
    // The picture path is wrapped in single quotes for the shell. -Sdisable followed by
    // -Sqrcode.enable limits decoding to QR symbols, --raw prints only the data, and the reader's
    // diagnostics are discarded.
    const std::string command = "zbarimg --quiet --raw -Sdisable -Sqrcode.enable '" + picture + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    char buffer[4096];
    // Reads the whole output in 4096-byte chunks until fread returns 0.
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    // Any non-zero exit status from the reader, or a failed pclose, counts as nothing decoded.
    if (::pclose(pipe) != 0) return std::nullopt;
    // One trailing newline is dropped so the result compares equal to a link.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// Tests that need the reader skip when this path is not executable.
bool HaveZbar() { return ::access("/usr/bin/zbarimg", X_OK) == 0; }

// The module rows a terminal drawing stands for: each text line two rows, each character one
// column. Empty when a character is none of the four the drawing uses.
std::vector<std::vector<bool>> ModulesOfDrawing(const std::string& drawing) {
    std::vector<std::vector<bool>> rows;
    std::istringstream lines(drawing);
    for (std::string line; std::getline(lines, line);) {
        std::vector<bool> upper, lower;
        // A space advances one byte. The other three recognised characters are three-byte
        // sequences, mapped to both halves dark, only the upper half dark, or only the lower half
        // dark.
        for (size_t i = 0; i < line.size();) {
            const std::string_view rest = std::string_view(line).substr(i);
            if (rest.starts_with(" ")) {
                upper.push_back(false), lower.push_back(false), i += 1;
            } else if (rest.starts_with("\xe2\x96\x88")) {
                upper.push_back(true), lower.push_back(true), i += 3;
            } else if (rest.starts_with("\xe2\x96\x80")) {
                upper.push_back(true), lower.push_back(false), i += 3;
            } else if (rest.starts_with("\xe2\x96\x84")) {
                upper.push_back(false), lower.push_back(true), i += 3;
            } else {
                // Any unrecognised character makes the whole result empty, which the row-count
                // assertion in the drawing test then rejects.
                return {};
            }
        }
        // Upper before lower, so text line k yields module rows 2k and 2k+1.
        rows.push_back(upper);
        rows.push_back(lower);
    }
    return rows;
}

// A grey-map picture of module rows, 4 x 4 pixels a module, dark modules black.
void WritePgm(const std::string& file, const std::vector<std::vector<bool>>& rows) {
    constexpr size_t kScale = 4;
    // The width comes from the first row, and every row is written as if it had that length; a
    // 25-module row gives a width of 100 pixels, and no rows give 0 x 0.
    const size_t width = rows.empty() ? 0 : rows[0].size() * kScale;
    // Binary greymap header: the magic, width, height and a maximum grey value of 255, followed by
    // one byte per pixel.
    std::string bytes = "P5\n" + std::to_string(width) + " " + std::to_string(rows.size() * kScale) + "\n255\n";
    for (const auto& row : rows) {
        std::string line;
        // Dark modules become byte 0 and light ones 0xff, each repeated four times across.
        for (const bool dark : row) line.append(kScale, dark ? '\0' : '\xff');
        // The same pixel line is repeated four times so each module is square.
        for (size_t i = 0; i < kScale; ++i) bytes += line;
    }
    WriteFileBytes(file, bytes);
}

class CliLinkTest : public test::CliStoreFixture {
protected:
    // What the store holds: each site's name and its secret text, read through the vault
    // ("(unreadable)" when no key opens it).
    std::map<std::string, std::string> Stored() const {
        // A fresh root is opened on each call, so every check reads the store as the last command
        // left it.
        auto root = OpenRoot();
        TSiteVault vault(root, LoginName());
        std::map<std::string, std::string> sites;
        for (const auto& site : vault.LoadSites()) {
            try {
                sites[site.Name] = vault.RevealSecret(site.Secret);
            } catch (const std::exception&) {
                // A site whose secret cannot be opened stays in the map under a marker instead of
                // failing the whole read.
                sites[site.Name] = "(unreadable)";
            }
        }
        return sites;
    }
    // Each site's name and its stored (encrypted) bytes.
    std::map<std::string, std::string> StoredBytes() const {
        std::map<std::string, std::string> sites;
        // Raw per-site bytes; comparing them shows that a command left the encrypted data
        // unchanged byte for byte.
        for (auto& site : LoadStoredSites(OpenRoot(), false)) sites[site.Name] = site.Secret;
        return sites;
    }
};

TEST_F(CliLinkTest, AddUriStoresWhatTheLinkSays) {
    struct Case {
        const char* what;
        std::string link;
        std::string name;
        std::string secret;
    };
    // The label is percent- and plus-decoded. An issuer is added in parentheses unless it equals
    // the label ignoring case ("shop" against "Shop"). The prefix and parameter names match
    // ignoring case, unknown and repeated parameters are ignored, and surrounding blanks and a
    // carriage return are trimmed.
    const Case cases[] = {
        {"colon, dash and a lower-case spaced secret", "otpauth://totp/Bank%3Aalice-x?secret=mzxw%206ytb%20oi",
         kOddName, kOddSecret},
        {"issuer appended", "otpauth://totp/Mail?secret=JBFHX9CSUMMI2IFV&issuer=Corp", "Mail (Corp)", kSecret},
        {"issuer equal to the label", "otpauth://totp/Shop?issuer=shop&secret=JBFHX9CSUMMI2IFV", "Shop", kSecret},
        {"capital prefix and names, plus for a space", "OTPAUTH://TOTP/My+Bank?SECRET=JBFHX9CSUMMI2IFV", "My Bank",
         kSecret},
        {"supported parameters and unknown ones", "otpauth://totp/Full?secret=JBFHX9CSUMMI2IFV&algorithm=sha1"
         "&digits=6&period=30&image=x.png&algorithm=", "Full", kSecret},
        {"blanks and CR LF around the link", "  otpauth://totp/Padded?secret=JBFHX9CSUMMI2IFV \r", "Padded", kSecret},
    };
    // Collects every site added so far. Each pass compares the whole store, so a later add must
    // leave earlier sites intact.
    std::map<std::string, std::string> expected;
    for (const auto& c : cases) {
        const auto run = Run({"add-uri"}, c.link + "\n");
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, c.name + "\n") << c.what;
        expected[c.name] = c.secret;
        EXPECT_EQ(Stored(), expected) << c.what;
    }
    // The secret is stored encrypted, never in plain form.
    EXPECT_EQ(ReadFileBytes(store_).find("MZXW"), std::string::npos);
    // Both spellings of the odd secret's text must be absent from the raw store file.
    EXPECT_EQ(ReadFileBytes(store_).find("mzxw"), std::string::npos);
}

TEST_F(CliLinkTest, AddUriRefusesAndStoresNothing) {
    // Takes the name the "name in use" case collides with: " mail" matches "Mail" once trimmed and
    // compared ignoring case.
    Add("Mail");
    struct Case {
        const char* what;
        std::string input;
        std::string message;
    };
    // Two length limits: the 5000-character tail trips the link limit, and the 20000-character
    // tail gives the separate 8192-character line message.
    const Case cases[] = {
        {"SHA256", "otpauth://totp/A?secret=JBFHX9CSUMMI2IFV&algorithm=SHA256\n", "(algorithm=SHA256)"},
        {"eight digits", "otpauth://totp/A?secret=JBFHX9CSUMMI2IFV&digits=8\n", "(digits=8)"},
        {"a minute", "otpauth://totp/A?secret=JBFHX9CSUMMI2IFV&period=60\n", "(period=60)"},
        {"counter link", "otpauth://hotp/A?secret=JBFHX9CSUMMI2IFV&counter=1\n",
         "The text on standard input is not an otpauth://totp/ link."},
        {"a bare secret", "JBFHX9CSUMMI2IFV\n", "The text on standard input is not an otpauth://totp/ link."},
        {"nothing", "", "The text on standard input is not an otpauth://totp/ link."},
        {"name in use", "otpauth://totp/%20mail?secret=JBFHX9CSUMMI2IFV\n", kInUse},
        {"tab in the name", "otpauth://totp/A%09B?secret=JBFHX9CSUMMI2IFV\n", "must not contain control characters"},
        {"no secret", "otpauth://totp/A\n", "The secret key must be at least 8 characters."},
        {"short secret", "otpauth://totp/A?secret=JBSWY3D\n", "The secret key must be at least 8 characters."},
        {"digit 1", "otpauth://totp/A?secret=JBSWY3D1\n", "The secret key provided does not appear to be valid."},
        {"too long a link", "otpauth://totp/A?secret=JBFHX9CSUMMI2IFV&x=" + std::string(5000, 'x') + "\n",
         "The link is too long"},
        {"too long a line", "otpauth://totp/A?secret=JBFHX9CSUMMI2IFV&x=" + std::string(20000, 'x') + "\n",
         "longer than 8192 characters"},
    };
    // Snapshot of the raw bytes; every refused case must leave it unchanged.
    const auto before = StoredBytes();
    for (const auto& c : cases) {
        const auto run = Run({"add-uri"}, c.input);
        EXPECT_EQ(run.exitCode, 1) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        // Part of the secret in these links must never appear in the error text.
        EXPECT_EQ(run.err.find("JBSWY3D"), std::string::npos) << c.what << ": the secret was echoed";
        EXPECT_EQ(run.out, "") << c.what;
        EXPECT_EQ(StoredBytes(), before) << c.what;
    }
}

// The link holds a secret, so it never comes from the command line, and is not echoed.
TEST_F(CliLinkTest, AddUriTakesNoLinkOnTheCommandLine) {
    const auto run = Run({"add-uri", "otpauth://totp/A?secret=JBFHX9CSUMMI2IFV"});
    // 2 is the usage-error status, and the link given as an argument must not be echoed.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err.find("JBSWY3D"), std::string::npos) << run.err;
    EXPECT_FALSE(FileMode(store_)) << "nothing to store, so no store is made";
}

TEST_F(CliLinkTest, RenameKeepsTheStoredBytes) {
    Add("Mail");
    Add("Bank", kOddSecret);
    // Bytes that no key opens move too: a rename never decrypts.
    ASSERT_TRUE(WriteRegBinary(OpenRoot(), kSitesKeyPath, "Broken", std::string(32, '\x11')));
    const auto before = StoredBytes();

    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string from;  // stored name before
        std::string to;    // stored name after
    };
    // The cases run in order on one store, so the second renames the first's result. Old names
    // match ignoring case, new names are trimmed ("  Post:box-1 " is stored as "Post:box-1"), a
    // change of case alone is allowed, and "--" ends option parsing so "-bank" is taken as a name.
    const Case cases[] = {
        {"new name with colon and dash", {"mail", "  Post:box-1 "}, "Mail", "Post:box-1"},
        {"case only", {"post:box-1", "POST:BOX-1"}, "Post:box-1", "POST:BOX-1"},
        {"unreadable secret", {"Broken", "Fixed"}, "Broken", "Fixed"},
        {"name starting with a dash", {"--", "Bank", "-bank"}, "Bank", "-bank"},
    };
    // Each step moves the node's bytes under the new key, so the stored bytes themselves must stay
    // identical.
    auto expected = before;
    for (const auto& c : cases) {
        std::vector<std::string> args{"rename"};
        args.insert(args.end(), c.names.begin(), c.names.end());
        const auto run = Run(args);
        EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
        auto bytes = expected.extract(c.from);
        bytes.key() = c.to;
        expected.insert(std::move(bytes));
        EXPECT_EQ(StoredBytes(), expected) << c.what;
    }
    // The listing shows the final names in this order.
    EXPECT_EQ(Run({"list"}).out, "-bank\nFixed\nPOST:BOX-1\n");
    const std::map<std::string, std::string> secrets{
        {"-bank", kOddSecret}, {"Fixed", "(unreadable)"}, {"POST:BOX-1", kSecret}};
    // After all renames the readable secrets are unchanged and the filler still cannot be opened.
    EXPECT_EQ(Stored(), secrets);
}

TEST_F(CliLinkTest, RenameRefusedLeavesTheStoreAsItIs) {
    Add("Mail");
    Add("Bank");
    const auto before = StoredBytes();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // " bank ", trimmed and compared ignoring case, collides with "Bank". Wrong argument counts
    // exit 2 and refusals exit 1.
    const Case cases[] = {
        {"onto another site", {"rename", "Mail", " bank "}, 1, kInUse},
        {"unknown site", {"rename", "Nope", "Other"}, 1, kNoSuchSite},
        {"tab in the new name", {"rename", "Mail", "a\tb"}, 1, "must not contain control characters"},
        {"escape in the new name", {"rename", "Mail", "a\x1b[2Jb"}, 1, "must not contain control characters"},
        {"one name", {"rename", "Mail"}, 2, "2 site names expected"},
        {"three names", {"rename", "Mail", "A", "B"}, 2, "2 site names expected"},
    };
    for (const auto& c : cases) {
        const auto run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << ": " << run.err;
        // The unknown site's name must not be echoed in any case.
        EXPECT_EQ(run.err.find("Nope"), std::string::npos) << c.what << ": a name was echoed";
        EXPECT_EQ(StoredBytes(), before) << c.what;
    }
    // The same name again changes nothing.
    EXPECT_EQ(Run({"rename", "Mail", "Mail"}).exitCode, 0);
    EXPECT_EQ(StoredBytes(), before);
}

// The link is the one the QR window builds from the site's name and secret.
TEST_F(CliLinkTest, UriIsTheLinkTheQrWindowBuilds) {
    Add(kOddName, kOddSecret);
    Add("My Bank", kSecret);
    const auto stored = Stored();
    // Each expected link is built from the name and secret as stored, with the same function the
    // QR window uses.
    for (const auto& [name, secret] : stored) {
        const auto run = Run({"uri", name});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        std::string link = BuildOtpauthUri(name, secret);
        EXPECT_EQ(run.out, link + "\n") << name;
        WipeString(link, 1);
    }
    // Lookup ignores case, but the link carries the stored spelling of the name.
    EXPECT_EQ(Run({"uri", "bank:ALICE-X"}).out, std::string(kOddLink) + "\n");
    // A space in the name becomes '+'.
    EXPECT_EQ(Run({"uri", "my bank"}).out, "otpauth://totp/My+Bank?secret=JBFHX9CSUMMI2IFV\n");
    // Printing links leaves the store untouched.
    EXPECT_EQ(Stored(), stored);

    // A link read back by add-uri gives the same site in another store.
    const std::string other = folder_.File("other.sqlite");
    // Round trip: add-uri into a second store file, then uri from that store, must give back the
    // same link.
    const auto moved = test::RunCli({"add-uri", "--store", other}, std::string(kOddLink) + "\n", SafeEnv());
    EXPECT_EQ(moved.exitCode, 0) << moved.err;
    EXPECT_EQ(test::RunCli({"uri", kOddName, "--store", other}, "", SafeEnv()).out, std::string(kOddLink) + "\n");
}

TEST_F(CliLinkTest, UriAndQrErrors) {
    for (const std::string command : {"uri", "qr"}) {
        // A missing store is an error naming it, and is not made.
        auto run = Run({command, "Mail"});
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_NE(run.err.find("'" + store_ + "' does not exist"), std::string::npos) << command << ": " << run.err;
        EXPECT_FALSE(FileMode(store_)) << command;
    }
    Add("Mail");
    // The same filler as in the rename test: a site whose secret cannot be opened.
    ASSERT_TRUE(WriteRegBinary(OpenRoot(), kSitesKeyPath, "Broken", std::string(32, '\x11')));
    const auto before = StoredBytes();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // Usage mistakes exit 2, and a missing site or unreadable secret exits 1. --png is accepted
    // only by qr, so uri rejects it as unknown.
    const Case cases[] = {
        {{"uri", "Nope"}, 1, kNoSuchSite},
        {{"qr", "Nope"}, 1, kNoSuchSite},
        {{"uri", "Broken"}, 1, "cannot be read"},
        {{"qr", "Broken"}, 1, "cannot be read"},
        {{"uri"}, 2, "site name missing"},
        {{"qr", "Mail", "Nope"}, 2, "one site name expected"},
        {{"qr", "Mail", "--png"}, 2, "--png needs a value"},
        {{"qr", "Mail", "--png", ""}, 2, "--png needs a file name"},
        {{"uri", "Mail", "--png", "x.png"}, 2, "unknown option"},
    };
    for (const auto& c : cases) {
        const auto run = Run(c.args);
        // The cases carry no names, so the message shows the command and the argument count
        // instead.
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args[0] << " " << c.args.size();
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.err.find("Nope"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << c.args[0];
    }
    // None of the failed commands alter the stored bytes.
    EXPECT_EQ(StoredBytes(), before);
}

TEST_F(CliLinkTest, QrPngDecodesToTheLink) {
    if (!HaveZbar()) GTEST_SKIP() << "zbarimg is not installed (the install step brings it)";
    Add(kOddName, kOddSecret);
    const std::string png = folder_.File("site.png");
    // The site is found ignoring case; with --png nothing goes to standard output.
    const auto run = Run({"qr", "bank:alice-x", "--png", png});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // The new file is readable and writable by its owner only.
    EXPECT_EQ(FileMode(png), 0600u);
    EXPECT_EQ(DecodeQr(png), kOddLink);

    // 4 x 4 pixels a module, quiet zone included: the PNG header's width is 4 x the side.
    const auto symbol = MakeQrSymbol(kOddLink);
    ASSERT_TRUE(symbol);
    const std::string bytes = ReadFileBytes(png);
    ASSERT_GE(bytes.size(), 24u);
    const auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(bytes[i])); };
    // A PNG starts with an 8-byte signature and then the first chunk's 4-byte length and 4-byte
    // type, so bytes 16 to 19 hold the width, big-endian.
    EXPECT_EQ(byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19), 4u * symbol->Side());

    // The user's own file is replaced and made owner-only.
    WriteFileBytes(png, "old");
    ASSERT_EQ(::chmod(png.c_str(), 0644), 0);
    ASSERT_EQ(Run({"qr", kOddName, "--png=" + png}).exitCode, 0);
    EXPECT_EQ(FileMode(png), 0600u);
    EXPECT_EQ(DecodeQr(png), kOddLink);
}

TEST_F(CliLinkTest, QrPngNeverFollowsALinkOrWritesAnotherKindOfFile) {
    Add("Mail");
    const std::string target = folder_.File("target.txt");
    WriteFileBytes(target, "keep");
    const std::string link = folder_.File("link.png");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const std::string dangling = folder_.File("dangling.png");
    ASSERT_EQ(::symlink(folder_.File("made.png").c_str(), dangling.c_str()), 0);
    const std::string fifo = folder_.File("fifo.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string noFolder = folder_.File("no/such.png");
    // A link to an existing file, a link to a missing file, a FIFO, a directory and a path whose
    // folder is missing must each fail with an error quoting the path.
    for (const std::string& file : {link, dangling, fifo, folder_.Path(), noFolder}) {
        const auto run = Run({"qr", "Mail", "--png", file});
        EXPECT_EQ(run.exitCode, 1) << file;
        EXPECT_NE(run.err.find("cannot write '" + file + "'"), std::string::npos) << file << ": " << run.err;
    }
    // The link target keeps its content, and no file was created through the dangling link.
    EXPECT_EQ(ReadFileBytes(target), "keep");
    EXPECT_FALSE(FileMode(folder_.File("made.png")));
}

TEST_F(CliLinkTest, QrPngRefusesAnotherUsersFile) {
    // Changing a file's owner to another user needs root, so otherwise the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file to another user";
    Add("Mail");
    const std::string png = folder_.File("theirs.png");
    WriteFileBytes(png, "theirs");
    // Hands the file to another user and group id so it no longer belongs to the caller.
    ASSERT_EQ(::chown(png.c_str(), 65534, 65534), 0);
    const auto run = Run({"qr", "Mail", "--png", png});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("not a regular file of yours"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFileBytes(png), "theirs");
}

// Drawn in the terminal: one line for two module rows, one character a module, quiet zone
// included; the modules are exactly the symbol's, and the drawing decodes to the link.
TEST_F(CliLinkTest, QrInTheTerminalIsTheSameSymbol) {
    Add(kOddName, kOddSecret);
    const auto run = Run({"qr", kOddName});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The output goes to a pipe, so it must contain no escape sequences.
    EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no colours when the output is no terminal";
    const auto symbol = MakeQrSymbol(kOddLink);
    ASSERT_TRUE(symbol);
    const int side = symbol->Side();
    const auto rows = ModulesOfDrawing(run.out);
    // Each text line holds two module rows, so an odd side rounds up: a side of 25 gives 13 lines
    // and 26 rows.
    ASSERT_EQ(rows.size(), static_cast<size_t>((side + 1) / 2 * 2)) << run.out;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        ASSERT_EQ(rows[r].size(), static_cast<size_t>(side)) << "row " << r;
        for (int c = 0; c < side; ++c) {
            // The padding row below the last symbol row must be entirely light.
            const bool dark = r < side && symbol->IsDark(r, c);
            ASSERT_EQ(rows[r][c], dark) << "row " << r << " column " << c;
        }
    }
    // The module check above runs regardless; only decoding the picture needs zbarimg.
    if (!HaveZbar()) GTEST_SKIP() << "zbarimg is not installed (the install step brings it)";
    const std::string pgm = folder_.File("drawing.pgm");
    WritePgm(pgm, rows);
    EXPECT_EQ(DecodeQr(pgm), kOddLink);
}

// On a terminal each line is black on bright white and ends with a reset, whatever the theme.
TEST(TerminalQr, ColoursWrapEachLine) {
    const auto symbol = MakeQrSymbol(kOddLink);
    ASSERT_TRUE(symbol);
    // true asks for the coloured terminal form.
    const std::string drawing = cli::DrawQrSymbol(*symbol, true);
    std::istringstream lines(drawing);
    size_t count = 0;
    std::string plain;
    for (std::string line; std::getline(lines, line); ++count) {
        ASSERT_TRUE(line.starts_with("\x1b[30;107m")) << count;
        ASSERT_TRUE(line.ends_with("\x1b[0m")) << count;
        // The colour prefix is 9 bytes and the reset 4; stripping them must leave exactly the
        // uncoloured drawing.
        plain += line.substr(9, line.size() - 9 - 4) + "\n";
    }
    // One text line per two module rows, rounded up.
    EXPECT_EQ(count, static_cast<size_t>((symbol->Side() + 1) / 2));
    EXPECT_EQ(plain, cli::DrawQrSymbol(*symbol, false));
}

}  // namespace
}  // namespace ketl
