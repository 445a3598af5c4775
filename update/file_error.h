#pragma once
// Where the file operations leave their last failure: the name of the step that failed and the
// error text, one pair per thread, for the updater to put into its logs.

#include <optional>
#include <string>
#include <string_view>

namespace ketl {

std::string LastFileErrorStage();
std::string LastFileError();

void ClearFileError();
// code -1 takes the thread's last OS error; without text the OS error's message stands in.
void SetFileError(std::string_view stage, int code = -1,
                  const std::optional<std::string>& text = std::nullopt);

}  // namespace ketl
