// What the virtual controller says about the frames it hears and what it
// sends when it plays a record back. Pure logic, tested without a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "record/RecordRow.h"
#include "tools/ecusim/SimProtocol.h"

namespace tarvex {

namespace ecusim {

// A received command frame as --print-commands prints it: the time since
// the program started, the frame's bytes, and what it asks for:
// "12.340 s  command 1C 32  mode Start  throttle 50".
[[nodiscard]] std::string CommandLine(const Command& command, std::int64_t elapsedMs);

// What the frame asks for: "mode Start  throttle 50", "test GlowPlug",
// "rate 50 frames/s", "ignition pump 3.06 V", ...
[[nodiscard]] std::string CommandMeaning(const Command& command);

// The values of a recorded row in the units of the wire; the fields of a
// type not reported yet are 0 (no frame of the row's type carries them), and
// so are type3_word and update_rate of a record of an earlier version, which
// had no columns for them.
[[nodiscard]] Telemetry TelemetryOfRow(const record::RecordRow& row);

// The frame that brings the row's values again: of the row's type (0 to 15),
// with its values; types 0 and 7 to 15 carry only the speed. It is the frame
// that was recorded, byte for byte, but for what the panel's decoder does
// not keep: a throttle byte above 100 (kept as 100), an rpm acceleration
// byte outside 10 to 70 (kept as 10 or 70), the bits of the current that
// lie past bit 8, and the bytes no field comes from (byte 5 of types 4 and
// 5, bytes 3 to 5 of types 0 and 7 to 15), which go out as 0.
[[nodiscard]] TelemetryFrame ReplayFrame(const record::RecordRow& row);

// Reads up to `size` bytes of a record into `buffer`: 0 at its end, nothing
// when reading failed (errno says why).
using ReadBytes = std::function<std::optional<std::size_t>(char* buffer, std::size_t size)>;

// A record's rows, read from its bytes only as they are asked for, in memory
// that does not grow with the file: a block of bytes and one line.
class RowStream {
  public:
    // How the rows ended: after a whole last line, at a last line cut short
    // (the rows before it are good), or at a fault.
    enum class Ending { Whole, Cut, Fault };

    // `path` names the file in what End() says.
    RowStream(std::string path, ReadBytes read);

    // The next row; nothing once the rows have ended, and End() says how.
    [[nodiscard]] std::optional<record::RecordRow> Next();

    [[nodiscard]] Ending End() const noexcept { return ending_; }
    // "<path> line <n>: <what>" for a cut line or a fault; empty otherwise.
    [[nodiscard]] const std::string& EndText() const noexcept { return endText_; }
    [[nodiscard]] std::size_t Rows() const noexcept { return rows_; }

  private:
    enum class LineState { Whole, Partial, End, ReadFailed, TooLong };
    LineState NextLine();
    bool AtEndOfFile();
    bool Fill();
    std::nullopt_t Ended(Ending ending, std::size_t line, const std::string& what);

    std::string path_;
    ReadBytes read_;
    record::RecordReader reader_;
    std::array<char, 65536> block_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool endOfFile_ = false;
    std::string line_;  // at most record::kLongestLine + 1 bytes
    std::size_t rows_ = 0;
    bool ended_ = false;
    Ending ending_ = Ending::Whole;
    std::string endText_;
};

}  // namespace ecusim

}  // namespace tarvex
