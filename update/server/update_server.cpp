/*
 * Serves the time service and a folder of update files over HTTP with cpp-httplib. Bind
 * canonicalises the folder, keeps the options and root in Impl, registers both GET handlers and
 * binds the socket; Run then blocks in the listening loop until Stop. A file request goes through
 * ResolveServedFile, which walks the path with lstat, and then ReadServedFile, which reads the
 * file whole through a no-follow descriptor. When a rate is set, the body is handed out in
 * throttled pieces.
 */
#include "update/server/update_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace ketl {

namespace {

// The most bytes one provider call sends when throttling; a rate below this caps the piece
// instead.
constexpr size_t kPiece = 16 * 1024;

// Reads the whole file through a descriptor that follows no link at its last step.
std::optional<std::string> ReadServedFile(const std::string& path, struct stat* st) {
    // O_NOFOLLOW makes open fail when the final component is a symbolic link, even one that
    // appeared after ResolveServedFile's check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> body;
    // Type and size come from the opened descriptor, so the file checked is the file read; a
    // non-regular file or one over kMaxServedFileSize gives nullopt.
    if (::fstat(fd, st) == 0 && S_ISREG(st->st_mode) && static_cast<uint64_t>(st->st_size) <= kMaxServedFileSize) {
        std::string data(static_cast<size_t>(st->st_size), '\0');
        size_t done = 0;
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // A short read (the file shrank, or read failed) leaves body empty, so a partly read file
        // is never served.
        if (done == data.size()) body = std::move(data);
    }
    ::close(fd);
    return body;
}

}  // namespace

std::optional<std::string> ResolveServedFile(const std::string& root, std::string_view requestPath) {
    if (requestPath.empty() || requestPath[0] != '/') return std::nullopt;
    std::string relative;
    size_t start = 1;
    // start may equal size(), so a trailing slash yields a final empty segment and is refused; "/"
    // alone is refused the same way.
    while (start <= requestPath.size()) {
        size_t end = requestPath.find('/', start);
        if (end == std::string_view::npos) end = requestPath.size();
        const std::string_view segment = requestPath.substr(start, end - start);
        // A leading dot rejects "." and ".." as well as hidden names.
        if (segment.empty() || segment[0] == '.' || segment.find('\0') != std::string_view::npos ||
            segment.find('\\') != std::string_view::npos) {
            return std::nullopt;
        }
        relative += '/';
        relative += segment;
        start = end + 1;
    }
    // No link anywhere on the way: each folder is looked at without following it.
    std::string path = root;
    // Each step appends "/segment" to path and lstats the path so far. Example: relative
    // "/u/a.bin" first checks root/u as a folder, then root/u/a.bin as a regular file.
    size_t pos = 1;
    while (pos <= relative.size()) {
        size_t end = relative.find('/', pos);
        if (end == std::string::npos) end = relative.size();
        path += relative.substr(pos - 1, end - pos + 1);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
        const bool last = end == relative.size();
        // lstat reports a link as a link, so a symbolic link fails both tests and ends the walk.
        if (last ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return std::nullopt;
        pos = end + 1;
    }
    return path;
}

std::string HttpDate(time_t t) {
    struct tm parts {};
    gmtime_r(&t, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

struct TUpdateServer::Impl {
    httplib::Server server;
    UpdateServerOptions options;
    std::string root;
    int port = -1;
};

TUpdateServer::TUpdateServer() : impl_(std::make_unique<Impl>()) {}

TUpdateServer::~TUpdateServer() {
    Stop();
}

bool TUpdateServer::Bind(const UpdateServerOptions& options, std::string* why) {
    std::error_code ec;
    // canonical resolves links and relative parts of the root once, so the root may itself be
    // reached through a link while nothing below it may.
    const auto root = std::filesystem::canonical(options.Folder, ec);
    if (ec || !std::filesystem::is_directory(root, ec)) {
        if (why) *why = "the folder " + options.Folder + " cannot be served: it is not a folder";
        return false;
    }
    impl_->options = options;
    impl_->root = root.string();
    Impl* impl = impl_.get();

    // httplib tries handlers in registration order, so this exact route wins over the catch-all
    // pattern registered after it.
    impl->server.Get(kTimeServicePath, [impl](const httplib::Request&, httplib::Response& res) {
        // Now lets a test fix the clock; the answer is decimal Unix seconds.
        const time_t now = impl->options.Now ? impl->options.Now() : std::time(nullptr);
        res.set_header("Cache-Control", "no-store");
        res.set_content(std::to_string(now), "text/plain");
    });
    impl->server.Get(R"(/.*)", [impl](const httplib::Request& req, httplib::Response& res) {
        const auto path = ResolveServedFile(impl->root, req.path);
        struct stat st {};
        std::optional<std::string> body;
        if (path) body = ReadServedFile(*path, &st);
        if (!body) {
            res.status = 404;
            res.set_content("Not Found\n", "text/plain");
            return;
        }
        // st was filled by the fstat inside ReadServedFile, so this is the served file's own date.
        res.set_header("Last-Modified", HttpDate(st.st_mtim.tv_sec));
        const uint64_t rate = impl->options.BytesPerSecond;
        if (rate == 0 || req.method == "HEAD") {
            res.set_content(std::move(*body), "application/octet-stream");
            return;
        }
        // The body moves into a shared_ptr so the provider lambda, called after this handler
        // returns, keeps it alive.
        auto data = std::make_shared<std::string>(std::move(*body));
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [data, rate](size_t offset, size_t length, httplib::DataSink& sink) {
                                     // Each call sends at most kPiece bytes and sleeps for that
                                     // many bytes' share of a second. Example: at rate 8192 a
                                     // 16384-byte request sends 8192 bytes and sleeps 1,000,000
                                     // microseconds.
                                     const size_t n = std::min({length, kPiece, static_cast<size_t>(rate)});
                                     std::this_thread::sleep_for(std::chrono::microseconds(n * 1'000'000 / rate));
                                     return sink.write(data->data() + offset, n);
                                 });
    });

    // Port 0 lets httplib pick a free port and records the one chosen; a failed bind leaves a
    // value of at most 0, which the check below turns into false.
    impl->port = options.Port == 0 ? impl->server.bind_to_any_port(options.Address)
                                   : (impl->server.bind_to_port(options.Address, options.Port) ? options.Port : -1);
    if (impl->port <= 0) {
        if (why) *why = "cannot listen on " + options.Address + ":" + std::to_string(options.Port);
        return false;
    }
    return true;
}

int TUpdateServer::Port() const {
    return impl_->port;
}

void TUpdateServer::Run() {
    // Needs a successful Bind first; blocks until stop() is called.
    impl_->server.listen_after_bind();
}

void TUpdateServer::Stop() {
    impl_->server.stop();
}

}  // namespace ketl
