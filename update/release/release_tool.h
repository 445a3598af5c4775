#pragma once
// The release tool's work: key files, signatures, and turning a build folder into the update
// server's folder (each file a zlib stream with its signature beside it, the listing and the
// description, all signed).

#include <string>
#include <vector>

namespace ketl {

// Writes a new key pair as hexadecimal text: the private key file (mode 0600, never over an
// existing file) and the public key file. The public key's hex, or "" with *why set.
std::string GenerateReleaseKeyFiles(const std::string& privatePath, const std::string& publicPath, std::string* why);
// The 32 raw bytes of a private key file, or "" with *why set.
std::string ReadPrivateKeyFile(const std::string& path, std::string* why);

// Writes path + ".sig" for the file's bytes.
bool SignFile(const std::string& privateKey, const std::string& path, std::string* why);

struct PackOptions {
    std::string PrivateKey;  // 32 raw bytes
    std::string BuildFolder;
    std::string OutFolder;   // made when missing
    // The program file in the build folder and its name on the server.
    std::string Program = "Authenticator";
    std::string ProgramRemote = "Authenticator.zbin";
    // Further files, "local=remote" lines with local relative to the build folder; they make
    // the listing. Default: the read-me.
    std::vector<std::string> Files{"ReadMe.rtf=ReadMe.rtf.zcomp"};
    std::string ListingName = "files.txt";
    // The update's description in the build folder, copied as it is ("" = none).
    std::string Description = "update.rtf";
};
// Makes the release; false with *why set (a missing file, a name leaving the folder, ...).
// Each output file keeps the last-write time of its source, which the server announces.
bool PackRelease(const PackOptions& options, std::vector<std::string>* written, std::string* why);

}  // namespace ketl
