// Reads arbitrary text as a record (of this version or the previous one,
// whose rows end at throttle_cmd). Whatever it holds, the reader must end
// with rows or a fault (no crash, no undefined behaviour), a fault's text
// must show no byte of the input raw (only printable ASCII reaches a
// terminal), and rows read back must survive a round trip: written as the
// panel writes them and read again, they are the same rows, and writing
// those gives the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "record/RecordRow.h"

using namespace tarvex::record;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool Printable(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            return false;
        }
    }
    return true;
}

std::string Written(const std::vector<RecordRow>& rows) {
    std::string text(HeaderLine());
    for (const RecordRow& row : rows) {
        text += RowLine(row);
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = ReadRecord(text);
    if (const auto* error = std::get_if<ReadError>(&read)) {
        Check(error->line >= 1, "a fault names a line");
        Check(Printable(error->what), "a fault's text is printable");
        return 0;
    }
    const auto& rows = std::get<std::vector<RecordRow>>(read);
    const std::string written = Written(rows);
    const auto again = ReadRecord(written);
    Check(std::holds_alternative<std::vector<RecordRow>>(again), "written rows read back");
    Check(std::get<std::vector<RecordRow>>(again) == rows, "rows read back are the same");
    Check(Written(std::get<std::vector<RecordRow>>(again)) == written,
          "rows written again give the same text");
    return 0;
}
