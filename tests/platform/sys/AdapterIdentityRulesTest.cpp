// Which adapter a port belongs to: the rules that turn what a system says of
// a device into an identity, on every system.
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/AdapterIdentity.h"
#include "tests/support/CaseName.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

struct UsbCase {
    const char* name;
    const char* what;
    const char* vendor;
    const char* product;
    const char* serial;
    const char* identity;  // nullptr: no identity
};

const UsbCase kUsbCases[] = {
    {"Ftdi", "an FTDI adapter with a serial number", "0403", "6001", "A50285BI",
     "usb:0403:6001:A50285BI"},
    {"HexCase", "hex digits in either case are the same device", "10C4", "EA60", "0001",
     "usb:10c4:ea60:0001"},
    {"TrailingNewline", "the trailing newline of a sysfs attribute is not part of it", "0403",
     "6001", "A5\n", "usb:0403:6001:A5"},
    {"NoSerial", "no serial number", "0403", "6001", "", nullptr},
    {"BlankSerial", "a serial number of blanks", "0403", "6001", "   ", nullptr},
    {"ControlInSerial", "a control character in the serial number", "0403", "6001", "A5\x01",
     nullptr},
    {"ShortVendor", "a vendor that is not four hex digits", "403", "6001", "A5", nullptr},
    {"NonHexProduct", "a product that is not hex", "0403", "60G1", "A5", nullptr},
};

class UsbIdentityTest : public ::testing::TestWithParam<UsbCase> {};

TEST_P(UsbIdentityTest, GivesAnIdentityOnlyWithAProvableSerialNumber) {
    const UsbCase& c = GetParam();
    const std::optional<std::string> identity =
        IdentityFromUsbAttributes(c.vendor, c.product, c.serial);
    if (c.identity == nullptr) {
        EXPECT_FALSE(identity) << c.what << ": " << identity.value_or("");
    } else {
        EXPECT_EQ(identity.value_or("(none)"), c.identity) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, UsbIdentityTest, ::testing::ValuesIn(kUsbCases), CaseName());

struct InstanceCase {
    const char* name;
    const char* what;
    const char* instanceId;
    const char* identity;  // nullptr: no identity
};

const InstanceCase kInstanceCases[] = {
    {"UsbSerial", "a USB adapter with its serial number", R"(USB\VID_0403&PID_6001\A50285BI)",
     R"(win:usb\vid_0403&pid_6001\a50285bi)"},
    {"Capitals", "the same adapter reported in capitals", R"(USB\VID_0403&PID_6001\a50285bi)",
     R"(win:usb\vid_0403&pid_6001\a50285bi)"},
    {"FtdiBus", "an FTDI bus enumerator's own serial number",
     R"(FTDIBUS\VID_0403+PID_6001+A50285BIA\0000)",
     R"(win:ftdibus\vid_0403+pid_6001+a50285bia\0000)"},
    {"MadeUpInstance", "an instance made up by the system (no serial number)",
     R"(USB\VID_067B&PID_2303\5&2A3F1C0B&0&2)", nullptr},
    {"BluetoothMadeUp", "a Bluetooth port's made-up instance",
     R"(BTHENUM\{00001101-0000}_LOCALMFG&0000\7&1C2B&0&000000000000_00000000)", nullptr},
    {"FtdiBusMadeUp", "an FTDI bus device without a serial number",
     R"(FTDIBUS\VID_0403+PID_6001+5&2A3F1C0B&0&2\0000)", nullptr},
    {"FtdiBusNoSerial", "an FTDI bus device whose serial part is empty",
     R"(FTDIBUS\VID_0403+PID_6001+\0000)", nullptr},
    {"RootEnumerated", "a root-enumerated port numbered by the system", R"(ROOT\PORTS\0000)",
     nullptr},
    {"VirtualPair", "one end of a virtual port pair", R"(COM0COM\PORT\CNCA0)", nullptr},
    {"NetworkPort", "a network COM port's virtual device", R"(ROOT\VSPORT\0001)", nullptr},
    {"SoftwareDevice", "a software device", R"(SWD\MMDEVAPI\0.0.1.00000000)", nullptr},
    {"BuiltInPort", "a board's own port", R"(ACPI\PNP0501\1)", nullptr},
    {"TwoParts", "two parts only", R"(ACPI\PNP0501)", nullptr},
    {"EmptyInstance", "an empty instance part", R"(USB\VID_0403&PID_6001\)", nullptr},
    {"Empty", "nothing at all", "", nullptr},
};

class InstanceIdentityTest : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(InstanceIdentityTest, GivesAnIdentityOnlyWithTheDevicesOwnSerialNumber) {
    const InstanceCase& c = GetParam();
    const std::optional<std::string> identity = IdentityFromInstanceId(c.instanceId);
    if (c.identity == nullptr) {
        EXPECT_FALSE(identity) << c.what << ": " << identity.value_or("");
    } else {
        EXPECT_EQ(identity.value_or("(none)"), c.identity) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InstanceIdentityTest, ::testing::ValuesIn(kInstanceCases),
                         CaseName());

}  // namespace
