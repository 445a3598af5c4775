#pragma once
// The reference update server for people who host their own: it answers the clock's time
// service ("/gettime2.php": the current Unix time in seconds) and serves a folder of update
// files by GET and HEAD, each with its Last-Modified date. Nothing outside the folder, no
// hidden file and no symbolic link is ever served.

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ketl {

inline constexpr const char* kTimeServicePath = "/gettime2.php";
// The largest file the server hands out.
inline constexpr uint64_t kMaxServedFileSize = uint64_t{512} << 20;

// The file a request path names below root (a canonical folder), or nullopt: a path with a
// "." or ".." segment, a segment starting with ".", a zero byte or a backslash, anything that
// is not a regular file, or a file reached through a symbolic link.
std::optional<std::string> ResolveServedFile(const std::string& root, std::string_view requestPath);

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(time_t t);

struct UpdateServerOptions {
    std::string Folder;               // the folder served as "/"
    std::string Address = "127.0.0.1";
    int Port = 8080;                  // 0 = any free port
    uint64_t BytesPerSecond = 0;      // 0 = as fast as the line allows
    std::function<time_t()> Now;      // the time service's clock; default: the system's
};

class TUpdateServer {
public:
    TUpdateServer();
    ~TUpdateServer();
    TUpdateServer(const TUpdateServer&) = delete;
    TUpdateServer& operator=(const TUpdateServer&) = delete;

    // Binds the address and port; false with *why set when that fails or the folder is not one.
    bool Bind(const UpdateServerOptions& options, std::string* why);
    int Port() const;
    // Serves until Stop() (from another thread or a signal handler's thread).
    void Run();
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ketl
