// The virtual controller's words for the command frames it hears, and the
// frames it sends when playing a record back: each row's frame brings the
// panel's record to the row's values again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <variant>
#include <vector>

#include "protocol/EcuLink.h"
#include "record/RecordRow.h"
#include "tests/support/FrameHelpers.h"
#include "tools/ecusim/Replay.h"

using namespace tarvex;
using namespace tarvex::ecusim;

namespace {

TEST(EcuSimCommandText, EachCommandSaysWhatItAsksFor) {
    const struct {
        Command command;
        const char* meaning;
    } cases[] = {
        {{0x10, 0x00}, "mode None  throttle 0"},
        {{0x14, 0x00}, "mode Stop  throttle 0"},
        {{0x18, 0x00}, "mode Ready  throttle 0"},
        {{0x1C, 0x32}, "mode Start  throttle 50"},
        {{0x1F, 0xE8}, "mode Start  throttle 1000"},
        {{0x20, 0x01}, "test ExhaustAir"},
        {{0x20, 0x02}, "test GlowPlug"},
        {{0x20, 0x04}, "test IgniValve"},
        {{0x20, 0x06}, "test Starter"},
        {{0x20, 0x07}, "rate 20 frames/s"},
        {{0x20, 0x09}, "rate 100 frames/s"},
        {{0x20, 0x0A}, "action 10 (unknown)"},
        {{0x20, 0x00}, "action 0 (unknown)"},
        {{0x30, 0x00}, "a setting follows"},
        {{0x40, 0x99}, "ignition pump 3.06 V"},
        {{0x40, 0x05}, "ignition pump 0.10 V"},
        {{0x50, 0x2D}, "rpm acceleration 45"},
        {{0x60, 0x01}, "unknown command"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CommandMeaning(c.command), c.meaning)
            << std::hex << int{c.command.code} << " " << int{c.command.value};
    }
}

// The bytes stay in the line, after the time, for whoever reads the log.
TEST(EcuSimCommandText, TheLineHasTheTimeTheBytesAndTheMeaning) {
    EXPECT_EQ(CommandLine({0x1C, 0x32}, 12'340),
              "12.340 s  command 1C 32  mode Start  throttle 50");
    EXPECT_EQ(CommandLine({0x10, 0x00}, 5), "0.005 s  command 10 00  mode None  throttle 0");
    EXPECT_EQ(CommandLine({0x20, 0x02}, 3'723'004), "3723.004 s  command 20 02  test GlowPlug");
}

record::RecordRow RowOf(std::int64_t frame, std::int64_t rpm) {
    record::RecordRow row;
    row.sample.frame = frame;
    row.sample.rpm = rpm;
    return row;
}

// Rows with values at the ends of their ranges: each row's frame, fed to a
// fresh panel record after the frames of the other types, gives back every
// value of the row.
TEST(EcuSimReplay, EachRowsFrameBringsItsValuesBack) {
    struct Values {
        std::int64_t rpm, state, error, temperature, sw, rc, power, pump, throttle, current,
            ignPump, rpmAcc, maxRpm, maxPump, protocol, word, rate;
    };
    for (const Values& v : {Values{0, 0, 0, -50, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0},
                            Values{655'350, 31, 31, 1997, 3, 255, 255, 255, 100, 511, 510, 70,
                                   255'000, 255, 63, 131'070, 3},
                            Values{45'670, 11, 17, 1234, 2, 51, 118, 95, 73, 300, 306, 45, 120'000,
                                   125, 5, 1730, 1}}) {
        record::RecordRow row;
        record::TelemetrySample& s = row.sample;
        s.rpm = v.rpm;
        s.engineState = v.state;
        s.errorCode = v.error;
        s.temperature = v.temperature;
        s.switchState = v.sw;
        s.rcVoltage = v.rc;
        s.powerVoltage = v.power;
        s.pumpVoltage = v.pump;
        s.throttlePercent = v.throttle;
        s.current = v.current;
        s.ignPumpVoltage = v.ignPump;
        s.rpmAcc = v.rpmAcc;
        s.maxRpm = v.maxRpm;
        s.maxPumpVoltage = v.maxPump;
        s.protocolVersion = v.protocol;
        s.type3Word = v.word;
        s.updateRate = v.rate;
        EcuLink link;
        for (std::int64_t type = 1; type <= 6; ++type) {
            row.sample.frame = type;
            std::uint16_t accepted = 0;
            for (const std::uint8_t byte : ReplayFrame(row)) {
                accepted |= link.FeedByte(byte);
            }
            ASSERT_EQ(accepted, 1U) << "type " << type;
        }
        EXPECT_EQ(record::SampleOf(link, 6, s.utc), row.sample) << "rpm " << v.rpm;
    }
    // Only the row's own type's values travel in its frame.
    EcuLink link;
    record::RecordRow voltages = RowOf(2, 100);
    voltages.sample.pumpVoltage = 42;
    voltages.sample.temperature = 999;  // a status value: not in a type 2 frame
    for (const std::uint8_t byte : ReplayFrame(voltages)) {
        static_cast<void>(link.FeedByte(byte));
    }
    EXPECT_EQ(link.pumpVoltage, 42);
    EXPECT_EQ(link.rpm, 100U);
    EXPECT_EQ(link.temperature, 0);
}

// A frame as the panel met it: into its link record, out as a row of the
// record's text, read back, and played. The frame that goes out is the one
// that came, byte for byte, but for what the decoder does not keep.
TEST(EcuSimReplay, AFrameRecordedAndPlayedIsTheFrameThatCame) {
    const auto frame = test::MakeFrame;
    const struct {
        TelemetryFrame came;
        TelemetryFrame played;  // what comes back: the frame itself, or what the decoder kept
    } cases[] = {
        // The type-3 word, from its lowest to its highest, and the throttle.
        {frame(3, 4567, 73, 0x61, 0x03), frame(3, 4567, 73, 0x61, 0x03)},
        {frame(3, 0, 0, 0x01, 0x00), frame(3, 0, 0, 0x01, 0x00)},
        {frame(3, 0xFFFF, 100, 0xFF, 0xFF), frame(3, 0xFFFF, 100, 0xFF, 0xFF)},
        {frame(3, 12, 0, 0x00, 0x80), frame(3, 12, 0, 0x00, 0x80)},
        // A throttle byte above 100 was kept as 100.
        {frame(3, 12, 0xC8, 0x34, 0x12), frame(3, 12, 100, 0x34, 0x12)},
        // The type-6 rate code beside the protocol version, each of the four.
        {frame(6, 4572, 120, 125, (5 << 2) | 1), frame(6, 4572, 120, 125, (5 << 2) | 1)},
        {frame(6, 1, 255, 255, 0xFF), frame(6, 1, 255, 255, 0xFF)},
        {frame(6, 1, 0, 0, 0x02), frame(6, 1, 0, 0, 0x02)},
        {frame(6, 1, 0, 0, 1 << 2), frame(6, 1, 0, 0, 1 << 2)},
        // The other types as the simulator sends them.
        {frame(1, 4567, 11 | (1 << 5), 2 | (5 << 2) | (2 << 5), 0x04),
         frame(1, 4567, 11 | (1 << 5), 2 | (5 << 2) | (2 << 5), 0x04)},
        {frame(2, 4568, 51, 118, 95), frame(2, 4568, 51, 118, 95)},
        {frame(4, 4570, 0x2C, 0x01, 0), frame(4, 4570, 0x2C, 0x01, 0)},
        {frame(5, 4571, 153, 45, 0), frame(5, 4571, 153, 45, 0)},
        // Bytes no field comes from go out as 0.
        {frame(5, 4571, 153, 45, 0x77), frame(5, 4571, 153, 45, 0)},
        {frame(7, 4573, 1, 2, 3), frame(7, 4573, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        EcuLink link;
        std::uint16_t accepted = 0;
        for (const std::uint8_t byte : c.came) {
            accepted |= link.FeedByte(byte);
        }
        ASSERT_EQ(accepted, 1U);
        record::RecordRow row;
        row.sample = record::SampleOf(link, link.AcceptedFrameType(), record::Utc{});
        const auto read =
            record::ReadRecord(std::string(record::HeaderLine()) + record::RowLine(row));
        ASSERT_TRUE(std::holds_alternative<std::vector<record::RecordRow>>(read))
            << std::get<record::ReadError>(read).what;
        const auto& rows = std::get<std::vector<record::RecordRow>>(read);
        ASSERT_EQ(rows.size(), 1U);
        EXPECT_EQ(ReplayFrame(rows[0]), c.played) << record::RowLine(row);
    }
}

// Types 0 and 7 to 15 carry only the speed: the frame is of the row's type
// with the row's speed, and the panel's other values stay as they were.
TEST(EcuSimReplay, FramesOfTheSpeedOnlyTypesGoOutAsTheyCame) {
    for (std::int64_t type : {0, 7, 8, 11, 15}) {
        EcuLink link;
        link.pumpVoltage = 42;
        const TelemetryFrame frame = ReplayFrame(RowOf(type, 12'340));
        std::uint16_t accepted = 0;
        for (const std::uint8_t byte : frame) {
            accepted |= link.FeedByte(byte);
        }
        ASSERT_EQ(accepted, 1U) << "type " << type;
        EXPECT_EQ(link.rxWindow[0], 0xF0 | type);
        EXPECT_EQ(link.rpm, 12'340U);
        EXPECT_EQ(link.pumpVoltage, 42);
    }
}

// A record's bytes as a file gives them: at most `block` bytes a read, and
// a read error once `failAt` bytes have gone (never when 0).
class Source {
  public:
    Source(std::string text, std::size_t block, std::size_t failAt = 0)
        : text_(std::move(text)), block_(block), failAt_(failAt) {}
    ReadBytes Reader() {
        return [this](char* buffer, std::size_t size) -> std::optional<std::size_t> {
            if (failAt_ != 0 && at_ >= failAt_) {
                errno = EIO;
                return std::nullopt;
            }
            const std::size_t n = std::min({size, block_, text_.size() - at_});
            std::memcpy(buffer, text_.data() + at_, n);
            at_ += n;
            return n;
        };
    }
    [[nodiscard]] std::size_t Given() const { return at_; }

  private:
    std::string text_;
    std::size_t block_;
    std::size_t failAt_;
    std::size_t at_ = 0;
};

// A row's line as the previous version wrote it, without the last two
// columns.
std::string PreviousLine(const record::RecordRow& row) {
    std::string line = record::RowLine(row);
    line.erase(line.rfind(',', line.rfind(',') - 1));
    return line + "\n";
}

// `rows` rows, of this version or of the previous one.
std::string RecordOf(int rows, bool previous = false) {
    std::string text =
        previous ? std::string(record::PreviousHeader()) + "\n" : std::string(record::HeaderLine());
    for (int i = 0; i < rows; ++i) {
        record::RecordRow row = RowOf(i % 16, 10 * i);
        row.elapsedMs = 20 * i;
        text += previous ? PreviousLine(row) : record::RowLine(row);
    }
    return text;
}

// How a stream of rows ends: a whole record, a last line cut short (the
// rows before it are played) or a fault, whatever blocks the bytes come in.
TEST(EcuSimReplay, TheRowStreamPlaysUpToACutLastLine) {
    const std::string five = RecordOf(5);
    const std::string lastRow = record::RowLine(RowOf(1, 50));
    const std::string previousFive = RecordOf(5, true);
    const std::string previousLastRow = PreviousLine(RowOf(1, 50));
    const struct {
        std::string text;
        std::size_t failAt;
        RowStream::Ending ending;
        std::size_t rows;
        const char* says;
    } cases[] = {
        {five, 0, RowStream::Ending::Whole, 5, ""},
        {std::string(record::HeaderLine()), 0, RowStream::Ending::Whole, 0, ""},
        // Cut anywhere in its last line: no line end, or fewer fields.
        {five + lastRow.substr(0, lastRow.size() - 1), 0, RowStream::Ending::Cut, 5,
         "run.csv line 7: the last line is cut off (it has no line end)"},
        {five + "2026-12-14T19:16", 0, RowStream::Ending::Cut, 5, "run.csv line 7: the last line"},
        {five + lastRow.substr(0, 40) + "\n", 0, RowStream::Ending::Cut, 5,
         "run.csv line 7: the last line is cut off (it has 7 fields, not 22)"},
        {five + lastRow.substr(0, 40) + "\r\n", 0, RowStream::Ending::Cut, 5,
         "run.csv line 7: the last line is cut off"},
        // Fewer fields before other lines is a fault, not a cut.
        {five + lastRow.substr(0, 40) + "\n" + lastRow, 0, RowStream::Ending::Fault, 5,
         "run.csv line 7: has 7 fields, not 22"},
        // A last line with a fault other than missing fields is no cut.
        {five + lastRow.substr(0, lastRow.size() - 1) + ",7\n", 0, RowStream::Ending::Fault, 5,
         "run.csv line 7: has 23 fields, not 22"},
        // A record of the previous version, whose rows end at throttle_cmd.
        {previousFive, 0, RowStream::Ending::Whole, 5, ""},
        {previousFive + previousLastRow.substr(0, 40) + "\n", 0, RowStream::Ending::Cut, 5,
         "run.csv line 7: the last line is cut off (it has 7 fields, not 20)"},
        {previousFive + lastRow, 0, RowStream::Ending::Fault, 5,
         "run.csv line 7: has 22 fields, not 20"},
        {std::string(record::PreviousHeader()), 0, RowStream::Ending::Cut, 0,
         "run.csv line 1: the last line is cut off"},
        {"", 0, RowStream::Ending::Fault, 0,
         "run.csv line 1: not a Tarvex record (the file is "
         "empty)"},
        {"hello", 0, RowStream::Ending::Fault, 0, "run.csv line 1: not a Tarvex record"},
        {std::string(record::HeaderLine()).substr(0, 30), 0, RowStream::Ending::Cut, 0,
         "run.csv line 1: the last line is cut off"},
        {five + std::string(100'000, '7') + "\n" + lastRow, 0, RowStream::Ending::Fault, 5,
         "run.csv line 7: the line is longer than any line of a record"},
        {five, 300, RowStream::Ending::Fault, 0, "run.csv: cannot read the file: "},
    };
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        for (const auto& c : cases) {
            Source source(c.text, block, c.failAt);
            RowStream stream("run.csv", source.Reader());
            std::size_t rows = 0;
            while (const auto row = stream.Next()) {
                EXPECT_EQ(row->sample.rpm, static_cast<std::int64_t>(10 * rows));
                ++rows;
            }
            EXPECT_FALSE(stream.Next()) << "an ended stream stays ended";
            EXPECT_EQ(stream.End(), c.ending) << c.says << " block " << block;
            if (c.failAt == 0) {
                EXPECT_EQ(rows, c.rows) << c.says;
            }
            EXPECT_EQ(stream.Rows(), rows);
            EXPECT_EQ(stream.EndText().rfind(c.says, 0), 0U)
                << "'" << stream.EndText() << "' block " << block;
        }
    }
}

// Rows come as they are read: the first before the file's end is reached,
// however long the file, so a replay never holds more than a block.
TEST(EcuSimReplay, TheRowStreamReadsNoMoreThanItNeeds) {
    Source source(RecordOf(20'000), std::size_t{1} << 30);
    RowStream stream("run.csv", source.Reader());
    ASSERT_TRUE(stream.Next());
    EXPECT_LE(source.Given(), std::size_t{65536});
    std::size_t rows = 1;
    while (stream.Next()) {
        ++rows;
    }
    EXPECT_EQ(rows, 20'000U);
    EXPECT_EQ(stream.End(), RowStream::Ending::Whole);

    // A line with no end in sight is refused once it is longer than any
    // record line, not gathered whole.
    Source endless(std::string(record::HeaderLine()) + std::string(10'000'000, '7'),
                   std::size_t{1} << 30);
    RowStream longLine("run.csv", endless.Reader());
    EXPECT_FALSE(longLine.Next());
    EXPECT_EQ(longLine.End(), RowStream::Ending::Fault);
    EXPECT_LE(endless.Given(), std::size_t{2 * 65536});
}

}  // namespace
