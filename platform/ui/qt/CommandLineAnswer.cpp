#include "platform/ui/CommandLineAnswer.h"

#include <cstdio>

namespace tarvex::platform {

// Standard output may be a closed pipe or a full disk: then the text was not
// delivered, and the caller's exit code says so.
bool SayOnCommandLine(std::string_view text, AnswerKind kind) {
    std::FILE* stream = kind == AnswerKind::Error ? stderr : stdout;
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written && std::ferror(stream) == 0;
}

}  // namespace tarvex::platform
