#include "link/PortListOrder.h"

#include <utility>

namespace tarvex {

void SortPortNames(std::vector<std::string>& names) {
    // An exchange sort: at most 20 names, and its result is the plain
    // ascending order that the operator sees.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            if (names[i].compare(names[j]) > 0) {
                std::swap(names[i], names[j]);
            }
        }
    }
}

std::optional<std::size_t> FindPortName(const std::vector<std::string>& names,
                                        const std::string& selected) {
    if (selected.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == selected) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace tarvex
