// The program's entry point: the one application object, the resources, the
// answers to --help and --version (where the system lets them be seen) and
// the file of --record; the framework's
// entry does the rest (and says so plainly when there is no display to show
// the panel on).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarvexVersion.h"
#include "panel/Recording.h"
#include "panel/TarvexApp.h"
#include "panel/resources/PanelResources.h"
#include "platform/sys/CommandLineArguments.h"
#include "platform/sys/RecordFile.h"
#include "platform/sys/SystemError.h"
#include "platform/ui/CommandLineAnswer.h"

using namespace tarvex;

namespace {

CTarvexApp theApp;

constexpr const char* kUsage =
    "Usage: tarvex [--help | --version | --record FILE]\n"
    "Control panel for a small engine's electronic controller on a serial port.\n"
    "Without arguments it opens the panel window.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the version and exit\n"
    "  --record FILE  open the panel and record the run from the start into FILE,\n"
    "                 a new CSV file (an existing file is never written over)\n";

// An answer that could not be given (a closed pipe, a full disk) ends with 1.
int Answer(std::string_view text) {
    return platform::SayOnCommandLine(text, platform::AnswerKind::Information) ? 0 : 1;
}

int WrongUse(std::string_view what) {
    [[maybe_unused]] const bool said = platform::SayOnCommandLine(
        "tarvex: " + std::string(what) + "\n" + kUsage, platform::AnswerKind::Error);
    return 2;
}

int Unexpected(const std::string& argument) {
    return WrongUse("unexpected argument '" + argument + "'");
}

// The panel answers --help (-h) and --version, and takes --record FILE.
// Returns the exit code when the program is done, nothing when the panel is
// to start (with *recordPath set for --record). The arguments never reach
// the framework's backend. The arguments are UTF-8 on every system.
std::optional<int> AnswerArguments(const std::vector<std::string>& arguments,
                                   std::string* recordPath) {
    if (arguments.size() <= 1) {
        return std::nullopt;
    }
    const std::string_view first = arguments[1];
    if (first == "--help" || first == "-h" || first == "--version") {
        if (arguments.size() > 2) {
            return Unexpected(arguments[2]);
        }
        return Answer(first == "--version" ? "tarvex " TARVEX_VERSION "\n" : kUsage);
    }
    if (first == "--record") {
        if (arguments.size() < 3 || arguments[2].empty()) {
            return WrongUse("--record needs the name of a new file");
        }
        if (arguments.size() > 3) {
            return Unexpected(arguments[3]);
        }
        *recordPath = arguments[2];
        return std::nullopt;
    }
    return Unexpected(arguments[1]);
}

// The record file is created before the window opens, so that a name that
// cannot be used is said at once, where the one who asked for it sees it.
std::unique_ptr<RecordFile> CreateRecordFileOrSay(const std::string& path) {
    int error = 0;
    std::unique_ptr<RecordFile> file = CreateRecordFile(path, &error);
    if (!file) {
        [[maybe_unused]] const bool said = platform::SayOnCommandLine(
            "tarvex: " +
                panel::CannotRecordText(path, IsAlreadyExistsError(error), SystemErrorText(error)) +
                "\n",
            platform::AnswerKind::Error);
    }
    return file;
}

}  // namespace

int main(int argc, char** argv) {
    std::string recordPath;
    if (const std::optional<int> exitCode =
            AnswerArguments(CommandLineArguments(argc, argv), &recordPath)) {
        return *exitCode;
    }
    if (!recordPath.empty()) {
        std::unique_ptr<RecordFile> file = CreateRecordFileOrSay(recordPath);
        if (!file) {
            return 1;
        }
        theApp.RecordFromStart(std::move(file), recordPath);
    }
    RegisterPanelResources();
    return AfxWinMain(argc, argv);
}
