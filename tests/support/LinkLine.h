// The line the link to the controller runs on (9600 baud, 8 data bits, no
// parity, two stop bits, DTR and RTS low, no flow control), written out on
// its own so that tests which set a port to it do not take it from the code
// under test.
#pragma once

#include "platform/sys/LineSettings.h"

namespace tarvex::test {

inline LineSettings LinkLine() {
    LineSettings line;
    line.baudRate = 9600;
    line.dataBits = 8;
    line.parity = Parity::None;
    line.stopBits = StopBits::Two;
    line.dtr = false;
    line.rts = false;
    line.flowControl = false;
    return line;
}

}  // namespace tarvex::test
