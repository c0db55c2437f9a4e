// What the program says to whoever started it before any window exists:
// its usage, its version, a wrong argument. Separate because where that text
// can go is the system's matter: on Linux the terminal (or whatever standard
// output and error lead to); on Windows a windowed program has no console of
// its own, so the text goes to standard output or error when they lead
// somewhere (a redirection), else to the console of the program that started
// it, else into a message box.
#pragma once

#include <string_view>

namespace tarvex::platform {

enum class AnswerKind {
    Information,  // standard output; an information box
    Error,        // standard error; an error box
};

// True when the whole text was delivered.
[[nodiscard]] bool SayOnCommandLine(std::string_view text, AnswerKind kind);

}  // namespace tarvex::platform
