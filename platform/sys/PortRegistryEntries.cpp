// Reading and closing the port list once it is open: the same on every
// system, as the list is then only the names taken when it was opened. Each
// backend's library compiles this file next to its own PortRegistry.cpp,
// which finds the names.
#include "platform/sys/PortRegistry.h"

namespace tarvex {

PortRegistry::EnumStatus PortRegistry::Enum(std::size_t index, std::string& name) const {
    if (!open_ || index >= names_.size()) {
        return EnumStatus::NoMoreItems;
    }
    name = names_[index];
    return EnumStatus::Ok;
}

void PortRegistry::Close() noexcept {
    open_ = false;
    names_.clear();
}

}  // namespace tarvex
