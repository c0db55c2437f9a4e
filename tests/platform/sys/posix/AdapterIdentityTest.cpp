// Which adapter a port belongs to on Linux: the walk from a tty up to its USB
// device in a fake sysfs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/sys/AdapterIdentity.h"
#include "tests/support/PtyPeer.h"

using namespace tarvex;
using namespace tarvex::test;

namespace {

// A sysfs laid out as the kernel lays out USB serial adapters: the tty's
// device link leads into the USB interface (cdc-acm) or one folder below it
// (usb-serial), and the USB device above holds the attributes.
class SysfsIdentityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sources_.sysClassTty = root_ / "class-tty";
        sources_.devFolder = root_ / "dev";
        sources_.virtualFolder = root_ / "ports";
        for (const std::string& folder : {sources_.sysClassTty, sources_.devFolder,
                                          sources_.virtualFolder, std::string(root_ / "devices")}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        }
    }

    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path) << text << "\n";
    }

    // A USB device at devices/<usb> with the given attributes (a null serial
    // is an adapter without one), and the tty `name` `depth` folders below
    // its interface.
    void AddUsbTty(const std::string& name, const std::string& usb, const char* vendor,
                   const char* product, const char* serial, int depth) {
        std::string folder = root_ / "devices";
        folder += "/" + usb;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        Write(folder + "/idVendor", vendor);
        Write(folder + "/idProduct", product);
        if (serial != nullptr) {
            Write(folder + "/serial", serial);
        }
        folder += "/" + usb + ":1.0";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        for (int i = 0; i < depth; ++i) {
            folder += "/" + name;
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        }
        AddTty(name, folder);
    }

    void AddTty(const std::string& name, const std::string& deviceFolder) {
        const std::string entry = sources_.sysClassTty + "/" + name;
        ASSERT_EQ(::mkdir(entry.c_str(), 0700), 0);
        if (!deviceFolder.empty()) {
            ASSERT_EQ(::symlink(deviceFolder.c_str(), (entry + "/device").c_str()), 0);
        }
        Write(sources_.devFolder + "/" + name, "");
    }

    TempFolder root_;
    PortSources sources_;
};

TEST_F(SysfsIdentityTest, TheSameAdapterUnderAnyNameHasOneIdentityAndOthersNone) {
    AddUsbTty("ttyUSB0", "1-1", "0403", "6001", "A50285BI", 1);  // usb-serial
    AddUsbTty("ttyACM0", "1-2", "2341", "0043", "75735", 0);     // cdc-acm
    AddUsbTty("ttyUSB1", "1-3", "067b", "2303", nullptr, 1);     // no serial number
    AddTty("ttyS1", "");                                         // on-board, no device link
    const std::string platformDevice = root_ / "devices/serial8250";
    ASSERT_EQ(::mkdir(platformDevice.c_str(), 0700), 0);
    AddTty("ttyS2", platformDevice);  // a device, but not USB

    EXPECT_EQ(IdentifyAdapter("ttyUSB0", sources_).value_or("(none)"), "usb:0403:6001:A50285BI");
    EXPECT_EQ(IdentifyAdapter("ttyACM0", sources_).value_or("(none)"), "usb:2341:0043:75735");
    EXPECT_FALSE(IdentifyAdapter("ttyUSB1", sources_));
    EXPECT_FALSE(IdentifyAdapter("ttyS1", sources_));
    EXPECT_FALSE(IdentifyAdapter("ttyS2", sources_));
    EXPECT_FALSE(IdentifyAdapter("ttyUSB9", sources_)) << "a name without a device";
    EXPECT_FALSE(IdentifyAdapter("../ttyUSB0", sources_)) << "a name that is no port name";
}

TEST_F(SysfsIdentityTest, AVirtualPortNeverHasAnIdentityEvenWhenItLeadsToAnAdapter) {
    AddUsbTty("ttyUSB0", "1-1", "0403", "6001", "A50285BI", 1);
    ASSERT_EQ(::symlink((sources_.devFolder + "/ttyUSB0").c_str(),
                        (sources_.virtualFolder + "/SIM0").c_str()),
              0);
    EXPECT_FALSE(IdentifyAdapter("SIM0", sources_));
}

}  // namespace
