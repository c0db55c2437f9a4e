#include "record/RecordRow.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <system_error>

#include "protocol/WireCodes.h"

namespace tarvex {

namespace record {

namespace {

using std::chrono::days;
using std::chrono::milliseconds;

// A numeric column: its name, how many decimals its text has, the range and
// step its values keep (in the unit of the link record, so that a replayed
// row fits its frame), the frame type that carries it (0: every row holds
// it) and the row's field that holds it.
struct Column {
    std::string_view name;
    int decimals;
    std::int64_t low;
    std::int64_t high;
    std::int64_t step;
    int frameType;
    std::int64_t& (*field)(RecordRow&);
};

// Every column after `utc`, in the order of the header. Columns are only
// ever added at the end, so that tools reading columns by position read
// every version's records alike.
constexpr std::array<Column, 21> kColumns = {{
    {"t_s", 3, 0, 999'999'999'999, 1, 0, [](RecordRow& r) -> std::int64_t& { return r.elapsedMs; }},
    {"frame", 0, 0, 15, 1, 0, [](RecordRow& r) -> std::int64_t& { return r.sample.frame; }},
    {"engine_state", 0, 0, 31, 1, 1,
     [](RecordRow& r) -> std::int64_t& { return r.sample.engineState; }},
    {"error_code", 0, 0, 31, 1, 1,
     [](RecordRow& r) -> std::int64_t& { return r.sample.errorCode; }},
    {"rpm", 0, 0, 655'350, 10, 0, [](RecordRow& r) -> std::int64_t& { return r.sample.rpm; }},
    {"temperature_c", 0, -50, 1997, 1, 1,
     [](RecordRow& r) -> std::int64_t& { return r.sample.temperature; }},
    {"pump_v", 1, 0, 255, 1, 2, [](RecordRow& r) -> std::int64_t& { return r.sample.pumpVoltage; }},
    {"power_v", 1, 0, 255, 1, 2,
     [](RecordRow& r) -> std::int64_t& { return r.sample.powerVoltage; }},
    {"rc_v", 1, 0, 255, 1, 2, [](RecordRow& r) -> std::int64_t& { return r.sample.rcVoltage; }},
    {"throttle_pct", 0, 0, 100, 1, 3,
     [](RecordRow& r) -> std::int64_t& { return r.sample.throttlePercent; }},
    {"switch", 0, 0, 3, 1, 1, [](RecordRow& r) -> std::int64_t& { return r.sample.switchState; }},
    {"max_pump_v", 1, 0, 255, 1, 6,
     [](RecordRow& r) -> std::int64_t& { return r.sample.maxPumpVoltage; }},
    {"max_rpm", 0, 0, 255'000, 1000, 6,
     [](RecordRow& r) -> std::int64_t& { return r.sample.maxRpm; }},
    {"ign_pump_v", 2, 0, 510, 2, 5,
     [](RecordRow& r) -> std::int64_t& { return r.sample.ignPumpVoltage; }},
    {"rpm_acc", 0, 0, 70, 1, 5, [](RecordRow& r) -> std::int64_t& { return r.sample.rpmAcc; }},
    {"current_a", 1, 0, 511, 1, 4, [](RecordRow& r) -> std::int64_t& { return r.sample.current; }},
    {"protocol_version", 0, 0, 63, 1, 6,
     [](RecordRow& r) -> std::int64_t& { return r.sample.protocolVersion; }},
    {"mode_cmd", 0, 0, 3, 1, 0, [](RecordRow& r) -> std::int64_t& { return r.modeCmd; }},
    {"throttle_cmd", 0, 0, 1000, 1, 0, [](RecordRow& r) -> std::int64_t& { return r.throttleCmd; }},
    {"type3_word", 0, 0, 131'070, 2, 3,
     [](RecordRow& r) -> std::int64_t& { return r.sample.type3Word; }},
    {"update_rate", 0, 0, 3, 1, 6,
     [](RecordRow& r) -> std::int64_t& { return r.sample.updateRate; }},
}};

// The columns after `utc` in the records of earlier versions, which ended
// at throttle_cmd.
constexpr std::size_t kPreviousColumns = 19;

std::uint8_t TypeBit(int frameType) {
    return static_cast<std::uint8_t>(1U << frameType);
}

constexpr std::string_view kHeader =
    "utc,t_s,frame,engine_state,error_code,rpm,temperature_c,pump_v,power_v,rc_v,throttle_pct,"
    "switch,max_pump_v,max_rpm,ign_pump_v,rpm_acc,current_a,protocol_version,mode_cmd,"
    "throttle_cmd,type3_word,update_rate\n";

constexpr std::string_view kPreviousHeaderLine = kHeader.substr(0, kHeader.find(",type3_word"));
static_assert(kColumns[kPreviousColumns - 1].name == "throttle_cmd");

constexpr std::int64_t kPowersOfTen[] = {1, 10, 100, 1000};

// Appends `value` scaled down by 10^decimals, with exactly that many
// decimals: 51 with 1 -> "5.1", 6 with 2 -> "0.06", -50 with 0 -> "-50".
void AppendNumber(std::string& out, std::int64_t value, int decimals) {
    if (value < 0) {
        out += '-';
        value = -value;
    }
    const std::int64_t scale = kPowersOfTen[decimals];
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value / scale);
    out.append(digits, end);
    if (decimals == 0) {
        return;
    }
    out += '.';
    std::int64_t fraction = value % scale;
    for (int place = decimals - 1; place >= 0; --place) {
        out += static_cast<char>('0' + fraction / kPowersOfTen[place]);
        fraction %= kPowersOfTen[place];
    }
}

// Appends `value` as exactly `width` digits with leading zeros.
void AppendFixed(std::string& out, std::int64_t value, int width) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    const auto length = static_cast<int>(end - digits);
    out.append(static_cast<std::size_t>(width > length ? width - length : 0), '0');
    out.append(digits, end);
}

// A run of decimal digits, all of `text`: nothing when there is none or it
// does not fit.
std::optional<std::int64_t> Digits(std::string_view text) {
    if (text.empty() || text.size() > 15) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Reads a number written by AppendNumber with the same decimals.
std::optional<std::int64_t> ParseNumber(std::string_view text, int decimals) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    std::string_view whole = text;
    std::string_view fraction;
    if (decimals > 0) {
        const std::size_t point = text.find('.');
        if (point == std::string_view::npos) {
            return std::nullopt;
        }
        whole = text.substr(0, point);
        fraction = text.substr(point + 1);
        if (fraction.size() != static_cast<std::size_t>(decimals)) {
            return std::nullopt;
        }
    }
    const auto integer = Digits(whole);
    const auto fractional = decimals > 0 ? Digits(fraction) : std::optional<std::int64_t>(0);
    if (!integer || !fractional) {
        return std::nullopt;
    }
    const std::int64_t value = *integer * kPowersOfTen[decimals] + *fractional;
    return negative ? -value : value;
}

// Reads "2026-12-14T19:16:36.250Z", the form UtcText writes.
std::optional<Utc> ParseUtc(std::string_view text) {
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != kShape.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) {
            return std::nullopt;
        }
    }
    const auto field = [&](std::size_t at, std::size_t width) {
        return static_cast<int>(*Digits(text.substr(at, width)));
    };
    const std::chrono::year_month_day date{std::chrono::year{field(0, 4)},
                                           std::chrono::month{static_cast<unsigned>(field(5, 2))},
                                           std::chrono::day{static_cast<unsigned>(field(8, 2))}};
    const int hour = field(11, 2);
    const int minute = field(14, 2);
    const int second = field(17, 2);
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    return Utc{std::chrono::sys_days{date}} + std::chrono::hours{hour} +
           std::chrono::minutes{minute} + std::chrono::seconds{second} + milliseconds{field(20, 3)};
}

std::string ColumnRequirement(const Column& column) {
    std::string text(column.name);
    text += " must be a number with ";
    text += column.decimals == 0 ? std::string("no") : std::to_string(column.decimals);
    text += column.decimals == 1 ? " decimal" : " decimals";
    text += " from ";
    AppendNumber(text, column.low, column.decimals);
    text += " to ";
    AppendNumber(text, column.high, column.decimals);
    if (column.step != 1) {
        text += " in steps of ";
        AppendNumber(text, column.step, column.decimals);
    }
    return text;
}

// A field as an error text shows it: escaped, and no longer than a value
// of any column could be.
std::string Quoted(std::string_view field) {
    constexpr std::size_t kShown = 24;
    // Built by appending: mingw-w64's g++ 12 warns falsely (-Wrestrict) of
    // a literal put before a string.
    std::string text(1, '\'');
    text += Escaped(field.substr(0, kShown));
    text += '\'';
    if (field.size() > kShown) {
        text += "...";
    }
    return text;
}

// Splits a line at commas; the fields view into `line`.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t comma = line.find(',');
        fields.push_back(line.substr(0, comma));
        if (comma == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(comma + 1);
    }
}

// The fields of one frame type are written together: all empty before the
// type's first report, all values after it. `fields` are a row's from utc
// on, as many as its header names.
std::optional<std::string> CheckPresence(const std::vector<std::string_view>& fields,
                                         std::uint8_t& present) {
    std::uint8_t empty = 0;
    present = 0;
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        const Column& column = kColumns[i];
        const bool isEmpty = fields[i + 1].empty();
        if (isEmpty && column.frameType == 0) {
            return ColumnRequirement(column) + ", not empty";
        }
        if (column.frameType != 0) {
            (isEmpty ? empty : present) |= TypeBit(column.frameType);
        }
    }
    if ((empty & present) != 0) {
        for (const Column& column : kColumns) {
            if (column.frameType != 0 && (empty & present & TypeBit(column.frameType)) != 0) {
                return "the fields of frame type " + std::to_string(column.frameType) +
                       " must be all empty (before its first frame) or all values";
            }
        }
    }
    return std::nullopt;
}

// One data line of `expected` fields (utc and the first columns) into
// `row`; the fault when it is not a row. Columns past them keep the row's
// defaults.
std::optional<ReadError> ReadRow(std::string_view line, std::size_t expected, RecordRow& row) {
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.size() != expected) {
        return ReadError{
            0, "has " + std::to_string(fields.size()) + " fields, not " + std::to_string(expected),
            fields.size() < expected};
    }
    const std::optional<Utc> utc = ParseUtc(fields[0]);
    if (!utc) {
        return ReadError{
            0, "utc must be a time like 2026-01-31T12:00:00.000Z, not " + Quoted(fields[0])};
    }
    row.sample.utc = *utc;
    if (std::optional<std::string> fault = CheckPresence(fields, row.sample.reported)) {
        return ReadError{0, std::move(*fault)};
    }
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        const Column& column = kColumns[i];
        if (fields[i + 1].empty()) {
            continue;  // a field of a type not reported yet: the row's default stays
        }
        const std::optional<std::int64_t> value = ParseNumber(fields[i + 1], column.decimals);
        if (!value || *value < column.low || *value > column.high || *value % column.step != 0) {
            return ReadError{0, ColumnRequirement(column) + ", not " + Quoted(fields[i + 1])};
        }
        column.field(row) = *value;
    }
    return std::nullopt;
}

}  // namespace

TelemetrySample SampleOf(const EcuLink& link, std::uint8_t frameType, Utc utc) {
    TelemetrySample sample;
    sample.utc = utc;
    sample.frame = frameType;
    sample.engineState = link.engineState;
    sample.errorCode = link.errorCode;
    sample.rpm = link.rpm;
    sample.temperature = link.temperature;
    sample.pumpVoltage = link.pumpVoltage;
    sample.powerVoltage = link.powerVoltage;
    sample.rcVoltage = link.rcVoltage;
    sample.throttlePercent = link.throttlePercent;
    sample.switchState = link.switchState;
    sample.maxPumpVoltage = link.maxPumpVoltage;
    sample.maxRpm = link.maxRpm;
    sample.ignPumpVoltage = link.ignPumpVoltage;
    sample.rpmAcc = link.rpmAcc;
    sample.current = link.current;
    sample.protocolVersion = link.protocolVersion;
    sample.type3Word = link.type3Word;
    sample.updateRate = link.updateRate;
    sample.reported = static_cast<std::uint8_t>(link.reportedTypes.load() & kAllFieldTypes);
    return sample;
}

std::string_view HeaderLine() {
    return kHeader;
}

std::string_view PreviousHeader() {
    return kPreviousHeaderLine;
}

std::string UtcText(Utc utc) {
    const auto day = std::chrono::floor<days>(utc);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss<milliseconds> time{utc - day};
    std::string text;
    text.reserve(24);
    AppendFixed(text, static_cast<int>(date.year()), 4);
    text += '-';
    AppendFixed(text, static_cast<unsigned>(date.month()), 2);
    text += '-';
    AppendFixed(text, static_cast<unsigned>(date.day()), 2);
    text += 'T';
    AppendFixed(text, time.hours().count(), 2);
    text += ':';
    AppendFixed(text, time.minutes().count(), 2);
    text += ':';
    AppendFixed(text, time.seconds().count(), 2);
    text += '.';
    AppendFixed(text, time.subseconds().count(), 3);
    text += 'Z';
    return text;
}

std::string RowLine(const RecordRow& row) {
    std::string line = UtcText(row.sample.utc);
    RecordRow values = row;  // the column table reaches fields through a mutable row
    for (const Column& column : kColumns) {
        line += ',';
        if (column.frameType == 0 || (row.sample.reported & TypeBit(column.frameType)) != 0) {
            AppendNumber(line, column.field(values), column.decimals);
        }
    }
    line += '\n';
    return line;
}

int FrameTypeOfColumn(std::string_view column) {
    for (const Column& c : kColumns) {
        if (c.name == column) {
            return c.frameType;
        }
    }
    return 0;
}

RecordReader::Result RecordReader::Read(std::string_view line) {
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (lineNumber_ == 1) {
        if (line == kHeader.substr(0, kHeader.size() - 1)) {
            fields_ = kColumns.size() + 1;
        } else if (line == kPreviousHeaderLine) {
            fields_ = kPreviousColumns + 1;
        } else {
            return ReadError{1, "not a Tarvex record (the header line differs)"};
        }
        return std::monostate{};
    }
    if (line.size() > kLongestLine) {
        return ReadError{lineNumber_, "the line is longer than any line of a record (" +
                                          std::to_string(line.size()) + " bytes)"};
    }
    RecordRow row;
    if (std::optional<ReadError> fault = ReadRow(line, fields_, row)) {
        fault->line = lineNumber_;
        return std::move(*fault);
    }
    if (row.elapsedMs < previousMs_) {
        return ReadError{lineNumber_, "t_s goes back in time"};
    }
    // A type's fields may be empty again after they had values: the panel
    // forgets what a controller reported when it moves to a new one, or when
    // the line falls silent, and the rows after that hold no old value.
    const std::uint8_t reported = row.sample.reported;
    for (int type = 1; type <= 6; ++type) {
        const bool has = (reported & TypeBit(type)) != 0;
        if (!has && row.sample.frame == type) {
            return ReadError{lineNumber_, "the fields of frame type " + std::to_string(type) +
                                              " are empty in a row of its own frame"};
        }
    }
    previousMs_ = row.elapsedMs;
    return row;
}

std::variant<std::vector<RecordRow>, ReadError> ReadRecord(std::string_view text) {
    if (text.empty()) {
        return ReadError{1, "not a Tarvex record (the file is empty)"};
    }
    std::vector<RecordRow> rows;
    // One row a line after the header: sized once, not grown row by row.
    rows.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
    RecordReader reader;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            return ReadError{reader.LinesRead() + 1, "the line is cut off (it has no line end)",
                             true};
        }
        RecordReader::Result result = reader.Read(text.substr(0, end));
        text.remove_prefix(end + 1);
        if (auto* error = std::get_if<ReadError>(&result)) {
            return std::move(*error);
        }
        if (auto* row = std::get_if<RecordRow>(&result)) {
            rows.push_back(*row);
        }
    }
    return rows;
}

std::string Escaped(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}

}  // namespace record

}  // namespace tarvex
