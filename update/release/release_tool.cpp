/*
 * Makes release material: key pairs, signatures and the packed server folder. PackRelease
 * compresses the program and each "local=remote" entry with zlib and writes it through WriteFile
 * (a ".part" temporary, then rename). It then copies the source's modification time and signs the
 * file with SignFile, which writes "<name>.sig" the same way. The listing and description are
 * signed uncompressed. Failures return false with the message in *why.
 */
#include "update/release/release_tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "storage/crypto_service.h"
#include "update/release_signature.h"

namespace ketl {

namespace {

// Always returns false so callers can write return Fail(...); why may be null.
bool Fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

// Reads the whole file; only badbit counts as an error, and an empty file gives true with empty
// bytes.
bool ReadFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Writes a file beside its final name and renames it over.
bool WriteFile(const std::string& path, const std::string& bytes, mode_t mode = 0644) {
    const std::string temp = path + ".part";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A write returning 0 or an error ends the loop, and the short count then fails the call.
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // The temporary is unlinked whenever writing, fsync, close or the rename fails, leaving the
    // file at path as it was.
    const bool ok = done == bytes.size() && ::fsync(fd) == 0 && ::close(fd) == 0;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

// Both the access and the modification time of to are set from the source's modification time;
// errors are ignored.
void CopyTime(const std::string& from, const std::string& to) {
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0) return;
    const timespec times[2] = {st.st_mtim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
}

// compressBound gives the worst-case output size; compress2 writes the real length back into size,
// and the string is cut to it. The output is a zlib stream with header and checksum.
std::string Compress(const std::string& bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                  bytes.size(), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("the file could not be compressed");
    }
    out.resize(size);
    return out;
}

// A relative name that stays inside its folder: no empty, "." or ".." segment, not absolute.
bool PlainRelativeName(const std::string& name) {
    // Backslashes are refused outright, and the segment loop rejects "", "." and "..". So "a//b",
    // "a/" and "../x" fail while "docs/ReadMe.rtf" passes.
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        const std::string segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string GenerateReleaseKeyFiles(const std::string& privatePath, const std::string& publicPath, std::string* why) {
    std::string privateKey, publicKey;
    GenerateEd25519Key(privateKey, publicKey);
    std::string privateText = FormatSignatureFile(privateKey);
    // The private file is made with O_EXCL at mode 0600 and filled in one write. The key and its
    // text are wiped whether or not that worked, before the public file is written.
    const int fd = ::open(privatePath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && ::write(fd, privateText.data(), privateText.size()) ==
                                        static_cast<ssize_t>(privateText.size());
    if (fd >= 0) ::close(fd);
    WipeString(privateKey, 3);
    WipeString(privateText, 3);
    if (!written) {
        Fail(why, "the private key file " + privatePath + " could not be made (it must not exist yet)");
        return {};
    }
    const std::string publicText = FormatSignatureFile(publicKey);
    if (!WriteFile(publicPath, publicText)) {
        Fail(why, "the public key file " + publicPath + " could not be written");
        return {};
    }
    return publicText.substr(0, publicText.size() - 1);
}

std::string ReadPrivateKeyFile(const std::string& path, std::string* why) {
    std::string text;
    if (!ReadFile(path, &text)) {
        Fail(why, "the private key file " + path + " cannot be read");
        return {};
    }
    // The text must parse as exactly kEd25519PrivateKeySize bytes; the text copy is wiped either
    // way.
    auto key = ParseHexBytes(text, kEd25519PrivateKeySize);
    WipeString(text, 3);
    if (!key) {
        Fail(why, "the private key file " + path + " does not hold a key made by keygen");
        return {};
    }
    return *key;
}

bool SignFile(const std::string& privateKey, const std::string& path, std::string* why) {
    std::string bytes;
    if (!ReadFile(path, &bytes)) return Fail(why, "cannot read " + path);
    try {
        // Exceptions thrown while signing become the *why message.
        if (!WriteFile(path + ".sig", FormatSignatureFile(SignEd25519(privateKey, bytes)))) {
            return Fail(why, "cannot write " + path + ".sig");
        }
    } catch (const std::exception& e) {
        return Fail(why, e.what());
    }
    return true;
}

// Order: the out folder, the program, each file entry, the listing, then the description. Any
// failure stops at once and leaves the files already written. written receives each name followed
// by its ".sig".
bool PackRelease(const PackOptions& options, std::vector<std::string>* written, std::string* why) {
    std::error_code ec;
    std::filesystem::create_directories(options.OutFolder, ec);
    if (ec) return Fail(why, "cannot make the folder " + options.OutFolder);
    const auto out = [&](const std::string& name) { return options.OutFolder + "/" + name; };
    const auto put = [&](const std::string& name, const std::string& bytes, const std::string& source) {
        if (!WriteFile(out(name), bytes)) return Fail(why, "cannot write " + out(name));
        if (!source.empty()) CopyTime(source, out(name));
        if (!SignFile(options.PrivateKey, out(name), why)) return false;
        if (!source.empty()) CopyTime(source, out(name) + ".sig");
        if (written) {
            written->push_back(name);
            written->push_back(name + ".sig");
        }
        return true;
    };
    const auto pack = [&](const std::string& local, const std::string& remote) {
        if (!PlainRelativeName(local) || !PlainRelativeName(remote)) {
            return Fail(why, "the entry " + local + "=" + remote + " names a file outside its folder");
        }
        const std::string source = options.BuildFolder + "/" + local;
        std::string bytes;
        if (!ReadFile(source, &bytes)) return Fail(why, "cannot read " + source);
        try {
            return put(remote, Compress(bytes), source);
        } catch (const std::exception& e) {
            return Fail(why, e.what());
        }
    };

    // The program is packed first, so when it fails nothing else is written.
    if (!pack(options.Program, options.ProgramRemote)) return false;
    std::string listing;
    for (const std::string& line : options.Files) {
        const size_t split = line.find('=');
        const std::string local = line.substr(0, split);
        // A line without "=" uses the same name locally and on the server. The listing gets the
        // original line plus CRLF only after its file was packed.
        const std::string remote = split == std::string::npos ? local : line.substr(split + 1);
        if (!pack(local, remote)) return false;
        listing += line + "\r\n";
    }
    // The listing has no source, so it keeps the time it was written at.
    if (!options.ListingName.empty() && !put(options.ListingName, listing, "")) return false;
    if (!options.Description.empty()) {
        const std::string source = options.BuildFolder + "/" + options.Description;
        std::string bytes;
        // A description file that cannot be read is skipped without error; only a failed write or
        // signature stops the call.
        if (ReadFile(source, &bytes) && !put(options.Description, bytes, source)) return false;
    }
    return true;
}

}  // namespace ketl
