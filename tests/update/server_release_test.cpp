/*
 * Tests the release tool and the update server together. SetUp writes a small build folder with
 * fixed modification times and a new key pair. PackRelease writes the packed and signed release
 * into the server's folder. Serve binds a TUpdateServer to a free port and runs it on a thread,
 * which TearDown stops and joins. The tests fetch the published files over HTTP and check their
 * dates, contents and signatures. They also check that paths outside the folder, hidden or linked
 * are refused, and that the tool refuses names leaving the build and keeps an existing key.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <thread>

#include "net/http_request.h"
#include "net/http_session.h"
#include "otp/datetime.h"
#include "update/decompress_text.h"
#include "update/release/release_tool.h"
#include "update/release_signature.h"
#include "update/server/update_server.h"
#include "update/store_fixture.h"

namespace ketl {
namespace {

// A fixed build time lets the served Last-Modified be compared with a known value.
constexpr time_t kBuildTime = 1'750'000'000;

class ServerReleaseTest : public test::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Closes any session left by an earlier test before opening a fresh one.
        CloseHttpSession();
        ASSERT_TRUE(OpenHttpSession());
        build = dir / "build";
        WriteText(build + "/Authenticator", "program bytes", 0755);
        WriteText(build + "/ReadMe.rtf", "{\\rtf1 read me}");
        WriteText(build + "/update.rtf", "{\\rtf1 what is new}");
        WriteText(build + "/Help/x.txt", "help");
        for (const char* name : {"/Authenticator", "/ReadMe.rtf", "/update.rtf", "/Help/x.txt"}) {
            const timespec times[2] = {{kBuildTime, 0}, {kBuildTime, 0}};
            ::utimensat(AT_FDCWD, (build + name).c_str(), times, 0);
        }
        std::string why;
        publicHex = GenerateReleaseKeyFiles(dir / "release.key", dir / "release.pub", &why);
        ASSERT_FALSE(publicHex.empty()) << why;
        options.PrivateKey = ReadPrivateKeyFile(dir / "release.key", &why);
        options.BuildFolder = build;
        options.OutFolder = dir / "www/updates/authenticator";
    }

    void Serve() {
        UpdateServerOptions serverOptions;
        serverOptions.Folder = dir / "www";
        // Port 0 lets the system choose a free port, which Url reads back through server.Port().
        serverOptions.Port = 0;
        // A fixed clock makes the answer of the time endpoint predictable.
        serverOptions.Now = [] { return time_t{1'760'000'123}; };
        std::string why;
        ASSERT_TRUE(server.Bind(serverOptions, &why)) << why;
        thread = std::thread([this] { server.Run(); });
    }
    void TearDown() override {
        // Run keeps serving until Stop is called, so Stop must come first or the join would wait
        // forever.
        server.Stop();
        if (thread.joinable()) thread.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
    }

    std::string build, publicHex;
    PackOptions options;
    TUpdateServer server;
    std::thread thread;
};

TEST_F(ServerReleaseTest, APackedReleaseIsServedDatedSignedAndUnpacksToTheBuild) {
    // Each entry maps a build path to a remote name; as the cases show, the program and update.rtf
    // are published without being listed.
    options.Files = {"ReadMe.rtf=ReadMe.rtf.zcomp", "Help/x.txt=x.txt.zcomp"};
    std::vector<std::string> written;
    std::string why;
    ASSERT_TRUE(PackRelease(options, &written, &why)) << why;
    // The private key file must be readable and writable by its owner only.
    EXPECT_EQ(Mode(dir / "release.key"), 0600u);
    Serve();
    const std::string key = *ParseHexBytes(publicHex, kEd25519PublicKeySize);
    EXPECT_EQ(ReadText(dir / "release.pub"), publicHex + "\n");

    struct Case {
        std::string remote, content;
        bool packed;
    } cases[] = {
        {"Authenticator.zbin", "program bytes", true},
        {"ReadMe.rtf.zcomp", "{\\rtf1 read me}", true},
        {"x.txt.zcomp", "help", true},
        {"files.txt", "ReadMe.rtf=ReadMe.rtf.zcomp\r\nHelp/x.txt=x.txt.zcomp\r\n", false},
        {"update.rtf", "{\\rtf1 what is new}", false},
    };
    for (const Case& c : cases) {
        const std::string url = Url("/updates/authenticator/" + c.remote);
        const HttpHeadResult head = HttpHeadUrl(url);
        ASSERT_TRUE(head.Success) << c.remote;
        // files.txt is written by the tool and not taken from the build, so it has no build date
        // to compare.
        if (c.remote != "files.txt") {
            // The tolerance is a tenth of a second expressed in days, the unit of these date-time
            // values.
            EXPECT_NEAR(head.LastModified, UnixSecondsToDateTime(kBuildTime), 0.1 / 86400) << c.remote;
        }
        const HttpGetResult got = HttpGetUrl(url);
        ASSERT_TRUE(got.Success) << c.remote;
        EXPECT_EQ(c.packed ? DecompressText(got.Body) : got.Body, c.content) << c.remote;
        const HttpGetResult sig = HttpGetUrl(SignatureUrl(url));
        ASSERT_TRUE(sig.Success) << c.remote;
        const auto signature = ParseSignatureFile(sig.Body, &why);
        ASSERT_TRUE(signature) << c.remote << ": " << why;
        // Signatures cover the bytes as served, which for packed files is the compressed form.
        EXPECT_TRUE(VerifyEd25519(key, got.Body, *signature)) << c.remote;
    }
    const HttpGetResult time = HttpGetUrl(Url("/gettime2.php"));
    EXPECT_TRUE(time.Success);
    // The time endpoint answers with the server clock in plain Unix seconds.
    EXPECT_EQ(time.Body, "1760000123");
}

TEST_F(ServerReleaseTest, NothingOutsideTheFolderHiddenOrLinkedIsServed) {
    WriteText(dir / "secret.txt", "not for the world");
    WriteText(dir / "www/.hidden", "hidden");
    WriteText(dir / "www/ok.txt", "ok");
    std::filesystem::create_symlink(dir / "secret.txt", dir / "www/link.txt");
    std::filesystem::create_directory_symlink(dir.Path(), dir / "www/up");
    Serve();
    EXPECT_TRUE(HttpGetUrl(Url("/ok.txt")).Success);
    // Each path tries a different way out: dot segments, plain and percent-encoded, a hidden name,
    // file and folder links, folder listings, a trailing slash, a double slash and an encoded zero
    // byte.
    for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/.hidden", "/link.txt", "/up/secret.txt",
                             "/", "/updates", "/ok.txt/", "//ok.txt", "/ok.txt%00"}) {
        const HttpGetResult got = HttpGetUrl(Url(path));
        EXPECT_FALSE(got.Success) << path;
        // Besides failing, no response body may carry the secret file's content.
        EXPECT_EQ(got.Body.find("not for the world"), std::string::npos) << path;
    }
}

TEST_F(ServerReleaseTest, TheToolRefusesNamesLeavingTheBuildAndKeepsAnExistingKey) {
    std::string why;
    // Dot segments on either side of "=", an absolute path and an empty path segment are all
    // reported as outside the build.
    for (const char* line : {"../secret=x.zcomp", "/etc/passwd=x.zcomp", "ReadMe.rtf=../x.zcomp", "a//b=x"}) {
        options.Files = {line};
        EXPECT_FALSE(PackRelease(options, nullptr, &why)) << line;
        EXPECT_NE(why.find("outside"), std::string::npos) << line << ": " << why;
    }
    options.Files = {"Missing.rtf=Missing.rtf.zcomp"};
    EXPECT_FALSE(PackRelease(options, nullptr, &why));
    const std::string before = ReadText(dir / "release.key");
    // Generating keys over an existing key file fails with an empty result and leaves the file
    // unchanged.
    EXPECT_TRUE(GenerateReleaseKeyFiles(dir / "release.key", dir / "other.pub", &why).empty());
    EXPECT_EQ(ReadText(dir / "release.key"), before);
}

}  // namespace
}  // namespace ketl
