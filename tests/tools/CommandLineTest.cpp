// The two programs' command lines as a shell meets them: what each prints, on
// which stream, and the exit code, for the answers, the refusals and a value
// out of range. Runs the built programs; no display is needed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "TarvexVersion.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PtyPeer.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

using namespace std::chrono_literals;

struct Outcome {
    int exitCode = -1;  // -1: killed, or did not end in time
    std::string out;
    std::string err;
};

// Runs `program` with `args` in a plain environment without a display, its
// runtime folder `runtime`. Standard output goes to `stdoutPath` when given.
Outcome RunProgram(const std::string& program, const std::vector<std::string>& args,
                   const std::string& runtime, const char* stdoutPath = nullptr) {
    std::vector<std::string> command = {program};
    command.insert(command.end(), args.begin(), args.end());
    ChildOptions options;
    options.environment = {"HOME=" + runtime, "XDG_RUNTIME_DIR=" + runtime, "PATH=/usr/bin:/bin"};
    options.out = stdoutPath != nullptr ? OutputTo::File(stdoutPath) : OutputTo::Pipe();
    options.err = OutputTo::Pipe();
    Finished finished = ChildProcess(command, std::move(options)).RunToEnd(10s);
    Outcome outcome;
    if (finished.status && WIFEXITED(*finished.status)) {
        outcome.exitCode = WEXITSTATUS(*finished.status);
    }
    outcome.out = std::move(finished.out);
    outcome.err = std::move(finished.err);
    return outcome;
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// One command line and what it must give. An empty `out` or `err` must stay
// empty; `outStart`/`errStart` is how the stream must begin.
struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string outStart;
    std::string errStart;
    bool exact;  // the stream's whole text, not only its start
};

void Check(const std::string& program, const std::vector<Case>& cases, const std::string& runtime) {
    for (const Case& c : cases) {
        std::string line = program;
        for (const std::string& arg : c.args) {
            line += " '" + arg + "'";
        }
        SCOPED_TRACE(line);
        const Outcome got = RunProgram(program, c.args, runtime);
        EXPECT_EQ(got.exitCode, c.exitCode);
        if (c.exact) {
            EXPECT_EQ(got.out, c.outStart);
            EXPECT_EQ(got.err, c.errStart);
        } else {
            EXPECT_TRUE(StartsWith(got.out, c.outStart)) << got.out;
            EXPECT_TRUE(StartsWith(got.err, c.errStart)) << got.err;
            EXPECT_EQ(got.out.empty(), c.outStart.empty()) << got.out;
            EXPECT_EQ(got.err.empty(), c.errStart.empty()) << got.err;
        }
    }
}

constexpr bool kExact = true;
constexpr bool kStart = false;

#ifdef TARVEX_PATH
TEST(PanelCommandLine, AnswersHelpAndVersionAndRefusesEverythingElse) {
    const std::string usage = "Usage: tarvex [--help | --version | --record FILE | --view FILE]\n";
    TempFolder runtime;
    const std::string existing = runtime.Path() + "/run.csv";
    ASSERT_EQ(::mkdir(existing.c_str(), 0700), 0);
    const std::string notRecord = runtime.Path() + "/notes.csv";
    {
        std::ofstream notes(notRecord);
        notes << "hello\n";
    }
    Check(
        TARVEX_PATH,
        {
            {{"--help"}, 0, usage, "", kStart},
            {{"-h"}, 0, usage, "", kStart},
            {{"-h", "x"}, 2, "", "tarvex: unexpected argument 'x'\n", kStart},
            {{"--record"},
             2,
             "",
             "tarvex: --record needs the name of a new file\n" + usage,
             kStart},
            {{"--record", ""}, 2, "", "tarvex: --record needs the name of a new file\n", kStart},
            {{"--record", "a.csv", "b.csv"},
             2,
             "",
             "tarvex: unexpected argument 'b.csv'\n",
             kStart},
            // A name in use is never written over, and said before any window.
            {{"--record", existing},
             1,
             "",
             "tarvex: Cannot record to " + existing +
                 ": the file exists already. Tarvex never writes over a file; choose a new "
                 "name.\n",
             kExact},
            {{"--record", runtime.Path() + "/no/such/folder.csv"},
             1,
             "",
             "tarvex: Cannot record to " + runtime.Path() +
                 "/no/such/folder.csv: No such file or directory\n",
             kExact},
            // A file that is not a record is named with its line before any window.
            {{"--view"}, 2, "", "tarvex: --view needs the name of a record file\n" + usage, kStart},
            {{"--view", existing + "/none.csv"},
             1,
             "",
             "tarvex: " + existing + "/none.csv: cannot be opened\n",
             kExact},
            {{"--view", notRecord},
             1,
             "",
             "tarvex: " + notRecord + " line 1: not a Tarvex record (the header line differs)\n",
             kExact},
            {{"--view", "a.csv", "b.csv"}, 2, "", "tarvex: unexpected argument 'b.csv'\n", kStart},
            {{"--version"}, 0, "tarvex " TARVEX_VERSION "\n", "", kExact},
            {{"--bogus"}, 2, "", "tarvex: unexpected argument '--bogus'\n" + usage, kStart},
            {{"--help", "--version"}, 2, "", "tarvex: unexpected argument '--version'\n", kStart},
            {{"--version", "x"}, 2, "", "tarvex: unexpected argument 'x'\n", kStart},
            // Qt's own options no longer reach Qt.
            {{"-platform", "offscreen"},
             2,
             "",
             "tarvex: unexpected argument '-platform'\n",
             kStart},
            {{""}, 2, "", "tarvex: unexpected argument ''\n", kStart},
            // Without arguments the panel starts, and finds no display here.
            {{}, 1, "", "tarvex: no display to show the window on (DISPLAY is not set)\n", kExact},
        },
        runtime.Path());
}
#endif

TEST(EcuSimCommandLine, NamesTheValueItRefusesAndPublishesNothing) {
    constexpr const char* kName =
        "must be 1 to 249 bytes of UTF-8 without '/' or control characters, not beginning with "
        "'.'\n";
    TempFolder runtime;
    // Files that --replay refuses, before it publishes anything.
    const std::string notRecord = runtime.Path() + "/notes.txt";
    std::ofstream(notRecord) << "utc,rpm\n";
    const std::string badRow = runtime.Path() + "/bad.csv";
    std::ofstream(badRow) << "utc,t_s,frame,engine_state,error_code,rpm,temperature_c,pump_v,"
                             "power_v,rc_v,throttle_pct,switch,max_pump_v,max_rpm,ign_pump_v,"
                             "rpm_acc,current_a,protocol_version,mode_cmd,throttle_cmd\n"
                             "2026-12-14T19:16:36.250Z,0.000,1,0,0,15,20,0.0,0.0,0.0,0,0,0.0,0,"
                             "0.00,0,0.0,0,0,0\n";
    const std::string sim = ECUSIM_PATH;
    Check(
        sim,
        {
            {{"--help"}, 0, "Usage: tarvex-ecusim [options]\n", "", kStart},
            {{"-h"}, 0, "Usage: tarvex-ecusim [options]\n", "", kStart},
            {{"--replay"},
             2,
             "",
             "tarvex-ecusim: --replay needs a value: the name of a record made by tarvex "
             "--record\n",
             kExact},
            {{"--replay", notRecord},
             2,
             "",
             "tarvex-ecusim: " + notRecord +
                 " line 1: not a Tarvex record (the header line differs)\n",
             kExact},
            {{"--replay", badRow},
             2,
             "",
             "tarvex-ecusim: " + badRow +
                 " line 2: rpm must be a number with no decimals from 0 to 655350 in steps "
                 "of 10, not '15'\n",
             kExact},
            {{"--version"}, 0, "tarvex-ecusim " TARVEX_VERSION "\n", "", kExact},
            {{"--rate", "30"}, 2, "", "tarvex-ecusim: --rate 30: must be 20, 50 or 100\n", kExact},
            {{"--rate", "fast"},
             2,
             "",
             "tarvex-ecusim: --rate fast: must be 20, 50 or 100\n",
             kExact},
            {{"--rate", "50.5"},
             2,
             "",
             "tarvex-ecusim: --rate 50.5: must be 20, 50 or 100\n",
             kExact},
            {{"--speed", "0"},
             2,
             "",
             "tarvex-ecusim: --speed 0: must be a number from 0.01 to 1000\n",
             kExact},
            {{"--noise", "1.5"},
             2,
             "",
             "tarvex-ecusim: --noise 1.5: must be a number from 0 to 1\n",
             kExact},
            {{"--corrupt", "-0.1"},
             2,
             "",
             "tarvex-ecusim: --corrupt -0.1: must be a number from 0 to 1\n",
             kExact},
            {{"--hangup-after", "1e10"},
             2,
             "",
             "tarvex-ecusim: --hangup-after 1e10: must be a number of seconds from 0 to "
             "1000000000\n",
             kExact},
            {{"--name", "../x"},
             2,
             "",
             std::string("tarvex-ecusim: --name ../x: ") + kName,
             kExact},
            // The publishers' own files begin with '.'.
            {{"--name", ".SIM0.lock"},
             2,
             "",
             std::string("tarvex-ecusim: --name .SIM0.lock: ") + kName,
             kExact},
            // The lock file's name would not fit in a directory entry.
            {{"--name", std::string(250, 'N')},
             2,
             "",
             "tarvex-ecusim: --name " + std::string(250, 'N') + ": " + kName,
             kExact},
            {{"--speed", "2", "--rate"},
             2,
             "",
             "tarvex-ecusim: --rate needs a value: must be 20, 50 or 100\n",
             kExact},
            {{"--bogus"},
             2,
             "",
             "tarvex-ecusim: unknown option '--bogus'\nUsage: tarvex-ecusim [options]\n",
             kStart},
        },
        runtime.Path());
    EXPECT_FALSE(Exists(runtime.Path() + "/tarvex")) << "a refused command line published a port";
}

TEST(EcuSimCommandLine, AcceptsEveryValueAtTheEndsOfItsRange) {
    TempFolder runtime;
    for (const char* rate : {"20", "50", "100"}) {
        SCOPED_TRACE(rate);
        const Outcome got = RunProgram(ECUSIM_PATH,
                                       {"--name", "EDGE", "--rate", rate, "--speed", "1000",
                                        "--noise", "1", "--corrupt", "0", "--hangup-after", "0"},
                                       runtime.Path());
        EXPECT_EQ(got.exitCode, 0) << got.err;
        EXPECT_EQ(got.err, "");
        EXPECT_NE(got.out.find("EDGE -> /dev/pts/"), std::string::npos) << got.out;
        EXPECT_NE(got.out.find("hang-up\n"), std::string::npos) << got.out;
    }
}

// An answer that could not be written is not an answer: the exit code says so.
TEST(CommandLine, AnswerLostOnAFullDiskFailsTheExitCode) {
    TempFolder runtime;
    std::vector<std::string> programs = {ECUSIM_PATH};
#ifdef TARVEX_PATH
    programs.emplace_back(TARVEX_PATH);
#endif
    for (const std::string& program : programs) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(program + " " + option);
            EXPECT_EQ(RunProgram(program, {option}, runtime.Path(), "/dev/full").exitCode, 1);
        }
    }
}

}  // namespace
