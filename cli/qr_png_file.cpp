#include "cli/qr_png_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <cerrno>
#include <cstring>

#include "cli/command.h"
#include "sites/qr_image.h"
#include "sites/qr_symbol.h"

namespace ketl::cli {
namespace {

CommandError FileError(const std::string& path, const std::string& why) {
    return CommandError("cannot write '" + path + "': " + why);
}

// The file descriptor to write the picture to, and whether this run made the file.
struct OpenedFile {
    int fd = -1;
    bool created = false;
};

OpenedFile OpenOwnFile(const std::string& path) {
    // O_EXCL with O_CREAT never follows a symbolic link, a dangling one included.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) return {fd, true};
    if (errno != EEXIST) throw FileError(path, std::strerror(errno));
    // O_NONBLOCK: a FIFO without a reader is refused at once instead of waiting for one.
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) throw FileError(path, "it is a symbolic link");
        throw FileError(path, std::strerror(errno));
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        throw FileError(path, "it exists and is not a regular file of yours");
    }
    // Owner-only before a byte of the picture goes in.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_SETFL, 0) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileError(path, std::strerror(error));
    }
    return {fd, false};
}

}  // namespace

void WriteQrPng(const QrSymbol& symbol, const std::string& path) {
    const OpenedFile file = OpenOwnFile(path);
    QImage image = QrSymbolImage(symbol, kPngModulePixels);
    bool written = false;
    {
        QFile device;
        if (device.open(file.fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
            QImageWriter writer(&device, "png");
            written = writer.write(image) && device.flush();
        }
    }
    image.fill(Qt::white);
    written = ::fsync(file.fd) == 0 && written;
    written = ::close(file.fd) == 0 && written;
    if (!written) {
        if (file.created) ::unlink(path.c_str());
        throw FileError(path, "the picture could not be written");
    }
}

}  // namespace ketl::cli
