#pragma once
// The updater's log: a text file in the private temporary folder, made anew by every run,
// CR LF line ends, held exclusively while the run lasts.

#include <string>
#include <string_view>

namespace ketl {

// "<title> Update<suffix>.log" with the title's bytes below 32, and " * / : < > ? \ |, removed.
std::string UpdateLogName(std::string_view title, std::string_view suffix = {});

// "yyyy-mm-dd hh:nn:ss" of a date-time (days since 1899-12-30), read as it is (no zone change).
std::string FormatLogDateTime(double dateTime);

class TUpdateLog {
public:
    TUpdateLog() = default;
    ~TUpdateLog() { Close(); }
    TUpdateLog(const TUpdateLog&) = delete;
    TUpdateLog& operator=(const TUpdateLog&) = delete;

    // Removes a file of that name and creates it anew (mode 0600), never through a link. False,
    // and the log stays closed (every write is then skipped), when another run holds the file
    // or it cannot be made.
    bool Open(const std::string& path);
    bool IsOpen() const { return fd_ >= 0; }
    void Write(std::string_view text);  // no line end
    void Line(std::string_view text);   // text + CR LF
    void Close();

private:
    int fd_ = -1;
};

}  // namespace ketl
