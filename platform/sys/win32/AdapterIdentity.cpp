// The identity of a port's adapter on Windows. Until the port's device node
// is looked up, no port proves an identity, so every port that comes back
// after a loss counts as another adapter (the panel locks again).
#include "platform/sys/AdapterIdentity.h"

namespace tarvex {

std::optional<std::string> IdentifyAdapter(const std::string&, const PortSources&) {
    return std::nullopt;
}

}  // namespace tarvex
