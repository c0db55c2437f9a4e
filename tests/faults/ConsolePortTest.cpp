// The console port is never listed and never opened. The machine's own
// console is only looked at (stat); opening is tried on a stand-in console:
// a pseudo-terminal that a private copy of the device registry names as the
// active console.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/PanelHarness.h"

using namespace tarvex;

namespace tarvex::faults {
using namespace tarvex::test;
namespace {

std::optional<dev_t> DeviceOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
        return std::nullopt;
    }
    return info.st_rdev;
}

bool IsConsole(dev_t device, const PortSources& sources) {
    const std::vector<dev_t> consoles = SystemConsoleDevices(sources);
    return std::find(consoles.begin(), consoles.end(), device) != consoles.end();
}

class ConsolePort : public PanelFaultTest {};

TEST_F(ConsolePort, NoNameThePanelListsLeadsToTheMachinesConsole) {
    LiveController sim0(Folder(), "SIM0");
    CTarvexDlg dlg;
    std::vector<std::string> listed;
    RunPanel(dlg, [&](CTarvexDlg& panel) { listed = PortEntries(panel); });

    const PortSources sources = LinkPortSources();
    ASSERT_FALSE(listed.empty());
    for (const std::string& name : listed) {
        const auto path = DevicePathForPort(name, sources);
        ASSERT_TRUE(path.has_value()) << name;
        const auto device = DeviceOf(*path);
        ASSERT_TRUE(device.has_value()) << name << " is no character device";
        EXPECT_FALSE(IsConsole(*device, sources)) << name << " leads to a console";
    }
    // Each console the kernel names is left out by name too.
    std::ifstream active(sources.sysClassTty + "/console/active");
    std::string console;
    while (active >> console) {
        EXPECT_EQ(std::find(listed.begin(), listed.end(), console), listed.end()) << console;
    }
}

// A private device registry whose active console is our own terminal.
class StandInConsole : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto device = DeviceOf(console_.TerminalPath());
        ASSERT_TRUE(device.has_value());
        const std::string tty = root_ / "sys";
        std::filesystem::create_directories(tty + "/console");
        std::filesystem::create_directories(tty + "/ttyFAKE");
        std::ofstream(tty + "/console/active") << "ttyFAKE\n";
        std::ofstream(tty + "/ttyFAKE/dev") << major(*device) << ":" << minor(*device) << "\n";
        std::filesystem::create_directories(root_ / "dev");
        std::filesystem::create_directories(root_ / "ports");
        sources_.sysClassTty = tty;
        sources_.devFolder = root_ / "dev";
        sources_.virtualFolder = root_ / "ports";
        console_.Publish(sources_.virtualFolder, "CONSOLE");
        ordinary_.Publish(sources_.virtualFolder, "SIM0");
    }

    TempFolder root_;
    PtyPeer console_;
    PtyPeer ordinary_;
    PortSources sources_;
};

TEST_F(StandInConsole, IsNeitherListedNorOpenedWhileAnOrdinaryTerminalIs) {
    ASSERT_TRUE(IsConsole(*DeviceOf(console_.TerminalPath()), sources_));
    EXPECT_EQ(ListVirtualPorts(sources_), std::vector<std::string>{"SIM0"});

    OpenError why = OpenError::None;
    EXPECT_EQ(OpenListedPort("CONSOLE", sources_, &why), nullptr);
    EXPECT_EQ(why, OpenError::AccessDenied);
    EXPECT_NE(OpenListedPort("SIM0", sources_), nullptr);
}

TEST_F(StandInConsole, IsRefusedUnderANameOfTheDeviceFolderToo) {
    // The same console reached through the device folder's own name.
    ASSERT_EQ(::symlink(console_.TerminalPath().c_str(), (sources_.devFolder + "/ttyFAKE").c_str()),
              0);
    OpenError why = OpenError::None;
    EXPECT_EQ(OpenListedPort("ttyFAKE", sources_, &why), nullptr);
    EXPECT_EQ(why, OpenError::AccessDenied);
}

}  // namespace
}  // namespace tarvex::faults
