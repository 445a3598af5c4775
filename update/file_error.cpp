/*
 * Keeps the last file failure as a step name and message in thread_local strings, so each thread
 * reads only what its own calls recorded.
 */
#include "update/file_error.h"

#include "net/error_text.h"
#include "platform/last_error.h"

namespace ketl {

namespace {
thread_local std::string lastStage;
thread_local std::string lastText;
}  // namespace

std::string LastFileErrorStage() {
    return lastStage;
}

std::string LastFileError() {
    return lastText;
}

void ClearFileError() {
    lastStage.clear();
    lastText.clear();
}

void SetFileError(std::string_view stage, int code, const std::optional<std::string>& text) {
    // -1 is replaced by the OS error before its message is looked up.
    if (code == -1) code = LastOsError();
    lastStage = std::string(stage);
    lastText = text ? *text : ErrorCodeText(code);
}

}  // namespace ketl
