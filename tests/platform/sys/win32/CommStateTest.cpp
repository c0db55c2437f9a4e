// The mapping between the port's settings block and the plain line
// settings: exactly the named fields change, DTR and RTS end up disabled in
// the block's flag word, no kind of flow control or byte rewriting is left,
// and everything else keeps the value the port reported.
#include <gtest/gtest.h>
#include "platform/WindowsHeaders.h"

#include <cstdint>
#include <cstring>

#include "platform/sys/win32/CommState.h"
#include "tests/support/LinkLine.h"

using namespace tarvex;

namespace {

using tarvex::test::LinkLine;

// The 32-bit flag word that follows BaudRate in the block.
std::uint32_t FlagWord(const DCB& dcb) {
    std::uint32_t word = 0;
    std::memcpy(&word,
                reinterpret_cast<const char*>(&dcb) + offsetof(DCB, BaudRate) + sizeof dcb.BaudRate,
                sizeof word);
    return word;
}

// A block as a port might report it after another program used it: every
// kind of flow control, DTR and RTS handshaking, byte rewriting, and odd
// values in the fields that must be kept.
DCB UsedBlock() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 115200;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = ONE5STOPBITS;
    dcb.fBinary = FALSE;
    dcb.fParity = TRUE;
    dcb.fOutxCtsFlow = TRUE;
    dcb.fOutxDsrFlow = TRUE;
    dcb.fDtrControl = DTR_CONTROL_HANDSHAKE;
    dcb.fDsrSensitivity = TRUE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    dcb.fErrorChar = TRUE;
    dcb.fNull = TRUE;
    dcb.fRtsControl = RTS_CONTROL_TOGGLE;
    dcb.fAbortOnError = TRUE;
    dcb.XonLim = 111;
    dcb.XoffLim = 222;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = '?';
    dcb.EofChar = 0x1A;
    dcb.EvtChar = '\n';
    return dcb;
}

TEST(CommStateTest, LinkLineSetsTheNamedFieldsAndSwitchesOffFlowControlAndRewriting) {
    DCB dcb = UsedBlock();
    ApplyLineSettings(dcb, LinkLine());

    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_DISABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_DISABLE));
    // DTR control is bits 4 and 5 of the flag word, RTS control bits 12 and 13.
    EXPECT_EQ(FlagWord(dcb) & 0x3030u, 0u);
    EXPECT_FALSE(HasFlowControl(dcb));
    EXPECT_FALSE(dcb.fOutxCtsFlow || dcb.fOutxDsrFlow || dcb.fDsrSensitivity || dcb.fOutX ||
                 dcb.fInX);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_FALSE(dcb.fParity || dcb.fNull || dcb.fErrorChar || dcb.fAbortOnError);

    const DCB before = UsedBlock();
    EXPECT_EQ(dcb.DCBlength, before.DCBlength);
    EXPECT_EQ(dcb.fTXContinueOnXoff, before.fTXContinueOnXoff);
    EXPECT_EQ(dcb.XonLim, before.XonLim);
    EXPECT_EQ(dcb.XoffLim, before.XoffLim);
    EXPECT_EQ(dcb.XonChar, before.XonChar);
    EXPECT_EQ(dcb.XoffChar, before.XoffChar);
    EXPECT_EQ(dcb.ErrorChar, before.ErrorChar);
    EXPECT_EQ(dcb.EofChar, before.EofChar);
    EXPECT_EQ(dcb.EvtChar, before.EvtChar);
}

TEST(CommStateTest, BlockReadsBackAsTheSettingsThatWereApplied) {
    const struct {
        LineSettings line;
    } cases[] = {
        {LinkLine()},
        {{19200, 7, Parity::Even, StopBits::One, true, true, false}},
        {{4800, 5, Parity::Odd, StopBits::OneAndHalf, false, true, false}},
        {{1200, 6, Parity::Mark, StopBits::Two, true, false, false}},
        {{57600, 8, Parity::Space, StopBits::One, false, false, false}},
    };
    for (const auto& c : cases) {
        DCB dcb = UsedBlock();
        ApplyLineSettings(dcb, c.line);
        const LineSettings back = LineSettingsOf(dcb);
        EXPECT_EQ(back.baudRate, c.line.baudRate);
        EXPECT_EQ(back.dataBits, c.line.dataBits);
        EXPECT_EQ(back.parity, c.line.parity);
        EXPECT_EQ(back.stopBits, c.line.stopBits);
        EXPECT_EQ(back.dtr, c.line.dtr) << "baud " << c.line.baudRate;
        EXPECT_EQ(back.rts, c.line.rts) << "baud " << c.line.baudRate;
        EXPECT_FALSE(back.flowControl);
        EXPECT_EQ(dcb.fParity != 0, c.line.parity != Parity::None);
    }
}

TEST(CommStateTest, EachKindOfFlowControlInTheBlockIsReported) {
    DCB plain = UsedBlock();
    ApplyLineSettings(plain, LinkLine());
    ASSERT_FALSE(LineSettingsOf(plain).flowControl);

    const auto with = [&](void (*set)(DCB&)) {
        DCB dcb = plain;
        set(dcb);
        return LineSettingsOf(dcb).flowControl;
    };
    EXPECT_TRUE(with([](DCB& d) { d.fOutxCtsFlow = TRUE; }));
    EXPECT_TRUE(with([](DCB& d) { d.fOutxDsrFlow = TRUE; }));
    EXPECT_TRUE(with([](DCB& d) { d.fOutX = TRUE; }));
    EXPECT_TRUE(with([](DCB& d) { d.fInX = TRUE; }));
    EXPECT_TRUE(with([](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }));
    EXPECT_TRUE(with([](DCB& d) { d.fRtsControl = RTS_CONTROL_HANDSHAKE; }));
    EXPECT_TRUE(with([](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }));

    DCB handshake = UsedBlock();
    LineSettings line = LinkLine();
    line.flowControl = true;
    ApplyLineSettings(handshake, line);
    EXPECT_TRUE(handshake.fOutxCtsFlow);
    EXPECT_EQ(handshake.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
}

}  // namespace
