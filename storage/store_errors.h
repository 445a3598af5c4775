#pragma once
// What the store's operations throw.

#include <stdexcept>
#include <string>
#include <utility>

namespace ketl {

// The store file cannot be used at all: it is not a database of ours, it is damaged, or it cannot
// be opened. The file is left exactly as it was. The message names the file.
class EStoreFileError : public std::runtime_error {
public:
    EStoreFileError(std::string path, const std::string& message)
        : std::runtime_error(message), path_(std::move(path)) {}
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A read or write on an open store failed (disk full, I/O error, write to a read-only store,
// another process holding the file longer than the busy timeout).
class EStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace ketl
