#include "platform/sys/win32/CommState.h"

namespace tarvex {

namespace {

BYTE ParityCode(Parity parity) {
    switch (parity) {
        case Parity::Odd:
            return ODDPARITY;
        case Parity::Even:
            return EVENPARITY;
        case Parity::Mark:
            return MARKPARITY;
        case Parity::Space:
            return SPACEPARITY;
        case Parity::None:
            break;
    }
    return NOPARITY;
}

Parity ParityOf(BYTE code) {
    switch (code) {
        case ODDPARITY:
            return Parity::Odd;
        case EVENPARITY:
            return Parity::Even;
        case MARKPARITY:
            return Parity::Mark;
        case SPACEPARITY:
            return Parity::Space;
        default:
            return Parity::None;
    }
}

BYTE StopBitsCode(StopBits stopBits) {
    switch (stopBits) {
        case StopBits::Two:
            return TWOSTOPBITS;
        case StopBits::OneAndHalf:
            return ONE5STOPBITS;
        case StopBits::One:
            break;
    }
    return ONESTOPBIT;
}

StopBits StopBitsOf(BYTE code) {
    switch (code) {
        case TWOSTOPBITS:
            return StopBits::Two;
        case ONE5STOPBITS:
            return StopBits::OneAndHalf;
        default:
            return StopBits::One;
    }
}

}  // namespace

bool HasFlowControl(const DCB& dcb) {
    return dcb.fOutxCtsFlow || dcb.fOutxDsrFlow || dcb.fOutX || dcb.fInX ||
           dcb.fDtrControl == DTR_CONTROL_HANDSHAKE || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE ||
           dcb.fRtsControl == RTS_CONTROL_TOGGLE;
}

void ApplyLineSettings(DCB& dcb, const LineSettings& settings) {
    dcb.BaudRate = settings.baudRate;
    dcb.ByteSize = static_cast<BYTE>(settings.dataBits);
    dcb.Parity = ParityCode(settings.parity);
    dcb.StopBits = StopBitsCode(settings.stopBits);
    dcb.fParity = settings.parity != Parity::None;
    if (settings.flowControl) {
        dcb.fOutxCtsFlow = TRUE;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
    } else {
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDsrSensitivity = FALSE;
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fRtsControl = settings.rts ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
    }
    dcb.fDtrControl = settings.dtr ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
    // Every byte value passes unchanged: binary mode, no null stripping, no
    // replacement of bytes received with an error, and an error does not
    // stop all further I/O until it is cleared.
    dcb.fBinary = TRUE;
    dcb.fNull = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fAbortOnError = FALSE;
}

LineSettings LineSettingsOf(const DCB& dcb) {
    LineSettings settings;
    settings.baudRate = dcb.BaudRate;
    settings.dataBits = dcb.ByteSize;
    settings.parity = ParityOf(dcb.Parity);
    settings.stopBits = StopBitsOf(dcb.StopBits);
    settings.dtr = dcb.fDtrControl != DTR_CONTROL_DISABLE;
    settings.rts = dcb.fRtsControl != RTS_CONTROL_DISABLE;
    settings.flowControl = HasFlowControl(dcb);
    return settings;
}

}  // namespace tarvex
