// ketl-release: makes the update server's folder from a build.
//
//   ketl-release keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE
//   ketl-release sign PRIVATE_KEY_FILE FILE...
//   ketl-release pack --key PRIVATE_KEY_FILE --build DIR --out DIR
//                     [--program NAME] [--file LOCAL=REMOTE]... [--description NAME]
//
// pack writes the program as <NAME>.zbin, each --file (default ReadMe.rtf=ReadMe.rtf.zcomp)
// as a zlib stream, the listing files.txt and the description (default update.rtf, when the
// build has one), each with its signature beside it (<file>.sig).

#include <cstdio>
#include <string>
#include <vector>

#include "storage/crypto_service.h"
#include "update/release/release_tool.h"

namespace {

int Usage() {
    std::fputs(
        "usage: ketl-release keygen PRIVATE_KEY_FILE PUBLIC_KEY_FILE\n"
        "       ketl-release sign PRIVATE_KEY_FILE FILE...\n"
        "       ketl-release pack --key PRIVATE_KEY_FILE --build DIR --out DIR [--program NAME]\n"
        "                         [--file LOCAL=REMOTE]... [--description NAME]\n",
        stderr);
    return 2;
}

int Failed(const std::string& why) {
    std::fprintf(stderr, "ketl-release: %s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return Usage();
    std::string why;
    if (args[0] == "keygen") {
        if (args.size() != 3) return Usage();
        const std::string publicHex = ketl::GenerateReleaseKeyFiles(args[1], args[2], &why);
        if (publicHex.empty()) return Failed(why);
        std::printf("%s\n", publicHex.c_str());
        return 0;
    }
    if (args[0] == "sign") {
        if (args.size() < 3) return Usage();
        std::string key = ketl::ReadPrivateKeyFile(args[1], &why);
        if (key.empty()) return Failed(why);
        bool ok = true;
        for (size_t i = 2; i < args.size() && ok; ++i) ok = ketl::SignFile(key, args[i], &why);
        ketl::WipeString(key, 3);
        return ok ? 0 : Failed(why);
    }
    if (args[0] != "pack") return Usage();
    ketl::PackOptions options;
    std::string keyFile;
    bool filesGiven = false;
    for (size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return Usage();
        const std::string& value = args[i + 1];
        if (args[i] == "--key") {
            keyFile = value;
        } else if (args[i] == "--build") {
            options.BuildFolder = value;
        } else if (args[i] == "--out") {
            options.OutFolder = value;
        } else if (args[i] == "--program") {
            options.Program = value;
            options.ProgramRemote = value + ".zbin";
        } else if (args[i] == "--file") {
            if (!filesGiven) options.Files.clear();
            filesGiven = true;
            options.Files.push_back(value);
        } else if (args[i] == "--description") {
            options.Description = value;
        } else {
            return Usage();
        }
    }
    if (keyFile.empty() || options.BuildFolder.empty() || options.OutFolder.empty()) return Usage();
    options.PrivateKey = ketl::ReadPrivateKeyFile(keyFile, &why);
    if (options.PrivateKey.empty()) return Failed(why);
    std::vector<std::string> written;
    const bool ok = ketl::PackRelease(options, &written, &why);
    ketl::WipeString(options.PrivateKey, 3);
    if (!ok) return Failed(why);
    for (const std::string& name : written) std::printf("%s/%s\n", options.OutFolder.c_str(), name.c_str());
    return 0;
}
