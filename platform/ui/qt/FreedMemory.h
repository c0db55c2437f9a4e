// Gives back to the system the heap memory that a closed modal window freed.
// The C library keeps freed memory for the program's later use, and after a
// box shown now and then (the question before a port change, About, a file
// dialog) its widgets' memory would otherwise stay in the panel's resident
// memory for the rest of the run. Kept apart because it is the C library's
// own call: glibc's, and nothing where another library returns it itself.
#pragma once

namespace tarvex::platform {

void ReturnFreedMemoryToTheSystem() noexcept;

// Returns it when the scope ends: declared before a modal window, it runs
// once the window is gone.
class FreedMemoryReturnedAtEnd {
  public:
    FreedMemoryReturnedAtEnd() = default;
    FreedMemoryReturnedAtEnd(const FreedMemoryReturnedAtEnd&) = delete;
    FreedMemoryReturnedAtEnd& operator=(const FreedMemoryReturnedAtEnd&) = delete;
    ~FreedMemoryReturnedAtEnd() { ReturnFreedMemoryToTheSystem(); }
};

}  // namespace tarvex::platform
