/*
 * Gives each staging test a fresh store file and folder. TempDir makes the folder, SetUp opens
 * store.sqlite inside it and pairs the store with HKEY_CURRENT_USER as root, and the static
 * helpers write, read and inspect plain files there.
 */
#pragma once
// A real store file and real files in a private temporary folder, for the staging tests.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "storage/kv_registry.h"
#include "storage/kv_registry_calls.h"
#include "storage/kv_store.h"
#include "update/temp_dir.h"

namespace ketl::test {

class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Stops the test when mkdtemp failed; otherwise the path would become "/store.sqlite".
        ASSERT_FALSE(dir.Path().empty());
        storePath = dir / "store.sqlite";
        root = {TKvStore::Open(storePath), HKEY_CURRENT_USER};
    }

    // Parent folders are made first, and chmod runs after writing, so the file ends with exactly
    // the given mode, e.g. 0751.
    static void WriteText(const std::string& path, const std::string& text, mode_t mode = 0600) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        ::chmod(path.c_str(), mode);
    }
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool Exists(const std::string& path) {
        struct stat st {};
        // lstat does not follow links, so a dangling symlink still counts as present.
        return ::lstat(path.c_str(), &st) == 0;
    }
    static mode_t Mode(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
        return st.st_mode & 07777;
    }

    TempDir dir;
    std::string storePath;
    RegRoot root;
};

}  // namespace ketl::test
