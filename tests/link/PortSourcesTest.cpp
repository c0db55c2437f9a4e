// The port list's sources (a fake device registry, a temporary virtual
// folder with real pseudo-terminals), the name rule, the refusal to open
// anything but a listed terminal, and the change notice.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "link/LinkPorts.h"
#include "platform/sys/DeviceWatch.h"
#include "platform/sys/PortRegistry.h"
#include "tests/support/PtyPeer.h"

namespace {

using namespace std::chrono_literals;

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text << "\n";
}

std::string DevNumber(dev_t device) {
    return std::to_string(major(device)) + ":" + std::to_string(minor(device));
}

dev_t DeviceOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_rdev;
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// A device registry laid out like /sys/class/tty, a dev folder and a virtual
// ports folder, all in one temporary folder.
class PortSourcesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sources_.sysClassTty = root_ / "sys";
        sources_.devFolder = root_ / "dev";
        sources_.virtualFolder = root_ / "ports";
        for (const auto& folder :
             {sources_.sysClassTty, sources_.devFolder, sources_.virtualFolder}) {
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        }
        ASSERT_EQ(::mkdir((root_ / "sys/console").c_str(), 0700), 0);
        WriteFile(root_ / "sys/console/active", "ttyS0");
    }

    // A terminal entry: `device` says whether hardware backs it, `type` is
    // the serial-core port type ("" for none).
    void AddTerminal(const std::string& name, const std::string& dev, bool device,
                     const std::string& type, bool node = true) {
        const std::string folder = sources_.sysClassTty + "/" + name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        WriteFile(folder + "/dev", dev);
        if (device) {
            ASSERT_EQ(::symlink("../whatever", (folder + "/device").c_str()), 0);
        }
        if (!type.empty()) {
            WriteFile(folder + "/type", type);
        }
        if (node) {
            WriteFile(sources_.devFolder + "/" + name, "");
        }
    }

    void Link(const std::string& name, const std::string& target) {
        ASSERT_EQ(::symlink(target.c_str(), (sources_.virtualFolder + "/" + name).c_str()), 0);
    }

    TempFolder root_;
    PortSources sources_;
};

TEST_F(PortSourcesTest, RealPortsLeaveOutPhantomsConsolesAndNonHardware) {
    AddTerminal("ttyS0", "4:64", true, "4");           // the console
    AddTerminal("ttyS1", "4:65", true, "0");           // phantom legacy port
    AddTerminal("ttyS2", "4:66", true, "4");           // a real UART
    AddTerminal("ttyUSB0", "188:0", true, "");         // adapter, no serial-core type
    AddTerminal("tty1", "4:1", false, "");             // virtual terminal
    AddTerminal("ttyACM0", "166:0", true, "", false);  // no device node
    EXPECT_EQ(Sorted(ListRealPorts(sources_)), (std::vector<std::string>{"ttyS2", "ttyUSB0"}));
}

TEST_F(PortSourcesTest, ConsoleBehindTty0IsTheForegroundTerminal) {
    WriteFile(root_ / "sys/console/active", "tty0");
    AddTerminal("tty0", "4:0", false, "");
    WriteFile(root_ / "sys/tty0/active", "ttyUSB1");
    AddTerminal("ttyUSB1", "188:1", true, "");
    AddTerminal("ttyUSB2", "188:2", true, "");
    EXPECT_EQ(ListRealPorts(sources_), std::vector<std::string>{"ttyUSB2"});
}

TEST_F(PortSourcesTest, VirtualPortsAreLinksToCharacterDevicesOnly) {
    PtyPeer peer;
    Link("SIM0", peer.TerminalPath());
    Link("Dangling", root_ / "nothing-here");
    WriteFile(root_ / "plain", "");
    Link("ToFile", root_ / "plain");
    WriteFile(sources_.virtualFolder + "/NotALink", "");
    AddTerminal("ttyUSB0", "188:0", true, "");
    Link("ttyUSB0", peer.TerminalPath());  // shadowed by the real port's name
    EXPECT_EQ(ListVirtualPorts(sources_), std::vector<std::string>{"SIM0"});
}

TEST_F(PortSourcesTest, VirtualLinkToAConsoleIsNotListed) {
    PtyPeer console;
    AddTerminal("ttyFAKE", DevNumber(DeviceOf(console.TerminalPath())), false, "", false);
    WriteFile(root_ / "sys/console/active", "ttyFAKE");
    Link("SIM0", console.TerminalPath());
    EXPECT_TRUE(ListVirtualPorts(sources_).empty());
}

TEST_F(PortSourcesTest, NameRuleMapsToDevThenVirtualAndRefusesEscapes) {
    WriteFile(sources_.devFolder + "/ttyUSB0", "");
    struct Case {
        std::string name;
        std::optional<std::string> path;
    };
    const std::vector<Case> cases = {
        {"ttyUSB0", sources_.devFolder + "/ttyUSB0"},
        {"SIM0", sources_.virtualFolder + "/SIM0"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"../etc", std::nullopt},
        {"a/b", std::nullopt},
        {std::string(256, 'x'), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DevicePathForPort(c.name, sources_), c.path) << c.name;
    }
}

TEST_F(PortSourcesTest, RegistryEnumeratesRealThenVirtualAndEndsWithNoMoreItems) {
    AddTerminal("ttyUSB0", "188:0", true, "");
    PtyPeer peer;
    Link("SIM0", peer.TerminalPath());
    PortRegistry registry;
    ASSERT_TRUE(registry.Open(sources_));
    std::string name;
    ASSERT_EQ(registry.Enum(0, name), PortRegistry::EnumStatus::Ok);
    EXPECT_EQ(name, "ttyUSB0");
    ASSERT_EQ(registry.Enum(1, name), PortRegistry::EnumStatus::Ok);
    EXPECT_EQ(name, "SIM0");
    EXPECT_EQ(registry.Enum(2, name), PortRegistry::EnumStatus::NoMoreItems);
    registry.Close();
    EXPECT_EQ(registry.Enum(0, name), PortRegistry::EnumStatus::NoMoreItems);
}

TEST_F(PortSourcesTest, RegistryWithoutAnySourceDoesNotOpen) {
    PortSources none;
    none.sysClassTty = root_ / "missing-sys";
    none.virtualFolder = root_ / "missing-ports";
    PortRegistry registry;
    EXPECT_FALSE(registry.Open(none));
    none.virtualFolder = sources_.virtualFolder;  // an empty folder is a source
    EXPECT_TRUE(registry.Open(none));
}

TEST_F(PortSourcesTest, OpenListedPortRefusesWhatIsNotAListedTerminal) {
    PtyPeer peer;
    Link("SIM0", peer.TerminalPath());
    WriteFile(root_ / "plain", "");
    Link("ToFile", root_ / "plain");
    PtyPeer console;
    AddTerminal("ttyFAKE", DevNumber(DeviceOf(console.TerminalPath())), false, "", false);
    WriteFile(root_ / "sys/console/active", "ttyFAKE");
    Link("ToConsole", console.TerminalPath());

    OpenError why = OpenError::None;
    EXPECT_TRUE(OpenListedPort("SIM0", sources_, &why));
    EXPECT_EQ(why, OpenError::None);
    struct Case {
        std::string name;
        OpenError why;
    };
    for (const Case& c : std::vector<Case>{{"ToFile", OpenError::AccessDenied},
                                           {"ToConsole", OpenError::AccessDenied},
                                           {"Missing", OpenError::NotFound},
                                           {"../ports/SIM0", OpenError::NotFound}}) {
        EXPECT_FALSE(OpenListedPort(c.name, sources_, &why)) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

TEST(VirtualPortsFolderTest, FollowsTheRuntimeFolderOrFallsBackToTmp) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(VirtualPortsFolder(), "/run/user/4242/tarvex/ports");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(VirtualPortsFolder(), "/tmp/tarvex-" + std::to_string(::geteuid()) + "/ports");
}

TEST(VirtualPortsFolderTest, IsCreatedPrivateAndRefusedWhenOpenToOthers) {
    TempFolder root;
    const std::string folder = root / "tarvex/ports";
    ASSERT_TRUE(EnsureVirtualPortsFolder(folder));
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700U);

    const std::string shared = root / "shared";
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    EXPECT_FALSE(EnsureVirtualPortsFolder(shared + "/ports"));
}

// Counts the watch's notices and lets a test wait for the next one.
class NoticeCounter {
  public:
    void Notice() {
        {
            std::lock_guard lock(mutex_);
            ++count_;
        }
        changed_.notify_all();
    }
    bool WaitFor(int count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return count_ >= count; });
    }
    int Count() {
        std::lock_guard lock(mutex_);
        return count_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(DeviceWatchTest, NoticesLinksAppearingAndGoingAndIsQuietOtherwise) {
    TempFolder dev;
    TempFolder ports;
    NoticeCounter notices;
    DeviceWatch watch({dev.Path(), ports.Path()}, [&] { notices.Notice(); });
    ASSERT_TRUE(watch.Watching());

    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(notices.Count(), 0);

    PtyPeer peer;
    peer.Publish(ports.Path(), "SIM0");
    ASSERT_TRUE(notices.WaitFor(1, 2s));
    const int afterLink = notices.Count();
    peer.Unpublish();
    ASSERT_TRUE(notices.WaitFor(afterLink + 1, 2s));
    const int afterUnlink = notices.Count();
    WriteFile(dev / "ttyUSB9", "");
    ASSERT_TRUE(notices.WaitFor(afterUnlink + 1, 2s));

    // Writing to an existing entry is no change of the set.
    const int settled = notices.Count();
    WriteFile(dev / "ttyUSB9", "more");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(notices.Count(), settled);
}

TEST(DeviceWatchTest, WatchPortsCreatesTheVirtualFolder) {
    TempFolder root;
    PortSources sources;
    sources.devFolder = root / "dev";
    sources.virtualFolder = root / "tarvex/ports";
    ASSERT_EQ(::mkdir(sources.devFolder.c_str(), 0700), 0);
    NoticeCounter notices;
    auto watch = WatchPorts(sources, [&] { notices.Notice(); });
    ASSERT_TRUE(watch->Watching());
    struct stat info {};
    ASSERT_EQ(::stat(sources.virtualFolder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    PtyPeer peer;
    peer.Publish(sources.virtualFolder, "SIM1");
    EXPECT_TRUE(notices.WaitFor(1, 2s));
}

TEST(DeviceWatchTest, NothingToWatchStartsNoThread) {
    DeviceWatch watch({"/nonexistent/folder"}, [] {});
    EXPECT_FALSE(watch.Watching());
}

}  // namespace
