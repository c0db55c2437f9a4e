#include "link/LinkPorts.h"

#include "link/PortListOrder.h"

namespace tarvex {

PortSources LinkPortSources() {
    return SystemPortSources(kLinkProgramName);
}

PortNames ReadLinkPorts() {
    PortRegistry registry;
    if (!registry.Open(LinkPortSources())) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (std::size_t index = 0; index < kMaxListedPorts; ++index) {
        std::string name;
        if (registry.Enum(index, name) == PortRegistry::EnumStatus::NoMoreItems) {
            break;
        }
        names.push_back(std::move(name));
    }
    registry.Close();
    return names;
}

void ConfigureLinkLine(LineSettings& settings) {
    settings.baudRate = 9600;
    settings.dataBits = 8;
    settings.parity = Parity::None;
    settings.stopBits = StopBits::Two;
    settings.dtr = false;
    settings.rts = false;
    settings.flowControl = false;
}

}  // namespace tarvex
