#include "platform/sys/posix/TextFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/UniqueFd.h"

namespace tarvex {

std::optional<std::string> ReadTextFile(const std::string& path, std::size_t limit) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return std::nullopt;
    }
    const UniqueFd file(fd);
    std::string text;
    char buffer[4096];
    while (text.size() < limit) {
        const std::size_t wanted = std::min(sizeof buffer, limit - text.size());
        const ssize_t got = ::read(file.Get(), buffer, wanted);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

std::optional<std::string> ReadFirstLine(const std::string& path) {
    std::optional<std::string> text = ReadTextFile(path);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    text->resize(std::min(text->find('\n'), text->size()));
    return text;
}

std::vector<std::string_view> WordsOf(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\r\v\f";
    std::vector<std::string_view> words;
    std::size_t at = text.find_first_not_of(kBlanks);
    while (at != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of(kBlanks, at), text.size());
        words.push_back(text.substr(at, end - at));
        at = text.find_first_not_of(kBlanks, end);
    }
    return words;
}

}  // namespace tarvex
