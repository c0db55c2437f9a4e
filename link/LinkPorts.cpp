#include "link/LinkPorts.h"

namespace tarvex {

PortSources LinkPortSources() {
    return SystemPortSources(kLinkProgramName);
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
