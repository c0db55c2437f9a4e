// The record's text: the header, rows made from the link record after real
// frames, the number and time formats whatever the locale, and the reading
// of a record back with every fault named by its line.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <variant>
#include <vector>

#include "protocol/EcuLink.h"
#include "record/RecordRow.h"
#include "tests/support/FrameHelpers.h"

using namespace tarvex;
using namespace tarvex::record;

namespace {

Utc At(int year, unsigned month, unsigned day, int h, int m, int s, int ms) {
    return Utc{std::chrono::sys_days{std::chrono::year{year} / month / day}} +
           std::chrono::hours{h} + std::chrono::minutes{m} + std::chrono::seconds{s} +
           std::chrono::milliseconds{ms};
}

// Feeds a frame; the frame's type as the link worker reads it once accepted.
std::uint8_t Accept(EcuLink& link, const test::Frame& frame) {
    std::uint16_t accepted = 0;
    for (const std::uint8_t byte : frame) {
        accepted |= link.FeedByte(byte);
    }
    EXPECT_EQ(accepted, 1U);
    return link.AcceptedFrameType();
}

TEST(RecordHeader, NamesTheColumnsInOrder) {
    EXPECT_EQ(HeaderLine(),
              "utc,t_s,frame,engine_state,error_code,rpm,temperature_c,pump_v,power_v,rc_v,"
              "throttle_pct,switch,max_pump_v,max_rpm,ign_pump_v,rpm_acc,current_a,"
              "protocol_version,mode_cmd,throttle_cmd,type3_word,update_rate\n");
    // Records of earlier versions: the same columns up to throttle_cmd.
    EXPECT_EQ(std::string(PreviousHeader()) + ",type3_word,update_rate\n", HeaderLine());
}

TEST(RecordUtc, IsoWithMillisecondsAndZ) {
    const struct {
        Utc utc;
        const char* text;
    } cases[] = {
        {At(2026, 12, 14, 19, 16, 36, 250), "2026-12-14T19:16:36.250Z"},
        {At(2000, 2, 29, 0, 0, 0, 0), "2000-02-29T00:00:00.000Z"},
        {At(1999, 12, 31, 23, 59, 59, 999), "1999-12-31T23:59:59.999Z"},
        {At(2030, 1, 1, 9, 5, 7, 3), "2030-01-01T09:05:07.003Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtcText(c.utc), c.text);
    }
}

// A row after each of the six frame types: the whole record as it stands,
// so values of earlier frames stay in later rows.
TEST(RecordRowLine, EachRowHoldsTheRecordAfterItsFrame) {
    EcuLink link;
    const Utc utc = At(2026, 12, 14, 19, 16, 36, 250);
    // Status: state 11, error 17 (low bits 1, high bits 2), 1234 degrees, switch 2.
    const unsigned temperature = 1234 + 50;
    const test::Frame frames[] = {
        test::MakeFrame(1, 4567, static_cast<std::uint8_t>(11 | (1 << 5)),
                        static_cast<std::uint8_t>(2 | ((temperature >> 8) << 2) | (2 << 5)),
                        static_cast<std::uint8_t>(temperature & 0xFF)),
        test::MakeFrame(2, 4568, 51, 118, 95),
        test::MakeFrame(3, 4569, 73, 0x61, 0x03),
        test::MakeFrame(4, 4570, 0x2C, 0x01, 0),
        test::MakeFrame(5, 4571, 3, 45, 0),
        test::MakeFrame(6, 4572, 120, 125, (5 << 2) | 1),
    };
    // A type's fields are empty until its first frame: no value is made up.
    // The type-3 word 0x0361 is kept times 2, the type-6 rate is byte 5's
    // low bits.
    const char* expected[] = {
        "2026-12-14T19:16:36.250Z,0.000,1,11,17,45670,1234,,,,,2,,,,,,,3,500,,\n",
        "2026-12-14T19:16:36.250Z,0.010,2,11,17,45680,1234,9.5,11.8,5.1,,2,,,,,,,3,500,,\n",
        "2026-12-14T19:16:36.250Z,0.020,3,11,17,45690,1234,9.5,11.8,5.1,73,2,,,,,,,3,500,1730,\n",
        "2026-12-14T19:16:36.250Z,0.030,4,11,17,45700,1234,9.5,11.8,5.1,73,2,,,,,30.0,,3,500,"
        "1730,\n",
        "2026-12-14T19:16:36.250Z,0.040,5,11,17,45710,1234,9.5,11.8,5.1,73,2,,,0.06,45,30.0,,3,"
        "500,1730,\n",
        "2026-12-14T19:16:36.250Z,0.050,6,11,17,45720,1234,9.5,11.8,5.1,73,2,12.5,120000,0.06,45,"
        "30.0,5,3,500,1730,1\n",
    };
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        RecordRow row;
        row.sample = SampleOf(link, Accept(link, frames[i]), utc);
        row.elapsedMs = static_cast<std::int64_t>(i) * 10;
        row.modeCmd = 3;
        row.throttleCmd = 500;
        EXPECT_EQ(RowLine(row), expected[i]) << "after frame type " << i + 1;
    }
}

// A new controller: what the last one reported is no value of this one's.
TEST(RecordRowLine, AfterTheControllerIsForgottenItsFieldsAreEmptyAgain) {
    EcuLink link;
    for (std::uint8_t type = 1; type <= 6; ++type) {
        (void)Accept(link, test::MakeFrame(type, 100, 1, 2, 3));
    }
    link.ForgetTelemetry();
    RecordRow row;
    row.sample = SampleOf(link, Accept(link, test::MakeFrame(4, 200, 0x2C, 0x01, 0)), Utc{});
    EXPECT_EQ(RowLine(row), "1970-01-01T00:00:00.000Z,0.000,4,,,2000,,,,,,,,,,,30.0,,0,0,,\n");
}

TEST(RecordRowLine, NegativeTemperatureAndLongRunTime) {
    RecordRow row;
    row.sample.frame = 1;
    row.sample.temperature = -50;
    row.elapsedMs = 3'723'004;  // 1 h 2 min 3.004 s
    EXPECT_EQ(RowLine(row),
              "1970-01-01T00:00:00.000Z,3723.004,1,0,0,0,-50,0.0,0.0,0.0,0,0,0.0,0,0.00,0,0.0,0,0,"
              "0,0,0\n");
}

// A locale with ',' as its decimal point changes nothing.
TEST(RecordRowLine, DecimalPointWhateverTheLocale) {
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"}) {
        if ((chosen = std::setlocale(LC_ALL, name)) != nullptr) {
            break;
        }
    }
    RecordRow row;
    row.sample.frame = 2;
    row.sample.pumpVoltage = 95;
    row.sample.ignPumpVoltage = 306;
    row.elapsedMs = 1500;
    const std::string line = RowLine(row);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(
        line,
        "1970-01-01T00:00:00.000Z,1.500,2,0,0,0,0,9.5,0.0,0.0,0,0,0.0,0,3.06,0,0.0,0,0,0,0,0\n")
        << "locale " << (chosen ? chosen : "none");
}

std::string Record(const std::vector<std::string>& rows) {
    std::string text(HeaderLine());
    for (const std::string& row : rows) {
        text += row;
        text += '\n';
    }
    return text;
}

constexpr const char* kGoodRow =
    "2026-12-14T19:16:36.250Z,1.250,1,11,17,45670,1234,9.5,11.8,5.1,73,2,12.5,120000,3.06,45,"
    "30.0,5,3,500,1730,1";

TEST(RecordRead, RowsWrittenReadBackTheSame) {
    EcuLink link;
    test::MarkReported(link, {1, 2, 3, 4, 5, 6});  // every field holds a value
    std::string text(HeaderLine());
    std::vector<RecordRow> written;
    const test::Frame frames[] = {test::MakeFrame(2, 100, 51, 118, 95),
                                  test::MakeFrame(5, 200, 153, 45, 0),
                                  test::MakeFrame(6, 300, 120, 125, (5 << 2))};
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        RecordRow row;
        row.sample = SampleOf(link, Accept(link, frames[i]), At(2026, 1, 31, 23, 59, 59, 990));
        row.elapsedMs = static_cast<std::int64_t>(i) * 20;
        row.modeCmd = 2;
        row.throttleCmd = static_cast<std::int64_t>(i) * 333;
        written.push_back(row);
        text += RowLine(row);
    }
    const auto read = ReadRecord(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<RecordRow>>(read))
        << std::get<ReadError>(read).what;
    EXPECT_EQ(std::get<std::vector<RecordRow>>(read), written);
}

// Every frame type the decoder takes (0 to 15; 0 and 7 to 15 carry only the
// speed) is a row, and a record made from the first frame on, with the
// empty fields of the types not reported yet, reads back as written.
TEST(RecordRead, EveryFrameTypeAndTheEmptyFieldsBeforeTheFirstReportReadBack) {
    EcuLink link;
    std::string text(HeaderLine());
    std::vector<RecordRow> written;
    for (std::uint8_t type : {7, 0, 3, 15, 1, 9, 2, 4, 5, 6, 8, 10, 11, 12, 13, 14, 7, 0, 4}) {
        if (written.size() == 17) {
            // A new controller mid-record: its fields are empty again until
            // it reports them.
            link.ForgetTelemetry();
        }
        RecordRow row;
        row.sample = SampleOf(link, Accept(link, test::MakeFrame(type, 100 + type, 51, 118, 95)),
                              At(2026, 1, 31, 23, 59, 59, 990));
        row.elapsedMs = static_cast<std::int64_t>(written.size()) * 20;
        written.push_back(row);
        text += RowLine(row);
    }
    EXPECT_EQ(written.front().sample.reported, 0) << "a type-7 frame reports no field";
    EXPECT_EQ(written[16].sample.reported, kAllFieldTypes);
    EXPECT_EQ(written[17].sample.reported, 0) << "forgotten, then a type-0 frame";
    EXPECT_EQ(written.back().sample.reported, 1U << 4);
    const auto read = ReadRecord(text);
    ASSERT_TRUE(std::holds_alternative<std::vector<RecordRow>>(read))
        << std::get<ReadError>(read).what;
    EXPECT_EQ(std::get<std::vector<RecordRow>>(read), written);
}

TEST(RecordRead, HeaderAloneIsAnEmptyRecordAndWindowsLineEndsRead) {
    const auto empty = ReadRecord(HeaderLine());
    ASSERT_TRUE(std::holds_alternative<std::vector<RecordRow>>(empty));
    EXPECT_TRUE(std::get<std::vector<RecordRow>>(empty).empty());

    const std::string_view header = HeaderLine();
    std::string crlf(header.substr(0, header.size() - 1));
    crlf += "\r\n";
    crlf += kGoodRow;
    crlf += "\r\n";
    const auto read = ReadRecord(crlf);
    ASSERT_TRUE(std::holds_alternative<std::vector<RecordRow>>(read))
        << std::get<ReadError>(read).what;
    EXPECT_EQ(std::get<std::vector<RecordRow>>(read).at(0).sample.ignPumpVoltage, 306);
}

// A record of this version and one of the previous version, whose header
// ended at throttle_cmd, read alike; every row has the fields of its own
// file's header, and the previous version's rows have type3_word and
// update_rate 0. Read back and written again, both are of this version.
TEST(RecordRead, ThisVersionsHeaderAndThePreviousOneRead) {
    const std::string current(HeaderLine());
    const std::string previous = std::string(PreviousHeader()) + "\n";
    const std::string good = kGoodRow;
    const std::string previousRow = good.substr(0, good.size() - std::string(",1730,1").size());
    const std::string previousSpeedOnly =
        "2026-12-14T19:16:36.250Z,0.500,7,,,45670,,,,,,,,,,,,,0,0";
    const struct {
        const char* name;
        std::string text;
        std::size_t rows;  // when read
        std::int64_t word;
        std::int64_t rate;
        std::size_t faultLine;  // else, the fault's line
        const char* says;
    } cases[] = {
        {"this version", current + good + "\n", 1, 1730, 1, 0, ""},
        {"previous version", previous + previousRow + "\n", 1, 0, 0, 0, ""},
        {"previous version, Windows line ends",
         std::string(PreviousHeader()) + "\r\n" + previousRow + "\r\n", 1, 0, 0, 0, ""},
        {"previous version, types not reported yet",
         previous + previousSpeedOnly + "\n" + previousRow + "\n", 2, 0, 0, 0, ""},
        {"previous version, header alone", previous, 0, 0, 0, 0, ""},
        {"a row of this version under the previous header", previous + good + "\n", 0, 0, 0, 2,
         "has 22 fields, not 20"},
        {"a row of the previous version under this header", current + previousRow + "\n", 0, 0, 0,
         2, "has 20 fields, not 22"},
        {"previous version, last line cut", previous + previousRow + "\n" + previousRow, 0, 0, 0, 3,
         "cut off"},
        {"previous version, a bad value",
         previous + previousRow.substr(0, 31) + "16" + previousRow.substr(32) + "\n", 0, 0, 0, 2,
         "frame must be a number with no decimals from 0 to 15, not '16'"},
        {"a header with one of the new columns only",
         std::string(PreviousHeader()) + ",type3_word\n" + previousRow + ",0\n", 0, 0, 0, 1,
         "not a Tarvex record"},
    };
    for (const auto& c : cases) {
        const auto read = ReadRecord(c.text);
        if (c.faultLine != 0) {
            ASSERT_TRUE(std::holds_alternative<ReadError>(read)) << c.name;
            const ReadError& error = std::get<ReadError>(read);
            EXPECT_EQ(error.line, c.faultLine) << c.name;
            EXPECT_NE(error.what.find(c.says), std::string::npos) << c.name << ": " << error.what;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<RecordRow>>(read))
            << c.name << ": " << std::get<ReadError>(read).what;
        const auto& rows = std::get<std::vector<RecordRow>>(read);
        ASSERT_EQ(rows.size(), c.rows) << c.name;
        if (rows.empty()) {
            continue;
        }
        const TelemetrySample& last = rows.back().sample;
        EXPECT_EQ(last.type3Word, c.word) << c.name;
        EXPECT_EQ(last.updateRate, c.rate) << c.name;
        EXPECT_EQ(last.rpm, 45670) << c.name;
        EXPECT_EQ(last.ignPumpVoltage, 306) << c.name << ": the columns before stay in place";
        EXPECT_EQ(rows.back().throttleCmd, 500) << c.name;
        std::string again(HeaderLine());
        for (const RecordRow& row : rows) {
            again += RowLine(row);
        }
        const auto reread = ReadRecord(again);
        ASSERT_TRUE(std::holds_alternative<std::vector<RecordRow>>(reread)) << c.name;
        EXPECT_EQ(std::get<std::vector<RecordRow>>(reread), rows) << c.name;
    }
    // The previous version's row as this version writes it: the new fields
    // hold 0 where their types were reported.
    const auto old = ReadRecord(previous + previousSpeedOnly + "\n" + previousRow + "\n");
    ASSERT_TRUE(std::holds_alternative<std::vector<RecordRow>>(old));
    const auto& oldRows = std::get<std::vector<RecordRow>>(old);
    EXPECT_EQ(RowLine(oldRows[0]), previousSpeedOnly + ",,\n");
    EXPECT_EQ(RowLine(oldRows[1]), previousRow + ",0,0\n");
}

// Each fault, with the line it is named by and a part of what is said.
TEST(RecordRead, FaultsAreNamedWithTheirLine) {
    const std::string good = kGoodRow;
    // `base` (the good row when empty) with `field` set to `value`.
    const auto with = [&](std::size_t field, const std::string& value,
                          const std::string& base = std::string()) {
        const std::string& from = base.empty() ? good : base;
        std::string row;
        std::size_t index = 0;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = from.find(',', start);
            row += index == field ? value : from.substr(start, comma - start);
            if (comma == std::string::npos) {
                return row;
            }
            row += ',';
            start = comma + 1;
            ++index;
        }
    };
    const struct {
        std::string text;
        std::size_t line;
        const char* says;
    } cases[] = {
        {"", 1, "not a Tarvex record"},
        {"time,rpm\n1,2\n", 1, "not a Tarvex record"},
        {Record({good, good + ",7"}), 3, "has 23 fields, not 22"},
        {Record({good, "1,2,3"}), 3, "has 3 fields"},
        {Record({with(0, "2026-12-14 19:16:36.250Z")}), 2, "utc must be"},
        {Record({with(0, "2026-02-30T19:16:36.250Z")}), 2, "utc must be"},
        {Record({with(1, "1.25")}), 2, "t_s must be a number with 3 decimals"},
        {Record({good, with(1, "1.249")}), 3, "t_s goes back"},
        {Record({with(2, "16")}), 2, "frame must be a number with no decimals from 0 to 15"},
        {Record({with(2, "-1")}), 2, "frame must be"},
        {Record({with(5, "")}), 2,
         "rpm must be a number with no decimals from 0 to 655350 "
         "in steps of 10, not empty"},
        {Record({with(2, "")}), 2, "frame must be"},
        {Record({with(1, "")}), 2, "t_s must be"},
        {Record({with(18, "")}), 2, "mode_cmd must be"},
        // A type's fields come together: all empty before its first frame.
        {Record({with(7, "")}), 2, "the fields of frame type 2 must be all empty"},
        {Record({with(15, "")}), 2, "the fields of frame type 5 must be all empty"},
        // A row of a frame holds what that frame brought.
        {Record({with(16, "", with(2, "4"))}), 2,
         "the fields of frame type 4 are empty in a row of its own frame"},
        // What a file holds is shown escaped, never sent to the terminal.
        {Record({with(5, "\x1b[2J\x07\\")}), 2, "not '\\x1B[2J\\x07\\x5C'"},
        {Record({with(5, std::string(40, 'x'))}), 2, "not 'xxxxxxxxxxxxxxxxxxxxxxxx'..."},
        {Record({good + std::string(500, ',')}), 2, "the line is longer than any line"},
        {Record({with(5, "45671")}), 2,
         "rpm must be a number with no decimals from 0 to 655350 "
         "in steps of 10, not '45671'"},
        {Record({with(6, "-51")}), 2, "temperature_c must be"},
        {Record({with(6, "1998")}), 2, "temperature_c must be"},
        {Record({with(7, "9,5")}), 2, "has 23 fields"},
        {Record({with(7, "9.50")}), 2, "pump_v must be a number with 1 decimal from 0.0 to 25.5"},
        {Record({with(7, "25.6")}), 2, "pump_v must be"},
        {Record({with(7, " 9.5")}), 2, "pump_v must be"},
        {Record({with(13, "123456")}), 2, "max_rpm must be"},
        {Record({with(14, "3.07")}), 2,
         "ign_pump_v must be a number with 2 decimals from 0.00 "
         "to 5.10 in steps of 0.02"},
        {Record({with(16, "51.2")}), 2, "current_a must be"},
        {Record({with(18, "4")}), 2, "mode_cmd must be"},
        {Record({with(19, "1001")}), 2, "throttle_cmd must be"},
        {Record({with(19, "")}), 2, "throttle_cmd must be"},
        {Record({with(20, "1731")}), 2,
         "type3_word must be a number with no decimals from 0 to 131070 in steps of 2, not "
         "'1731'"},
        {Record({with(20, "131072")}), 2, "type3_word must be"},
        {Record({with(21, "4")}), 2, "update_rate must be a number with no decimals from 0 to 3"},
        // The new columns belong to their frame types' groups.
        {Record({with(20, "")}), 2, "the fields of frame type 3 must be all empty"},
        {Record({with(21, "")}), 2, "the fields of frame type 6 must be all empty"},
        {Record({good}) + good, 3, "cut off"},
    };
    for (const auto& c : cases) {
        const auto read = ReadRecord(c.text);
        ASSERT_TRUE(std::holds_alternative<ReadError>(read)) << c.text;
        const ReadError& error = std::get<ReadError>(read);
        EXPECT_EQ(error.line, c.line) << c.text << "\n" << error.what;
        EXPECT_NE(error.what.find(c.says), std::string::npos)
            << "expected '" << c.says << "' in '" << error.what << "'";
    }
}

// Printable ASCII stays; everything else, and the backslash that starts an
// escape, becomes \xNN, so no file can move the cursor or clear the screen.
TEST(RecordEscaped, ShowsEveryUnprintableByteAsItsCode) {
    const struct {
        std::string text;
        const char* shown;
    } cases[] = {
        {"rpm 45670, ok", "rpm 45670, ok"},
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\r\n\t\x7f", "\\x0D\\x0A\\x09\\x7F"},
        {"Zo\xc3\xab", "Zo\\xC3\\xAB"},
        {"C:\\x41", "C:\\x5Cx41"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Escaped(c.text), c.shown);
    }
}

}  // namespace
