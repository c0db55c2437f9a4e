#include "platform/ui/qt/FreedMemory.h"

#include <cstdlib>  // defines __GLIBC__ where the library is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvex::platform {

void ReturnFreedMemoryToTheSystem() noexcept {
#if defined(__GLIBC__)
    // Releases the free pages at the heap's top and, since glibc 2.8, the
    // whole free pages inside it; what is in use stays where it is.
    ::malloc_trim(0);
#endif
}

}  // namespace tarvex::platform
