/*
 * Names and timestamps the updater log and owns its descriptor: Open refuses a file another run
 * has locked, then recreates and locks it until Close; Write and Line do nothing while closed.
 */
#include "update/update_log.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

#include "otp/datetime.h"

namespace ketl {

std::string UpdateLogName(std::string_view title, std::string_view suffix) {
    std::string name;
    for (const char c : title) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32) continue;
        // Example: title "A/B:C" with suffix "2" gives "ABC Update2.log"; bytes 128 and up are
        // kept.
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos) continue;
        name.push_back(c);
    }
    return name + " Update" + std::string(suffix) + ".log";
}

std::string FormatLogDateTime(double dateTime) {
    // Floor drops fractional seconds, so a Unix time of 1.9 prints as second 1.
    const auto seconds = static_cast<time_t>(std::floor(DateTimeToUnixSeconds(dateTime)));
    std::tm parts{};
    if (!gmtime_r(&seconds, &parts)) return "0000-00-00 00:00:00";
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return std::string(text, n);
}

bool TUpdateLog::Open(const std::string& path) {
    Close();
    if (path.empty()) return false;
    // A run that still holds the log keeps it; this run goes without one.
    const int old = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (old >= 0) {
        // Any lock failure, not only contention, counts as held; closing the probe releases its
        // lock.
        const bool held = ::flock(old, LOCK_EX | LOCK_NB) != 0;
        ::close(old);
        if (held) return false;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    // O_EXCL fails if a file reappeared after the unlink, so the log is always a new file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void TUpdateLog::Write(std::string_view text) {
    // Loops because write may take only part of the text; other errors drop the rest silently.
    while (fd_ >= 0 && !text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void TUpdateLog::Line(std::string_view text) {
    Write(text);
    Write("\r\n");
}

void TUpdateLog::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace ketl
