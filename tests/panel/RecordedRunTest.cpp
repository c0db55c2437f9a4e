// A record read back for the trend window: every row a sample in batches
// however long the run, faults named by the file's own line, a cut last line
// opened up to the cut, and no value drawn before its frame first came.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <variant>

#include "panel/RecordedRun.h"
#include "record/RecordRow.h"

using namespace tarvex;

namespace {

constexpr std::int64_t kStartUtcMs = 1'800'000'000'000;

record::RecordRow Row(std::int64_t elapsedMs, std::int64_t frame, std::int64_t rpm) {
    record::RecordRow row;
    row.elapsedMs = elapsedMs;
    row.sample.utc = record::Utc{std::chrono::milliseconds{kStartUtcMs + elapsedMs}};
    row.sample.frame = frame;
    row.sample.rpm = rpm;
    row.sample.temperature = 250;
    row.sample.engineState = 3;
    row.sample.pumpVoltage = 15;
    row.throttleCmd = 500;
    return row;
}

// A record of `count` rows 10 ms apart, frame types 1..6 in turn.
std::string Record(int count) {
    std::string text(record::HeaderLine());
    for (int i = 0; i < count; ++i) {
        text += record::RowLine(Row(i * 10, 1 + i % 6, 1000 + 10 * i));
    }
    return text;
}

std::variant<std::unique_ptr<panel::RecordedRun>, record::ReadError> Read(const std::string& text) {
    std::istringstream in(text);
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    auto read = panel::ReadRecordedRun(in, lines);
    if (const auto* error = std::get_if<record::ReadError>(&read)) {
        std::cout << "read: line " << error->line << ": " << error->what << "\n";
    }
    return read;
}

TEST(RecordedRun, EveryRowOfALongRecordBecomesASample) {
    constexpr int kRows = 10000;  // more than two batches
    auto read = Read(Record(kRows));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<panel::RecordedRun>>(read));
    const panel::RecordedRun& run = *std::get<0>(read);
    EXPECT_EQ(run.rows, static_cast<std::size_t>(kRows));
    EXPECT_FALSE(run.cutLine.has_value());
    EXPECT_DOUBLE_EQ(run.lastTime, (kRows - 1) * 0.01);
    const auto points = run.history.Curve(controls::TrendCurve::Rpm).Points(0, 1000);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(kRows)) << "single samples, none lost";
    EXPECT_EQ(points[4096].lo, 1000.0F + 40960) << "across a batch's edge";
    EXPECT_EQ(run.history.Curve(controls::TrendCurve::ThrottleCommanded).LastValue(), 50.0F);
    EXPECT_EQ(run.history.Curve(controls::TrendCurve::PumpVoltage).LastValue(), 1.5F);
    const auto utc = run.UtcAt(42.5);
    ASSERT_TRUE(utc.has_value());
    EXPECT_EQ(utc->time_since_epoch().count(), kStartUtcMs + 42500);
}

TEST(RecordedRun, AFaultIsNamedByItsLineInTheFile) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t line;
        std::string what;
    };
    const std::string rows = Record(6000);
    // The line 5001 (row 5000) of the file loses its last field.
    std::size_t start = 0;
    for (int i = 0; i < 5000; ++i) {
        start = rows.find('\n', start) + 1;
    }
    const std::size_t end = rows.find('\n', start);
    std::string broken = rows;
    broken.replace(start, end - start, rows.substr(start, rows.rfind(',', end) - start));
    // Line 4098, the first of the second batch, goes back in time.
    std::string back(record::HeaderLine());
    for (int i = 0; i < 4200; ++i) {
        back += record::RowLine(Row(i == 4096 ? 0 : i * 10 + 10, 1, 1000));
    }
    const Case cases[] = {
        {"not a record", "hello\nworld\n", 1, "not a Tarvex record (the header line differs)"},
        {"empty", "", 1, "not a Tarvex record (the file is empty)"},
        {"a short row in the second batch", broken, 5001, ""},
        {"back in time at a batch's edge", back, 4098, "t_s goes back in time"},
    };
    for (const Case& c : cases) {
        auto read = Read(c.text);
        ASSERT_TRUE(std::holds_alternative<record::ReadError>(read)) << c.name;
        EXPECT_EQ(std::get<record::ReadError>(read).line, c.line) << c.name;
        if (!c.what.empty()) {
            EXPECT_EQ(std::get<record::ReadError>(read).what, c.what) << c.name;
        }
    }
}

// A record of the previous version, whose rows end at throttle_cmd, opens
// across batches as one of this version does, each batch read under the
// file's own header.
TEST(RecordedRun, ARecordOfThePreviousVersionOpensWhole) {
    constexpr int kRows = 5000;  // more than one batch
    std::string text = std::string(record::PreviousHeader()) + "\n";
    for (int i = 0; i < kRows; ++i) {
        std::string line = record::RowLine(Row(i * 10, 1 + i % 6, 1000 + 10 * i));
        line.erase(line.rfind(',', line.rfind(',') - 1));  // without type3_word and update_rate
        text += line + "\n";
    }
    auto read = Read(text);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<panel::RecordedRun>>(read));
    const panel::RecordedRun& run = *std::get<0>(read);
    EXPECT_EQ(run.rows, static_cast<std::size_t>(kRows));
    const auto points = run.history.Curve(controls::TrendCurve::Rpm).Points(0, 1000);
    ASSERT_EQ(points.size(), static_cast<std::size_t>(kRows));
    EXPECT_EQ(points.back().lo, 1000.0F + 10 * (kRows - 1));
    EXPECT_EQ(run.history.Curve(controls::TrendCurve::ThrottleCommanded).LastValue(), 50.0F);

    // A row of this version in the second batch is no row of that file.
    text += record::RowLine(Row(kRows * 10, 1, 7));
    auto mixed = Read(text);
    ASSERT_TRUE(std::holds_alternative<record::ReadError>(mixed));
    EXPECT_EQ(std::get<record::ReadError>(mixed).line, static_cast<std::size_t>(kRows + 2));
    EXPECT_EQ(std::get<record::ReadError>(mixed).what, "has 22 fields, not 20");
}

TEST(RecordedRun, ARecordCutInItsLastLineOpensUpToTheCut) {
    std::string text = Record(20);
    text += record::RowLine(Row(200, 1, 7)).substr(0, 30);
    auto read = Read(text);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<panel::RecordedRun>>(read));
    const panel::RecordedRun& run = *std::get<0>(read);
    EXPECT_EQ(run.rows, 20u);
    EXPECT_EQ(run.cutLine, 22u);
    EXPECT_EQ(panel::RecordedRunTitle("/tmp/runs/stand 3.csv", run),
              "Tarvex Trends - stand 3.csv (cut off at line 22)");
    auto whole = Read(Record(3));
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<panel::RecordedRun>>(whole));
    EXPECT_EQ(panel::RecordedRunTitle("C:\\runs\\a.csv", *std::get<0>(whole)),
              "Tarvex Trends - a.csv");
}

TEST(RecordedRun, AFieldIsDrawnOnlyFromTheFirstRowOfItsFrame) {
    std::string text(record::HeaderLine());
    // Speed only, then voltages, then the status with the temperature.
    text += record::RowLine(Row(0, 4, 100));
    text += record::RowLine(Row(10, 2, 110));
    text += record::RowLine(Row(20, 1, 120));
    auto read = Read(text);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<panel::RecordedRun>>(read));
    const controls::TrendHistory& history = std::get<0>(read)->history;
    const auto firstTime = [&](controls::TrendCurve curve) {
        const auto points = history.Curve(curve).Points(0, 1);
        return points.empty() ? -1.0 : points.front().t;
    };
    EXPECT_EQ(firstTime(controls::TrendCurve::Rpm), 0.0);
    EXPECT_EQ(firstTime(controls::TrendCurve::PumpVoltage), 0.01);
    EXPECT_EQ(firstTime(controls::TrendCurve::Temperature), 0.02);
    EXPECT_EQ(firstTime(controls::TrendCurve::ThrottleReported), -1.0);
    ASSERT_EQ(history.StateMarks().size(), 1u);
    EXPECT_EQ(history.StateMarks().front().t, 0.02);
}

}  // namespace
