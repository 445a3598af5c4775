#pragma once
// Locales for tests of language-dependent behaviour (sort order, day and month names). Each
// one is compiled with localedef from the C library's locale sources into a folder of this
// test process (gone at exit), so the tests do not depend on what the machine has installed.
// A program started by a test finds them with LOCPATH=Dir() and LC_ALL=<name>.

#include <locale.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

extern char** environ;

namespace ketl::test {

class TestLocales {
public:
    // The folder holding the compiled locale, after compiling it if needed ("de_DE.UTF-8": the
    // source "de_DE" in the charset "UTF-8"); empty when it cannot be made.
    static std::string Compile(const std::string& name) {
        TestLocales& self = Instance();
        std::lock_guard lock(self.mutex_);
        const size_t dot = name.find('.');
        if (self.dir_.empty() || dot == std::string::npos) return {};
        const std::string target = self.dir_ + "/" + name;
        if (!std::filesystem::exists(target)) {
            const std::string source = name.substr(0, dot);
            const std::string charset = name.substr(dot + 1);
            const char* argv[] = {"localedef", "-i", source.c_str(), "-f", charset.c_str(), target.c_str(), nullptr};
            pid_t child = 0;
            if (::posix_spawnp(&child, "localedef", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
                return {};
            int status = 0;
            ::waitpid(child, &status, 0);
            if (!std::filesystem::exists(target)) return {};
        }
        return self.dir_;
    }

    // Runs `make` with LOCPATH naming the folder (newlocale reads it at each call), then puts
    // the old value back.
    template <typename Make>
    static auto WithLocalePath(const std::string& dir, Make make) {
        const char* old = std::getenv("LOCPATH");
        const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("LOCPATH", dir.c_str(), 1);
        auto result = make();
        if (saved) {
            ::setenv("LOCPATH", saved->c_str(), 1);
        } else {
            ::unsetenv("LOCPATH");
        }
        return result;
    }

private:
    TestLocales() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ketl-test-locales-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    }
    ~TestLocales() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    static TestLocales& Instance() {
        static TestLocales locales;
        return locales;
    }

    std::mutex mutex_;
    std::string dir_;
};

}  // namespace ketl::test
