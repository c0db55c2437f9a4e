// The line settings of a serial port as plain fields, the same on every
// system. A backend reads the port's own settings block into them and, when
// they are applied, changes exactly these fields of that block and leaves
// every other field as the port reported it, except that the line is always
// made to pass every byte value unchanged in both directions.
#pragma once

namespace tarvex {

enum class Parity { None, Odd, Even, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

struct LineSettings {
    unsigned baudRate = 9600;
    int dataBits = 8;  // 5 to 8
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;
    bool dtr = false;  // the DTR line raised
    bool rts = false;  // the RTS line raised
    // Hardware (RTS/CTS, DTR/DSR) or software (XON/XOFF) flow control in
    // either direction. Applying false switches every kind off.
    bool flowControl = false;
};

}  // namespace tarvex
