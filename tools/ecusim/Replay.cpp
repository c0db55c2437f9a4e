#include "tools/ecusim/Replay.h"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "protocol/WireCodes.h"

namespace tarvex {

namespace ecusim {

namespace {

constexpr std::array<std::string_view, 4> kModeNames = {"None", "Stop", "Ready", "Start"};
// By the action's value, 1 to 6.
constexpr std::array<std::string_view, 6> kTestNames = {"ExhaustAir", "GlowPlug", "FuelValve",
                                                        "IgniValve",  "Pump",     "Starter"};

std::string Formatted(const char* format, unsigned a, unsigned b = 0) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, format, a, b);
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

std::string ActionMeaning(std::uint8_t value) {
    if (value >= wire::kTestExhaustAir && value <= wire::kTestStarter) {
        return "test " + std::string(kTestNames[value - wire::kTestExhaustAir]);
    }
    switch (value) {
        case wire::kRate20HzRequest:
            return "rate 20 frames/s";
        case wire::kRate50HzRequest:
            return "rate 50 frames/s";
        case wire::kRate100HzRequest:
            return "rate 100 frames/s";
        default:
            return Formatted("action %u (unknown)", value);
    }
}

}  // namespace

std::string CommandMeaning(const Command& command) {
    const std::uint8_t code = command.code;
    if (code >= wire::kModeCommand && code <= wire::kModeCommandLast) {
        const unsigned throttle = ((code & 0x03U) << 8) | command.value;
        return "mode " + std::string(kModeNames[(code >> 2) & 0x03U]) +
               Formatted("  throttle %u", throttle);
    }
    switch (code) {
        case wire::kActionCommand:
            return ActionMeaning(command.value);
        case wire::kSettingLead:
            return "a setting follows";
        case wire::kIgnPumpCommand: {
            const unsigned hundredths = command.value * 2U;
            return Formatted("ignition pump %u.%02u V", hundredths / 100, hundredths % 100);
        }
        case wire::kRpmAccCommand:
            return Formatted("rpm acceleration %u", command.value);
        default:
            return "unknown command";
    }
}

std::string CommandLine(const Command& command, std::int64_t elapsedMs) {
    char text[48];
    const int length =
        std::snprintf(text, sizeof text, "%" PRId64 ".%03" PRId64 " s  command %02X %02X  ",
                      elapsedMs / 1000, elapsedMs % 1000, command.code, command.value);
    return std::string(text, length > 0 ? static_cast<std::size_t>(length) : 0) +
           CommandMeaning(command);
}

Telemetry TelemetryOfRow(const record::RecordRow& row) {
    const record::TelemetrySample& s = row.sample;
    Telemetry t;
    t.rpmTens = static_cast<std::uint16_t>(s.rpm / 10);
    t.engineState = static_cast<std::uint8_t>(s.engineState);
    t.errorCode = static_cast<std::uint8_t>(s.errorCode);
    t.temperature = static_cast<int>(s.temperature);
    t.switchState = static_cast<std::uint8_t>(s.switchState);
    t.rcVoltage = static_cast<std::uint8_t>(s.rcVoltage);
    t.powerVoltage = static_cast<std::uint8_t>(s.powerVoltage);
    t.pumpVoltage = static_cast<std::uint8_t>(s.pumpVoltage);
    t.throttlePercent = static_cast<std::uint8_t>(s.throttlePercent);
    t.pulseHalfMicros = static_cast<std::uint16_t>(s.type3Word / 2);
    t.currentTenths = static_cast<std::uint16_t>(s.current);
    t.ignPumpFiftieths = static_cast<std::uint8_t>(s.ignPumpVoltage / 2);
    t.rpmAcc = static_cast<std::uint8_t>(s.rpmAcc);
    t.maxRpmThousands = static_cast<std::uint8_t>(s.maxRpm / 1000);
    t.maxPumpVoltage = static_cast<std::uint8_t>(s.maxPumpVoltage);
    t.protocolVersion = static_cast<std::uint8_t>(s.protocolVersion);
    t.rateCode = static_cast<std::uint8_t>(s.updateRate);
    return t;
}

TelemetryFrame ReplayFrame(const record::RecordRow& row) {
    return EncodeTelemetry(static_cast<int>(row.sample.frame), TelemetryOfRow(row));
}

RowStream::RowStream(std::string path, ReadBytes read)
    : path_(std::move(path)), read_(std::move(read)) {
    line_.reserve(record::kLongestLine + 1);
}

bool RowStream::Fill() {
    if (begin_ < end_ || endOfFile_) {
        return true;
    }
    const std::optional<std::size_t> got = read_(block_.data(), block_.size());
    if (!got) {
        return false;
    }
    begin_ = 0;
    end_ = *got;
    endOfFile_ = *got == 0;
    return true;
}

bool RowStream::AtEndOfFile() {
    return Fill() && begin_ == end_ && endOfFile_;
}

// Gathers the next line into line_, without its '\n'.
RowStream::LineState RowStream::NextLine() {
    line_.clear();
    for (;;) {
        if (!Fill()) {
            return LineState::ReadFailed;
        }
        if (begin_ == end_) {
            return line_.empty() ? LineState::End : LineState::Partial;
        }
        const char* const from = block_.data() + begin_;
        const auto* newline = static_cast<const char*>(std::memchr(from, '\n', end_ - begin_));
        const std::size_t take =
            newline != nullptr ? static_cast<std::size_t>(newline - from) : end_ - begin_;
        if (line_.size() + take > record::kLongestLine + 1) {
            return LineState::TooLong;
        }
        line_.append(from, take);
        begin_ += take;
        if (newline != nullptr) {
            ++begin_;
            return LineState::Whole;
        }
    }
}

std::nullopt_t RowStream::Ended(Ending ending, std::size_t line, const std::string& what) {
    ended_ = true;
    ending_ = ending;
    endText_ = path_ + (line != 0 ? " line " + std::to_string(line) : std::string()) + ": " + what;
    return std::nullopt;
}

std::optional<record::RecordRow> RowStream::Next() {
    while (!ended_) {
        const std::size_t number = reader_.LinesRead() + 1;
        switch (NextLine()) {
            case LineState::End:
                if (number == 1) {
                    return Ended(Ending::Fault, 1, "not a Tarvex record (the file is empty)");
                }
                ended_ = true;
                return std::nullopt;
            case LineState::ReadFailed:
                return Ended(Ending::Fault, 0,
                             std::string("cannot read the file: ") + std::strerror(errno));
            case LineState::TooLong:
                return Ended(Ending::Fault, number, "the line is longer than any line of a record");
            case LineState::Partial:
                if (number == 1 && !record::HeaderLine().starts_with(line_)) {
                    return Ended(Ending::Fault, 1, "not a Tarvex record (the header line differs)");
                }
                return Ended(Ending::Cut, number, "the last line is cut off (it has no line end)");
            case LineState::Whole:
                break;
        }
        record::RecordReader::Result result = reader_.Read(line_);
        if (auto* row = std::get_if<record::RecordRow>(&result)) {
            ++rows_;
            return *row;
        }
        if (auto* error = std::get_if<record::ReadError>(&result)) {
            const bool cut = error->shortLine && AtEndOfFile();
            return Ended(cut ? Ending::Cut : Ending::Fault, error->line,
                         cut ? "the last line is cut off (it " + error->what + ")" : error->what);
        }
    }
    return std::nullopt;
}

}  // namespace ecusim

}  // namespace tarvex
