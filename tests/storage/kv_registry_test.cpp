// The registry model over a real store file: paths, typed values, names without regard to case,
// enumeration order, the three messages, the one-call functions and the read-only fallback.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "storage/kv_registry.h"
#include "storage/kv_registry_calls.h"
#include "storage/kv_store.h"
#include "tests/storage/store_test_support.h"

namespace ketl {
namespace {

using ::ketl::testing::TempFolder;

// Fixture over a real store file in a temporary folder. store_ is opened read-write at
// construction, and Reopen replaces it so tests can check what the file itself kept.
class RegistryTest : public ::testing::Test {
protected:
    // Drops the fixture's handle before opening the same file again with the requested access.
    std::shared_ptr<TKvStore> Reopen(StoreAccess access = StoreAccess::ReadWrite) {
        store_.reset();
        store_ = TKvStore::Open(path_, access);
        return store_;
    }
    // Pairs the store with HKEY_CURRENT_USER for the one-call functions.
    RegRoot Root() const { return {store_, HKEY_CURRENT_USER}; }
    // Uses a registry of its own, so the caller's open key is left as it is. A missing key gives
    // an empty list rather than an error.
    std::vector<std::string> ValueNames(std::string_view path) {
        TKvRegistry reg(store_);
        std::vector<std::string> names;
        if (reg.OpenKey(path, false)) reg.GetValueNames(names);
        return names;
    }

    // Declared first because members initialize in declaration order, and path_ and store_ both
    // depend on the folder.
    TempFolder folder_;
    std::string path_ = folder_.File("store.sqlite");
    std::shared_ptr<TKvStore> store_ = TKvStore::Open(path_);
};

TEST_F(RegistryTest, PathsAbsoluteRelativeAndCreate) {
    TKvRegistry reg(store_);
    // Without create, a missing key fails and leaves no key open.
    EXPECT_FALSE(reg.OpenKey("SOFTWARE\\Quorvane", false)) << "missing key without create";
    EXPECT_FALSE(reg.HasCurrentKey());

    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Quorvane", true));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Quorvane");
    // A key opened with create on a writable store gets full access.
    EXPECT_EQ(reg.CurrentAccess(), KEY_ALL_ACCESS);

    // Relative to the open key.
    ASSERT_TRUE(reg.OpenKey("Authenticator\\Sites", true));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\Quorvane\\Authenticator\\Sites");

    // Absolute: the leading backslash goes, the key is found below the root.
    ASSERT_TRUE(reg.OpenKey("\\software\\QUORVANE", false));
    // The current path echoes the letters given to OpenKey, not the stored names, while the lookup
    // itself ignores case.
    EXPECT_EQ(reg.CurrentPath(), "software\\QUORVANE");
    // This value lands in the key found above; it is read back later as "N" through Root.
    reg.WriteInteger("n", 7);

    reg.CloseKey();
    EXPECT_TRUE(reg.KeyExists("SOFTWARE\\Quorvane\\Authenticator\\Sites"));
    EXPECT_TRUE(reg.KeyExists("Software\\quorvane\\authenticator"));
    EXPECT_FALSE(reg.KeyExists("SOFTWARE\\Other"));
    EXPECT_FALSE(reg.HasCurrentKey()) << "KeyExists leaves no key open";

    // An empty path opens the root itself, even in a store that has nothing yet.
    TempFolder otherFolder;
    // A separate, untouched file shows the root opens before any key has been written.
    TKvRegistry fresh(TKvStore::Open(otherFolder.File("fresh.sqlite")));
    EXPECT_TRUE(fresh.OpenKey("", false));
    EXPECT_EQ(fresh.CurrentPath(), "");

    // Key names keep the case they were created with.
    ASSERT_TRUE(reg.OpenKey("SOFTWARE", false));
    std::vector<std::string> keys;
    reg.GetKeyNames(keys);
    // Even though the key was reopened above as "QUORVANE", enumeration reports the name from its
    // creation.
    EXPECT_EQ(keys, std::vector<std::string>{"Quorvane"});
    // "N" finds the value written as "n", because value names fold case too.
    EXPECT_EQ(ReadRegInteger(Root(), "SOFTWARE\\Quorvane", "N", -1), 7);
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
    TKvRegistry reg(store_);
    ASSERT_TRUE(reg.OpenKey("T", true));
    reg.WriteString("sz", "text");
    reg.WriteExpandString("expand", "$HOME/x");
    reg.WriteInteger("dword", -2);
    reg.WriteInt64("qword", 0x0102030405060708LL);
    reg.WriteBinaryData("bin", "\x00\x01\xFF", 3);
    reg.WriteBinaryData("empty", "", 0);
    reg.WriteRawData("multi", REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    reg.WriteRawData("none", REG_NONE, "raw");
    // Type 6 has no RegDataType of its own, so it reads as Unknown while ReadRawData still reports
    // the number 6.
    reg.WriteRawData("link", 6, "x");  // a registry type without a data type of its own

    struct Case {
        const char* name;
        RegDataType type;
        int64_t size;
        std::string bytes;
        uint32_t regType;
    };
    // Sizes count stored bytes. The strings include their terminating zero, so "text" is 5. The
    // dword -2 is stored little-endian as FE FF FF FF, and the qword is stored low byte first. A
    // missing value reports Unknown and size -1.
    const Case cases[] = {
        {"sz", RegDataType::String, 5, std::string("text\0", 5), REG_SZ},
        {"expand", RegDataType::ExpandString, 8, std::string("$HOME/x\0", 8), REG_EXPAND_SZ},
        {"dword", RegDataType::Integer, 4, "\xFE\xFF\xFF\xFF", REG_DWORD},
        {"qword", RegDataType::Int64, 8, "\x08\x07\x06\x05\x04\x03\x02\x01", REG_QWORD},
        {"bin", RegDataType::Binary, 3, std::string("\x00\x01\xFF", 3), REG_BINARY},
        {"empty", RegDataType::Binary, 0, "", REG_BINARY},
        {"multi", RegDataType::MultiString, 5, std::string("a\0b\0\0", 5), REG_MULTI_SZ},
        {"none", RegDataType::Unknown, 3, "raw", REG_NONE},
        {"link", RegDataType::Unknown, 1, "x", 6},
        {"missing", RegDataType::Unknown, -1, "", 0},
    };
    Reopen();  // everything was written to the file, not held in memory
    TKvRegistry again(store_);
    ASSERT_TRUE(again.OpenKey("T", false));
    for (const auto& c : cases) {
        EXPECT_EQ(again.GetDataType(c.name), c.type) << c.name;
        EXPECT_EQ(again.GetDataSize(c.name), c.size) << c.name;
        if (c.size < 0) continue;
        // Starts at a value no case expects, so a read that leaves the type unset fails the check.
        uint32_t regType = 99;
        EXPECT_EQ(again.ReadRawData(c.name, &regType), c.bytes) << c.name;
        EXPECT_EQ(regType, c.regType) << c.name;
    }
    EXPECT_EQ(again.ReadString("sz"), "text");
    EXPECT_EQ(again.ReadString("expand"), "$HOME/x");
    EXPECT_EQ(again.ReadInteger("dword"), -2);
    char buffer[3] = {};
    // The buffer is exactly the data size, and the call returns the number of bytes copied.
    EXPECT_EQ(again.ReadBinaryData("bin", buffer, sizeof buffer), 3u);
    EXPECT_EQ(std::string(buffer, 3), std::string("\x00\x01\xFF", 3));
}

TEST_F(RegistryTest, ExceptionMessagesNameTheValue) {
    TKvRegistry reg(store_);
    ASSERT_TRUE(reg.OpenKey("T", true));
    reg.WriteString("text", "abc");
    reg.WriteBinaryData("blob", "12345", 5);
    char buffer[4];
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string message;
    };
    // Five stored bytes into a four-byte buffer is reported as an invalid data type, not as a
    // separate size error.
    const Case cases[] = {
        {"get missing", [&] { reg.ReadString("nope"); }, "Failed to get data for 'nope'"},
        {"string as integer", [&] { reg.ReadInteger("text"); }, "Invalid data type for 'text'"},
        {"binary as string", [&] { reg.ReadString("blob"); }, "Invalid data type for 'blob'"},
        {"string as binary", [&] { reg.ReadBinaryData("text", buffer, sizeof buffer); },
         "Invalid data type for 'text'"},
        {"binary larger than buffer", [&] { reg.ReadBinaryData("blob", buffer, sizeof buffer); },
         "Invalid data type for 'blob'"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const ERegistryException& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
    // Unlike ReadString, ReadBinaryData treats a missing value as zero bytes rather than an error.
    EXPECT_EQ(reg.ReadBinaryData("nope", buffer, sizeof buffer), 0u) << "missing value reads 0 bytes";

    // No key is opened here, so the write has nowhere to go and throws with the value's name.
    TKvRegistry closed(store_);
    try {
        closed.WriteInteger("x", 1);
        ADD_FAILURE() << "write without an open key";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'x'");
    }
}

TEST_F(RegistryTest, NamesIgnoreCaseButKeepTheFirstCase) {
    TKvRegistry reg(store_);
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteBinaryData("GitHub", "1", 1);
    // The second write finds the first value through the case-folded name, so only the data
    // changes.
    reg.WriteBinaryData("GITHUB", "2", 1);  // the same value: data replaced, name kept
    EXPECT_EQ(ValueNames("K"), std::vector<std::string>{"GitHub"});
    EXPECT_EQ(reg.ReadRawData("github"), "2");
    EXPECT_TRUE(reg.ValueExists("gItHuB"));

    // A rename to other letter case only takes when the old value is deleted first.
    EXPECT_TRUE(DeleteRegValue(Root(), "K", "GitHub"));
    // Only after the delete does the write create a fresh value, and that value carries the new
    // letter case.
    EXPECT_TRUE(WriteRegBinary(Root(), "K", "github", "2"));
    EXPECT_EQ(ValueNames("K"), std::vector<std::string>{"github"});

    // Only ASCII letters fold; other bytes are compared as they are.
    reg.WriteBinaryData("\xC3\x84rger", "a", 1);  // "Ärger" in UTF-8
    // Lower-case ä differs from Ä in a byte above ASCII, and such bytes are compared as they are.
    EXPECT_FALSE(reg.ValueExists("\xC3\xA4rger"));
    // Only the ASCII tail differs in case here, so it folds and matches.
    EXPECT_TRUE(reg.ValueExists("\xC3\x84RGER"));
}

TEST_F(RegistryTest, EnumerationKeepsCreationOrder) {
    TKvRegistry reg(store_);
    ASSERT_TRUE(reg.OpenKey("K", true));
    // The empty name is a value like any other and takes its place in the order.
    for (const char* name : {"zeta", "Alpha", "mid", ""}) reg.WriteInteger(name, 1);
    reg.WriteInteger("ALPHA", 2);  // replacing keeps the place
    EXPECT_EQ(ValueNames("K"), (std::vector<std::string>{"zeta", "Alpha", "mid", ""}));
    EXPECT_TRUE(reg.DeleteValue("zeta"));
    reg.WriteInteger("zeta", 3);  // deleted and written again: now last
    // Reopening shows the order comes from the file, not from memory.
    Reopen();
    EXPECT_EQ(ValueNames("K"), (std::vector<std::string>{"Alpha", "mid", "", "zeta"}));
}

TEST_F(RegistryTest, UnnamedValueIsAValueOfItsOwn) {
    TKvRegistry reg(store_);
    ASSERT_TRUE(reg.OpenKey("K", true));
    EXPECT_FALSE(reg.ValueExists(""));
    reg.WriteString("", "default");
    reg.WriteString("named", "other");
    EXPECT_EQ(ReadRegString(Root(), "K", "", "dflt"), "default");
    EXPECT_EQ(ReadRegString(Root(), "K", "named", "dflt"), "other");
    // Deleting "" removes only the unnamed value; the named one stays.
    EXPECT_TRUE(reg.DeleteValue(""));
    EXPECT_EQ(ReadRegString(Root(), "K", "", "dflt"), "dflt");
    EXPECT_TRUE(reg.ValueExists("named"));
}

TEST_F(RegistryTest, KeyInfoCountsAndLastWrite) {
    TKvRegistry reg(store_);
    // Creates K with the subkey Sub. The absolute reopen then works on K itself.
    ASSERT_TRUE(reg.OpenKey("K\\Sub", true));
    ASSERT_TRUE(reg.OpenKey("\\K", false));
    reg.WriteBinaryData("longer name", "123456", 6);
    reg.WriteInteger("n", 1);
    RegKeyInfo info;
    ASSERT_TRUE(reg.GetKeyInfo(info));
    EXPECT_EQ(info.NumSubKeys, 1u);
    // Name lengths are byte counts: "Sub" is 3 and "longer name" is 11. MaxDataLen is 6 from the
    // six-byte binary, which is larger than the 4-byte integer.
    EXPECT_EQ(info.MaxSubKeyLen, 3u);
    EXPECT_EQ(info.NumValues, 2u);
    EXPECT_EQ(info.MaxValueLen, 11u);
    EXPECT_EQ(info.MaxDataLen, 6u);
    EXPECT_GT(info.FileTime, 116444736000000000LL) << "after 1970 in 100-ns units since 1601";
    reg.CloseKey();
    // With no open key the call fails and clears the counts, as the NumValues check shows.
    EXPECT_FALSE(reg.GetKeyInfo(info));
    EXPECT_EQ(info.NumValues, 0u);
}

TEST_F(RegistryTest, OneCallFunctionsFallBackToDefaults) {
    const RegRoot root = Root();
    EXPECT_TRUE(WriteRegInteger(root, "A\\B", "int", 42));
    EXPECT_TRUE(WriteRegString(root, "A\\B", "str", "hello"));
    // An embedded zero byte is kept; the value is not cut at it.
    EXPECT_TRUE(WriteRegBinary(root, "A\\B", "bin", std::string("\0x", 2)));
    EXPECT_TRUE(WriteRegBinary(root, "A\\B", "empty", ""));

    EXPECT_EQ(ReadRegInteger(root, "A\\B", "int", -1), 42);
    // A wrong type gives the default instead of throwing, unlike the TKvRegistry read methods.
    EXPECT_EQ(ReadRegInteger(root, "A\\B", "str", -1), -1) << "a string is no integer";
    EXPECT_EQ(ReadRegInteger(root, "A\\Missing", "int", -1), -1);
    EXPECT_EQ(ReadRegString(root, "A\\B", "str", "d"), "hello");
    EXPECT_EQ(ReadRegString(root, "A\\B", "int", "d"), "d");
    EXPECT_EQ(ReadRegBinary(root, "A\\B", "bin", "d"), std::string("\0x", 2));
    EXPECT_EQ(ReadRegBinary(root, "A\\B", "empty", "d"), "") << "an empty value is not missing";
    EXPECT_EQ(ReadRegBinary(root, "A\\B", "str", "d"), "d");
    EXPECT_EQ(ReadRegBinary(root, "A\\B", "missing", "d"), "d");

    EXPECT_TRUE(RegKeyExists(root, "A\\B"));
    EXPECT_FALSE(RegKeyExists(root, "A\\C"));
    EXPECT_TRUE(RegValueExists(root, "A\\B", "INT"));
    EXPECT_FALSE(RegValueExists(root, "A\\C", "int"));

    // Deleting below a missing path creates the key and succeeds.
    EXPECT_TRUE(DeleteRegValue(root, "A\\C", "x"));
    EXPECT_TRUE(RegKeyExists(root, "A\\C"));
    EXPECT_TRUE(DeleteRegValue(root, "A\\B", "int"));
    EXPECT_FALSE(RegValueExists(root, "A\\B", "int"));

    // No store at all: defaults and false, no exception.
    const RegRoot none{};
    EXPECT_EQ(ReadRegInteger(none, "A\\B", "int", 5), 5);
    EXPECT_FALSE(WriteRegInteger(none, "A\\B", "int", 5));
    EXPECT_FALSE(RegKeyExists(none, "A"));
}

// A store that may not be written: keys open with the read-only fallback and can be listed and
// read; every write raises "Failed to set data" or reports false, and nothing changes.
class ReadOnlyRegistryTest : public RegistryTest {
protected:
    // Fills the store through the writable handle, then swaps in a read-only handle for the test
    // body.
    void SetUp() override {
        TKvRegistry reg(store_);
        ASSERT_TRUE(reg.OpenKey("SOFTWARE\\App", true));
        reg.WriteInteger("Setting", 1);
        reg.WriteBinaryData("Blob", "abc", 3);
        Reopen(StoreAccess::ReadOnly);
        // Guards the rest of the test: if the store were writable, the refusals below would prove
        // nothing.
        ASSERT_TRUE(store_->ReadOnly());
    }
};

TEST_F(ReadOnlyRegistryTest, OpensWithReadRightsAndRefusesWrites) {
    // Captures the whole file so it can be compared byte for byte at the end.
    const std::string before = testing::ReadFileBytes(path_);
    TKvRegistry reg(store_);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\App", false));
    EXPECT_EQ(reg.CurrentAccess(), KEY_READ) << "fallback try 5";
    std::vector<std::string> names;
    reg.GetValueNames(names);
    // Listing works and keeps the creation order.
    EXPECT_EQ(names, (std::vector<std::string>{"Setting", "Blob"}));
    EXPECT_EQ(reg.ReadInteger("Setting"), 1);

    try {
        reg.WriteInteger("Setting", 2);
        ADD_FAILURE() << "write succeeded";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Failed to set data for 'Setting'");
    }
    EXPECT_FALSE(reg.DeleteValue("Blob"));
    // With may-create, an existing key still opens, even though nothing can be written to it.
    EXPECT_TRUE(reg.OpenKey("\\SOFTWARE\\App", true)) << "an existing key opens with may-create";
    EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\New", true)) << "a new key cannot be made";

    const RegRoot root = Root();
    EXPECT_FALSE(WriteRegInteger(root, "SOFTWARE\\App", "Setting", 2));
    EXPECT_FALSE(WriteRegBinary(root, "SOFTWARE\\App", "Other", "x"));
    // DeleteRegValue reports whether the value is gone afterwards: false while it remains, and
    // true when there was nothing to delete.
    EXPECT_FALSE(DeleteRegValue(root, "SOFTWARE\\App", "Blob")) << "the value is still there";
    EXPECT_TRUE(DeleteRegValue(root, "SOFTWARE\\App", "Missing")) << "nothing to delete";
    EXPECT_EQ(ReadRegInteger(root, "SOFTWARE\\App", "Setting", -1), 1);
    // A read that asks for write rights gets no fallback.
    EXPECT_EQ(ReadRegInteger(root, "SOFTWARE\\App", "Setting", -1, KEY_ALL_ACCESS), -1);
    EXPECT_EQ(ReadRegBinary(root, "SOFTWARE\\App", "Blob", ""), "abc");

    // Releases the fixture's handle before reading the file back for the final comparison.
    store_.reset();
    EXPECT_EQ(testing::ReadFileBytes(path_), before);
}

}  // namespace
}  // namespace ketl
