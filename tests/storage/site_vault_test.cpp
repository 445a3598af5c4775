// The site vault on a real store file: the master key found again or made, an unreadable "Key"
// kept before it is replaced, the stored form of a site, and no plain secret in the file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "otp/totp.h"
#include "sites/site_code.h"
#include "storage/kv_registry.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using ::ketl::testing::ReadFileBytes;
using ::ketl::testing::TempFolder;

class VaultTest : public ::testing::Test {
protected:
    RegRoot Root() const { return {store_, HKEY_CURRENT_USER}; }
    std::string KeyBytes() const { return ReadRegBinary(Root(), kAppKeyPath, "Key", "<none>"); }
    std::vector<std::string> AppValueNames() const {
        TKvRegistry reg(store_);
        std::vector<std::string> names;
        if (reg.OpenKey(kAppKeyPath, false)) reg.GetValueNames(names);
        return names;
    }
    std::vector<std::string> SiteNames(const TSiteVault& vault) const {
        std::vector<std::string> names;
        for (const auto& site : vault.LoadSites()) names.push_back(site.Name);
        return names;
    }
    // Adds a site as the window's add command does.
    static void AddSite(const TSiteVault& vault, const std::string& name, const std::string& secret) {
        ASSERT_TRUE(vault.WriteSite(name, vault.EncryptSecret(secret))) << name;
    }

    TempFolder folder_;
    std::string path_ = folder_.File("store.sqlite");
    std::shared_ptr<TKvStore> store_ = TKvStore::Open(path_);
};

TEST(VaultConstantsTest, PiecesOfThePasswords) {
    EXPECT_EQ(BuiltInKey.size(), 47u);
    EXPECT_EQ(HexEncode(MachineBinding("alice")), Sha1Hex("alice"));
    EXPECT_EQ(MachineBinding("alice").size(), 20u);
}

TEST_F(VaultTest, FirstStartMakesTheKeyAndTheSitesKey) {
    TSiteVault vault(Root(), "alice");
    const auto& report = vault.KeyReport();
    EXPECT_FALSE(report.Found);
    EXPECT_FALSE(report.Unreadable);
    EXPECT_TRUE(report.Stored);
    EXPECT_EQ(MasterKeyNotice(report), "") << "nothing to tell on a first start";
    EXPECT_EQ(KeyBytes().size(), 80u);
    EXPECT_TRUE(vault.LoadSites().empty());
    EXPECT_TRUE(RegKeyExists(Root(), kSitesKeyPath));

    // The stored key is the master key under BuiltInKey + MachineBinding; it opens the sites.
    const std::string master = VaultDecrypt(KeyBytes(), std::string(BuiltInKey) + MachineBinding("alice"));
    ASSERT_EQ(master.size(), 64u);
    AddSite(vault, "Example", "JBSWY3DPEHPK3PXP");
    const auto sites = vault.LoadSites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(VaultDecrypt(sites[0].Secret, master + std::string(BuiltInKey) + MachineBinding("alice")),
              "JBSWY3DPEHPK3PXP");
}

TEST_F(VaultTest, SameUserFindsTheSameKeyAndSites) {
    std::string stored;
    {
        TSiteVault first(Root(), "alice");
        AddSite(first, "Mail", "abcd efg2");
    }
    const std::string key = KeyBytes();
    store_ = TKvStore::Open(path_);  // as a second start would
    TSiteVault second(Root(), "alice");
    EXPECT_TRUE(second.KeyReport().Found);
    EXPECT_EQ(KeyBytes(), key) << "a key that opens is never rewritten";
    const auto sites = second.LoadSites();
    ASSERT_EQ(sites.size(), 1u);
    // Encrypted exactly as typed: nine bytes in one 16-byte block, lower case and space kept.
    EXPECT_EQ(sites[0].Secret.size(), 16u);
    std::string secret = second.RevealSecret(sites[0].Secret);
    EXPECT_EQ(secret, "abcd efg2");
    WipeString(secret, 3);
    // The code decodes the typed text leniently.
    const double at = 25569.0 + 1111111109.0 / 86400.0;
    EXPECT_EQ(SiteCode(second, sites[0].Secret, at), GetTotpCode("ABCDEFG2", 30, 0, at));
}

// "Key" that does not decrypt: other login name, garbage, or a value of the wrong type. Its
// bytes are kept beside it under the first free "Key.unreadable-N", then a new key is made, and
// the caller learns of it.
TEST_F(VaultTest, UnreadableKeyIsKeptBeforeANewOneIsMade) {
    {
        TSiteVault alice(Root(), "alice");
        AddSite(alice, "Bank", "JBSWY3DPEHPK3PXP");
    }
    const std::string aliceKey = KeyBytes();

    std::string bobKey;
    {
        TSiteVault bob(Root(), "bob");
        const auto& report = bob.KeyReport();
        EXPECT_TRUE(report.Unreadable);
        EXPECT_FALSE(report.Found);
        EXPECT_EQ(report.KeptAs, "Key.unreadable-1");
        EXPECT_TRUE(report.Stored);
        EXPECT_NE(MasterKeyNotice(report).find("\"Key.unreadable-1\""), std::string::npos);
        EXPECT_EQ(ReadRegBinary(Root(), kAppKeyPath, "Key.unreadable-1", ""), aliceKey);
        bobKey = KeyBytes();
        EXPECT_EQ(bobKey.size(), 80u);
        EXPECT_NE(bobKey, aliceKey);
        const auto sites = bob.LoadSites();
        ASSERT_EQ(sites.size(), 1u);
        EXPECT_EQ(SiteCode(bob, sites[0].Secret, 0.0), "Error");
    }
    {
        TSiteVault carol(Root(), "carol");  // a second event never overwrites the first copy
        EXPECT_EQ(carol.KeyReport().KeptAs, "Key.unreadable-2");
        EXPECT_EQ(ReadRegBinary(Root(), kAppKeyPath, "Key.unreadable-1", ""), aliceKey);
        EXPECT_EQ(ReadRegBinary(Root(), kAppKeyPath, "Key.unreadable-2", ""), bobKey);
    }
    // The kept bytes are the way back: put them into "Key" and alice's site opens again.
    ASSERT_TRUE(WriteRegBinary(Root(), kAppKeyPath, "Key", aliceKey));
    TSiteVault back(Root(), "alice");
    EXPECT_TRUE(back.KeyReport().Found);
    const auto sites = back.LoadSites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_NE(SiteCode(back, sites[0].Secret, 0.0), "Error");
}

// Login names that change back and forth: each change keeps the key that did not open, and the
// kept key that opens for the user again brings back the sites stored under it, while new sites
// go under the current key. Keys of other users and damaged copies are not tried.
TEST_F(VaultTest, KeptKeysStillOpenTheirSites) {
    const std::string aliceSecret = "JBSWY3DPEHPK3PXP";
    const std::string bobSecret = "GEZDGNBVGY3TQOJQ";
    const auto codeOf = [&](const TSiteVault& vault, const std::string& name) {
        for (const auto& site : vault.LoadSites()) {
            if (site.Name == name) return SiteCode(vault, site.Secret, 0.0);
        }
        return std::string("<missing>");
    };
    const auto expected = [](const std::string& secret) { return GetTotpCode(secret, 30, 0, 0.0); };
    {
        TSiteVault alice(Root(), "alice");
        AddSite(alice, "Old", aliceSecret);
    }
    {
        TSiteVault bob(Root(), "bob");  // alice's key is kept as Key.unreadable-1
        EXPECT_EQ(bob.KeptKeyCount(), 0u);
        AddSite(bob, "Bob's", bobSecret);
        EXPECT_EQ(codeOf(bob, "Old"), "Error");
    }
    ASSERT_TRUE(WriteRegBinary(Root(), kAppKeyPath, "Key.unreadable-9", std::string(80, '\x33')));
    {
        TSiteVault alice(Root(), "alice");  // bob's key is kept as Key.unreadable-2
        EXPECT_EQ(alice.KeyReport().KeptAs, "Key.unreadable-2");
        EXPECT_EQ(alice.KeptKeyCount(), 1u);
        AddSite(alice, "New", aliceSecret);
        for (int refresh = 0; refresh < 2; ++refresh) {  // the second time from what it remembers
            EXPECT_EQ(codeOf(alice, "Old"), expected(aliceSecret)) << refresh;
            EXPECT_EQ(codeOf(alice, "New"), expected(aliceSecret)) << refresh;
            EXPECT_EQ(codeOf(alice, "Bob's"), "Error") << refresh;
        }
    }
    TSiteVault bob(Root(), "bob");
    EXPECT_EQ(bob.KeptKeyCount(), 1u);
    EXPECT_EQ(codeOf(bob, "Bob's"), expected(bobSecret));
    EXPECT_EQ(codeOf(bob, "Old"), "Error");
    EXPECT_EQ(codeOf(bob, "New"), "Error");
}

TEST_F(VaultTest, DamagedOrMistypedKeyIsKeptWithItsType) {
    struct Case {
        const char* what;
        uint32_t type;
        std::string bytes;
    };
    const Case cases[] = {
        {"garbage", REG_BINARY, std::string(80, '\x33')},
        {"cut short", REG_BINARY, std::string(17, '\x01')},
        {"string", REG_SZ, std::string("not a key\0", 10)},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        auto store = TKvStore::Open(folder.File("s.sqlite"));
        const RegRoot root{store, HKEY_CURRENT_USER};
        {
            TKvRegistry reg(store);
            ASSERT_TRUE(reg.OpenKey(kAppKeyPath, true));
            reg.WriteRawData("Key", c.type, c.bytes);
        }
        TSiteVault vault(root, "alice");
        EXPECT_TRUE(vault.KeyReport().Unreadable) << c.what;
        EXPECT_EQ(vault.KeyReport().KeptAs, "Key.unreadable-1") << c.what;
        TKvRegistry reg(store);
        ASSERT_TRUE(reg.OpenKey(kAppKeyPath, false));
        uint32_t type = 0;
        EXPECT_EQ(reg.ReadRawData("Key.unreadable-1", &type), c.bytes) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_EQ(reg.GetDataType("Key"), RegDataType::Binary) << c.what;
        EXPECT_EQ(reg.GetDataSize("Key"), 80) << c.what;
    }
}

TEST_F(VaultTest, EmptyKeyCountsAsMissing) {
    ASSERT_TRUE(WriteRegBinary(Root(), kAppKeyPath, "Key", ""));
    TSiteVault vault(Root(), "alice");
    EXPECT_FALSE(vault.KeyReport().Unreadable);
    EXPECT_TRUE(vault.KeyReport().Stored);
    EXPECT_EQ(KeyBytes().size(), 80u);
    EXPECT_EQ(AppValueNames(), std::vector<std::string>{"Key"});
}

// On a store that cannot be written nothing is replaced, and the vault refuses to store sites
// under a key that would be lost.
TEST_F(VaultTest, ReadOnlyStoreKeepsEverythingAsItIs) {
    ASSERT_TRUE(WriteRegBinary(Root(), kAppKeyPath, "Key", std::string(80, '\x01')));
    const std::string before = ReadFileBytes(path_);
    store_ = TKvStore::Open(path_, StoreAccess::ReadOnly);
    TSiteVault vault(Root(), "alice");
    EXPECT_TRUE(vault.KeyReport().Unreadable);
    EXPECT_EQ(vault.KeyReport().KeptAs, "");
    EXPECT_FALSE(vault.KeyReport().Stored);
    EXPECT_NE(MasterKeyNotice(vault.KeyReport()).find("left as it is"), std::string::npos);
    EXPECT_FALSE(vault.WriteSite("Site", vault.EncryptSecret("JBSWY3DPEHPK3PXP")));
    store_.reset();
    EXPECT_EQ(ReadFileBytes(path_), before);
}

// A site value without bytes holds no secret (the vault never stores one: a secret has at least
// eight characters). Decrypting nothing gives nothing, and the code of an empty key would look
// like a real one, so such a site shows "Error" instead.
TEST_F(VaultTest, EmptySiteValueShowsError) {
    TSiteVault vault(Root(), "alice");
    ASSERT_TRUE(WriteRegBinary(Root(), kSitesKeyPath, "emptied", ""));
    const auto sites = vault.LoadSites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(SiteCode(vault, sites[0].Secret, 0.0), "Error");
    EXPECT_THROW(vault.RevealSecret(sites[0].Secret), EPlatformError);
}

// Bytes from another key pass the padding check now and then and decrypt to garbage; a secret
// text is printable, so anything else shows "Error" rather than a code that looks real.
TEST_F(VaultTest, DecryptedBytesThatAreNoTypedTextShowError) {
    TSiteVault vault(Root(), "alice");
    const struct {
        const char* name;
        std::string text;
        bool readable;
    } cases[] = {
        {"base32 with blanks", "gezd gnbv GY3T", true},
        {"padding and dash", "GEZDGNBV==-", true},
        {"control byte", std::string("GEZD\x01GNBV"), false},
        {"line break", "GEZDGNBV\n", false},
        {"byte above ASCII", "GEZD\xC3\xA9GNBV", false},
    };
    for (const auto& c : cases) {
        const std::string bytes = vault.EncryptSecret(c.text);
        if (c.readable) {
            std::string plain = vault.RevealSecret(bytes);
            EXPECT_EQ(plain, c.text) << c.name;
            WipeString(plain, 3);
            EXPECT_NE(SiteCode(vault, bytes, 0.0), "Error") << c.name;
        } else {
            EXPECT_THROW(vault.RevealSecret(bytes), EPlatformError) << c.name;
            EXPECT_EQ(SiteCode(vault, bytes, 0.0), "Error") << c.name;
        }
    }
}

TEST_F(VaultTest, OnlyBinaryValuesAreSites) {
    TSiteVault vault(Root(), "alice");
    AddSite(vault, "zeta", "JBSWY3DPEHPK3PXP");
    ASSERT_TRUE(WriteRegString(Root(), kSitesKeyPath, "note", "not a site"));
    ASSERT_TRUE(WriteRegInteger(Root(), kSitesKeyPath, "count", 3));
    AddSite(vault, "Alpha", "JBSWY3DPEHPK3PXP");
    EXPECT_EQ(SiteNames(vault), (std::vector<std::string>{"zeta", "Alpha"}));
    EXPECT_TRUE(StoredSiteExists(Root(), "ALPHA"));
    EXPECT_FALSE(StoredSiteExists(Root(), "note"));
    EXPECT_TRUE(vault.DeleteSite("alpha"));
    EXPECT_EQ(SiteNames(vault), std::vector<std::string>{"zeta"});
}

// Renaming a site to other letter case: delete the old value, write the new one; the stored
// secret bytes stay identical. Writing without the delete would keep the old case.
TEST_F(VaultTest, CaseOnlyRenameNeedsTheDelete) {
    TSiteVault vault(Root(), "alice");
    AddSite(vault, "github", "JBSWY3DPEHPK3PXP");
    const std::string secret = vault.LoadSites().at(0).Secret;

    ASSERT_TRUE(vault.WriteSite("GitHub", secret));
    EXPECT_EQ(SiteNames(vault), std::vector<std::string>{"github"}) << "write alone keeps the old case";

    ASSERT_TRUE(vault.DeleteSite("github"));
    ASSERT_TRUE(vault.WriteSite("GitHub", secret));
    const auto sites = vault.LoadSites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].Name, "GitHub");
    EXPECT_EQ(sites[0].Secret, secret);
}

// Two processes open a fresh store at the same moment and each adds a site: they must agree on
// one master key, or one of the sites could never be read again.
TEST_F(VaultTest, TwoProcessesStartingAtOnceShareOneKey) {
    store_.reset();
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                auto store = TKvStore::Open(path_);
                TSiteVault vault({store, HKEY_CURRENT_USER}, "alice");
                for (int i = 0; i < 10; ++i) {
                    const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
                    if (!vault.WriteSite(name, vault.EncryptSecret("JBSWY3DPEHPK3PXP"))) ::_exit(1);
                }
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    store_ = TKvStore::Open(path_);
    TSiteVault vault(Root(), "alice");
    EXPECT_TRUE(vault.KeyReport().Found);
    EXPECT_EQ(AppValueNames(), std::vector<std::string>{"Key"});
    const auto sites = vault.LoadSites();
    EXPECT_EQ(sites.size(), 20u);
    for (const auto& site : sites) EXPECT_NE(SiteCode(vault, site.Secret, 0.0), "Error") << site.Name;
}

// No stretch of a secret's text, in any letter case, appears in the store file or its journal,
// before or after the site is deleted again.
TEST_F(VaultTest, NoSecretTextInTheFile) {
    const std::vector<std::string> secrets = {"JBSWY3DPEHPK3PXPJBSWY3DP", "gezdgnbvgy3tqojqgezdgnbv",
                                              "MFRG GZDF MZTW Q2LK"};
    TSiteVault vault(Root(), "alice");
    for (size_t i = 0; i < secrets.size(); ++i) AddSite(vault, "site" + std::to_string(i), secrets[i]);
    ASSERT_TRUE(vault.DeleteSite("site0"));
    auto upper = [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::string bytes = upper(ReadFileBytes(path_) + ReadFileBytes(path_ + "-journal"));
    for (const auto& secret : secrets) {
        const std::string text = upper(secret);
        for (size_t at = 0; at + 6 <= text.size(); ++at) {
            EXPECT_EQ(bytes.find(text.substr(at, 6)), std::string::npos)
                << "'" << text.substr(at, 6) << "' of secret " << secret;
        }
    }
}

}  // namespace
}  // namespace ketl
