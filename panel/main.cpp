// The program's entry point: the one application object, the resources, the
// answers to --help and --version (where the system lets them be seen) and
// the file of --record or --view; the framework's
// entry does the rest (and says so plainly when there is no display to show
// the panel on).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TarvexVersion.h"
#include "panel/RecordedRun.h"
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
    "Usage: tarvex [--help | --version | --record FILE | --view FILE]\n"
    "Control panel for a small engine's electronic controller on a serial port.\n"
    "Without arguments it opens the panel window.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the version and exit\n"
    "  --record FILE  open the panel and record the run from the start into FILE,\n"
    "                 a new CSV file (an existing file is never written over)\n"
    "  --view FILE    show the run recorded in FILE in a trend window of its own;\n"
    "                 no port is opened and nothing is sent\n";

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

// What the command line asks the window to do.
struct WindowRequest {
    std::string recordPath;  // --record
    std::string viewPath;    // --view
};

// The panel answers --help (-h) and --version, and takes --record FILE or
// --view FILE. Returns the exit code when the program is done, nothing when
// a window is to open (as *request says). The arguments never reach the
// framework's backend. The arguments are UTF-8 on every system.
std::optional<int> AnswerArguments(const std::vector<std::string>& arguments,
                                   WindowRequest* request) {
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
    if (first == "--record" || first == "--view") {
        if (arguments.size() < 3 || arguments[2].empty()) {
            return WrongUse(first == "--record" ? "--record needs the name of a new file"
                                                : "--view needs the name of a record file");
        }
        if (arguments.size() > 3) {
            return Unexpected(arguments[3]);
        }
        (first == "--record" ? request->recordPath : request->viewPath) = arguments[2];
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

// The record is read before any window opens, so that a file that is not a
// record is named, with its line and reason, where the one who asked sees it.
std::unique_ptr<panel::RecordedRun> LoadRecordOrSay(const std::string& path) {
    auto loaded = panel::LoadRecordedRun(path);
    if (const auto* fault = std::get_if<std::string>(&loaded)) {
        [[maybe_unused]] const bool said =
            platform::SayOnCommandLine("tarvex: " + *fault + "\n", platform::AnswerKind::Error);
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<panel::RecordedRun>>(loaded));
}

}  // namespace

int main(int argc, char** argv) {
    WindowRequest request;
    if (const std::optional<int> exitCode =
            AnswerArguments(CommandLineArguments(argc, argv), &request)) {
        return *exitCode;
    }
    if (!request.viewPath.empty()) {
        std::unique_ptr<panel::RecordedRun> run = LoadRecordOrSay(request.viewPath);
        if (!run) {
            return 1;
        }
        std::string title = panel::RecordedRunTitle(request.viewPath, *run);
        theApp.ViewRecord(std::move(run), std::move(title));
    }
    if (!request.recordPath.empty()) {
        std::unique_ptr<RecordFile> file = CreateRecordFileOrSay(request.recordPath);
        if (!file) {
            return 1;
        }
        theApp.RecordFromStart(std::move(file), request.recordPath);
    }
    RegisterPanelResources();
    return AfxWinMain(argc, argv);
}
