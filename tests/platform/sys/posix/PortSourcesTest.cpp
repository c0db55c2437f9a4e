// The port list's sources (a fake device registry, a temporary virtual
// folder with real pseudo-terminals), the name rule, the refusal to open
// anything but a listed terminal, and the change notice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "link/LinkPorts.h"
#include "platform/sys/DeviceWatch.h"
#include "platform/sys/PortRegistry.h"
#include "platform/sys/posix/TerminalDevices.h"
#include "platform/sys/posix/VirtualPorts.h"
#include "tests/support/PtyPeer.h"
#include "tests/support/TestUser.h"

using namespace tarvex;
using namespace tarvex::test;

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
        {"ttyUSB7", sources_.devFolder + "/ttyUSB7"},  // gone from the dev folder
        {"pts", sources_.devFolder + "/pts"},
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

// A process table of one process, whose status file is watched for opens:
// a test sees how many times the table was scanned. The closes are watched
// too: the queue merges an event with an identical one before it.
class CountedProcessTable {
  public:
    explicit CountedProcessTable(const std::string& folder)
        : watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        std::filesystem::create_directories(folder + "/1");
        std::filesystem::create_directories(folder + "/tty");
        // Read as text: the kernel's tables report no size to copy by.
        std::ifstream drivers("/proc/tty/drivers");
        std::ofstream(folder + "/tty/drivers") << drivers.rdbuf();
        WriteFile(folder + "/1/stat", "1 (init) S 0 1 1 0 -1 4194560");
        if (!watch_ || ::inotify_add_watch(watch_.Get(), (folder + "/1/stat").c_str(),
                                           IN_OPEN | IN_CLOSE_NOWRITE) < 0) {
            throw std::runtime_error("inotify");
        }
    }

    // The opens of the status file since the last call.
    [[nodiscard]] int Reads() {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t got;
        while ((got = ::read(watch_.Get(), buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                opens += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

  private:
    UniqueFd watch_;
};

TEST_F(PortSourcesTest, OneListingScansTheProcessTableOnceForBothSources) {
    sources_.procFolder = root_ / "proc";
    CountedProcessTable table(sources_.procFolder);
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
    EXPECT_EQ(table.Reads(), 1);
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

TEST_F(PortSourcesTest, NamesOfTheDevFolderNeverLeadToAVirtualLink) {
    // An adapter was unplugged: its node is gone, and a link under its name
    // waits in the virtual folder. Neither the list nor the retries of the
    // chosen port may reach the link.
    PtyPeer planted;
    for (const char* name : {"ttyUSB0", "ttyACM3", "ttyS9", "pts"}) {
        Link(name, planted.TerminalPath());
    }
    Link("SIM0", planted.TerminalPath());
    EXPECT_EQ(ListVirtualPorts(sources_), std::vector<std::string>{"SIM0"});
    for (const char* name : {"ttyUSB0", "ttyACM3", "ttyS9", "pts"}) {
        OpenError why = OpenError::None;
        EXPECT_FALSE(OpenListedPort(name, sources_, &why)) << name;
        EXPECT_EQ(why, OpenError::NotFound) << name;
    }
}

TEST_F(PortSourcesTest, OnlySerialLinesAreListedOrOpened) {
    // Character devices that carry no serial line: memory devices, a virtual
    // console, the terminal aliases, the pseudo-terminal multiplexer.
    PtyPeer peer;
    Link("SIM0", peer.TerminalPath());
    const std::vector<std::string> others = {"/dev/null", "/dev/zero", "/dev/urandom", "/dev/ptmx",
                                             "/dev/tty"};
    for (std::size_t i = 0; i < others.size(); ++i) {
        Link("Other" + std::to_string(i), others[i]);
    }
    EXPECT_EQ(ListVirtualPorts(sources_), std::vector<std::string>{"SIM0"});
    for (std::size_t i = 0; i < others.size(); ++i) {
        OpenError why = OpenError::None;
        EXPECT_FALSE(OpenListedPort("Other" + std::to_string(i), sources_, &why)) << others[i];
        EXPECT_EQ(why, OpenError::AccessDenied) << others[i];
    }
    // The same rule for a name of the device registry whose node is no
    // terminal.
    ASSERT_EQ(::symlink("/dev/zero", (sources_.devFolder + "/ttyUSB4").c_str()), 0);
    OpenError why = OpenError::None;
    EXPECT_FALSE(OpenListedPort("ttyUSB4", sources_, &why));
    EXPECT_EQ(why, OpenError::AccessDenied);
    EXPECT_TRUE(OpenListedPort("SIM0", sources_, &why));
}

// A child process that makes `terminal` the controlling terminal of a new
// session, as a shell in a terminal window does, until it is killed.
class SessionOnTerminal {
  public:
    explicit SessionOnTerminal(const std::string& terminal) {
        int ready[2];
        if (::pipe(ready) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            // Without O_NOCTTY the first terminal a session leader opens
            // becomes its controlling terminal.
            const bool ok = ::setsid() >= 0 && ::open(terminal.c_str(), O_RDWR) >= 0 &&
                            ::write(ready[1], "x", 1) == 1;
            if (!ok) {
                ::_exit(1);
            }
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char byte = 0;
        started_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    SessionOnTerminal(const SessionOnTerminal&) = delete;
    SessionOnTerminal& operator=(const SessionOnTerminal&) = delete;
    ~SessionOnTerminal() { End(); }

    [[nodiscard]] bool Started() const { return started_; }
    void End() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    bool started_ = false;
};

TEST_F(PortSourcesTest, ASessionsControllingTerminalIsNeitherListedNorOpened) {
    // A controller died and its link stayed; the number of its terminal went
    // to a new shell window. The link now leads to the shell's terminal.
    PtyPeer shellWindow;
    Link("SIM0", shellWindow.TerminalPath());
    SessionOnTerminal shell(shellWindow.TerminalPath());
    ASSERT_TRUE(shell.Started());
    EXPECT_TRUE(ListVirtualPorts(sources_).empty());
    OpenError why = OpenError::None;
    EXPECT_FALSE(OpenListedPort("SIM0", sources_, &why));
    EXPECT_EQ(why, OpenError::AccessDenied);

    // Once the session has ended, the terminal is a free line again.
    shell.End();
    EXPECT_EQ(ListVirtualPorts(sources_), std::vector<std::string>{"SIM0"});
    EXPECT_TRUE(OpenListedPort("SIM0", sources_, &why));
}

TEST_F(PortSourcesTest, OnlyNamesThatCanBeShownAndTypedBackAreListed) {
    struct Case {
        std::string name;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"SIM0", true},
        {"Bank-\xC3\xA9", true},      // "Bank-e acute", valid UTF-8
        {"\xFF\xFE-bin", false},      // not UTF-8
        {"\xC0\xAF", false},          // overlong "/"
        {"\xED\xA0\x80x", false},     // a UTF-16 surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"cut\xE2\x82", false},       // truncated sequence
        {"tab\tname", false},
        {"bell\x07", false},
        {"del\x7F", false},
    };
    PtyPeer peer;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafePortName(c.name), c.listed) << c.name;
        Link(c.name, peer.TerminalPath());
        if (c.listed) {
            expected.push_back(c.name);
        }
    }
    EXPECT_EQ(Sorted(ListVirtualPorts(sources_)), Sorted(expected));
}

TEST_F(PortSourcesTest, BeyondTwentyTheChoiceIsStableRealFirstThenVirtualEachSorted) {
    // The registry's and the folder's own orders are whatever the file
    // systems give; the list must not depend on them.
    std::vector<std::string> real;
    for (int i = 11; i >= 0; --i) {
        const std::string name = "ttyUSB" + std::to_string(i);
        AddTerminal(name, "188:" + std::to_string(i), true, "");
        real.push_back(name);
    }
    PtyPeer peer;
    std::vector<std::string> virtualNames;
    for (char c = 'Z'; c >= 'K'; --c) {
        const std::string name = std::string("SIM") + c;
        Link(name, peer.TerminalPath());
        virtualNames.push_back(name);
    }
    std::sort(real.begin(), real.end());
    std::sort(virtualNames.begin(), virtualNames.end());
    EXPECT_EQ(ListRealPorts(sources_), real);
    EXPECT_EQ(ListVirtualPorts(sources_), virtualNames);

    PortRegistry registry;
    ASSERT_TRUE(registry.Open(sources_));
    std::vector<std::string> firstTwenty;
    std::string name;
    for (std::size_t i = 0; i < 20 && registry.Enum(i, name) == PortRegistry::EnumStatus::Ok; ++i) {
        firstTwenty.push_back(name);
    }
    std::vector<std::string> expected = real;
    expected.insert(expected.end(), virtualNames.begin(), virtualNames.begin() + 8);
    EXPECT_EQ(firstTwenty, expected);
}

// A pseudo-terminal that another local user created and opened to all, as
// someone waiting for a stale link's number would: the child process holds
// its master side until it is killed.
class OtherUsersTerminal {
  public:
    explicit OtherUsersTerminal(const TestUser& user) {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(pipeFds[0]);
            char name[128] = {};
            const int master = BecomeUser(user) ? ::posix_openpt(O_RDWR | O_NOCTTY) : -1;
            const bool ok = master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0 &&
                            ::ptsname_r(master, name, sizeof name) == 0 && ::chmod(name, 0666) == 0;
            if (!ok || ::write(pipeFds[1], name, sizeof name) != sizeof name) {
                ::_exit(1);
            }
            for (;;) {
                ::pause();
            }
        }
        ::close(pipeFds[1]);
        char name[128] = {};
        if (::read(pipeFds[0], name, sizeof name) == sizeof name) {
            path_ = name;
        }
        ::close(pipeFds[0]);
    }
    OtherUsersTerminal(const OtherUsersTerminal&) = delete;
    OtherUsersTerminal& operator=(const OtherUsersTerminal&) = delete;
    ~OtherUsersTerminal() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    [[nodiscard]] const std::string& Path() const { return path_; }

  private:
    pid_t pid_ = -1;
    std::string path_;
};

TEST_F(PortSourcesTest, AnotherUsersPseudoTerminalIsNeitherListedNorOpened) {
    const auto other = EnsureTestUser();
    if (!other) {
        GTEST_SKIP() << "needs root to act as another local user";
    }
    OtherUsersTerminal planted(*other);
    ASSERT_FALSE(planted.Path().empty()) << "the other user could not create a terminal";
    PtyPeer own;
    Link("SIM0", planted.Path());  // a controller's link, its number taken over
    Link("SIM1", own.TerminalPath());
    EXPECT_EQ(ListVirtualPorts(sources_), std::vector<std::string>{"SIM1"});
    OpenError why = OpenError::None;
    EXPECT_FALSE(OpenListedPort("SIM0", sources_, &why));
    EXPECT_EQ(why, OpenError::AccessDenied);
    EXPECT_TRUE(OpenListedPort("SIM1", sources_, &why));
}

TEST_F(PortSourcesTest, ALinkWhosePublisherNoLongerHoldsItsLockIsStale) {
    PtyPeer peer;
    Link("SIM0", peer.TerminalPath());
    const std::string lockPath = sources_.virtualFolder + "/" + PublisherLockName("SIM0");
    UniqueFd publisher(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_TRUE(publisher);
    int error = 0;
    ASSERT_TRUE(ClaimPublisherLock(publisher.Get(), error)) << error;
    // A second publisher cannot claim the name while the first holds it.
    UniqueFd second(::open(lockPath.c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(second);
    EXPECT_FALSE(ClaimPublisherLock(second.Get(), error));
    second.Reset();

    EXPECT_EQ(ListVirtualPorts(sources_), std::vector<std::string>{"SIM0"});
    OpenError why = OpenError::None;
    EXPECT_TRUE(OpenListedPort("SIM0", sources_, &why));

    publisher.Reset();  // killed: the lock file and the link stay behind
    EXPECT_TRUE(ListVirtualPorts(sources_).empty());
    EXPECT_FALSE(OpenListedPort("SIM0", sources_, &why));
    EXPECT_EQ(why, OpenError::NotFound);

    // Anything but a plain file in the lock file's place is no publisher's.
    ASSERT_EQ(::unlink(lockPath.c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", lockPath.c_str()), 0);
    EXPECT_TRUE(ListVirtualPorts(sources_).empty());
}

TEST_F(PortSourcesTest, NamesBeginningWithADotAreThePublishersOwn) {
    PtyPeer peer;
    Link(".SIM0.new", peer.TerminalPath());  // a link being made
    Link("SIM0", peer.TerminalPath());
    EXPECT_EQ(ListVirtualPorts(sources_), std::vector<std::string>{"SIM0"});
}

TEST_F(PortSourcesTest, ALinkSwappedDuringTheOpenNeverOpensWhatFailedTheChecks) {
    // The link flips between a terminal and a pipe as fast as it can; the
    // pipe must never be opened, not even for a moment.
    PtyPeer peer;
    const std::string fifo = root_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(::inotify_add_watch(watch.Get(), fifo.c_str(), IN_OPEN), 0);
    const std::string terminalLink = root_ / "to-terminal";
    const std::string fifoLink = root_ / "to-fifo";
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        const std::string link = sources_.virtualFolder + "/SIM0";
        for (bool toFifo = false; !stop.load(); toFifo = !toFifo) {
            const std::string& made = toFifo ? fifoLink : terminalLink;
            [[maybe_unused]] const int linked =
                ::symlink(toFifo ? fifo.c_str() : peer.TerminalPath().c_str(), made.c_str());
            [[maybe_unused]] const int renamed = ::rename(made.c_str(), link.c_str());
        }
    });
    int opened = 0;
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (std::chrono::steady_clock::now() < until) {
        opened += OpenListedPort("SIM0", sources_) ? 1 : 0;
    }
    stop = true;
    swapper.join();
    alignas(inotify_event) char buffer[4096];
    const ssize_t events = ::read(watch.Get(), buffer, sizeof buffer);
    EXPECT_LE(events, 0) << "the pipe was opened although it failed the checks";
    EXPECT_GT(opened, 0) << "the terminal was never opened while the link led to it";
}

// The virtual folder's trust: a folder and the folder holding it, laid out
// as each case says, with one link to a live terminal in it.
struct FolderCase {
    const char* what;
    mode_t parentMode;
    mode_t folderMode;
    bool folderIsLink;      // the folder is a symbolic link to a private one
    bool ownedByOtherUser;  // the folder belongs to another local user
    bool trusted;
};

class VirtualFolderTrustTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(VirtualFolderTrustTest, LinksAreUsedOnlyInAPrivateFolder) {
    const FolderCase& c = GetParam();
    std::optional<TestUser> other;
    if (c.ownedByOtherUser) {
        other = EnsureTestUser();
        if (!other) {
            GTEST_SKIP() << "needs root to create a folder owned by another user";
        }
    }
    TempFolder root;
    const std::string parent = root / "tarvex";
    const std::string folder = parent + "/ports";
    ASSERT_EQ(::mkdir(parent.c_str(), 0700), 0);
    PtyPeer peer;
    if (c.folderIsLink) {
        const std::string real = root / "elsewhere";
        ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
        ASSERT_EQ(::symlink(real.c_str(), folder.c_str()), 0);
    } else {
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    }
    peer.Publish(folder, "0PLANTED");
    if (other) {
        ASSERT_EQ(::lchown((folder + "/0PLANTED").c_str(), other->uid, other->gid), 0);
        ASSERT_EQ(::chown(folder.c_str(), other->uid, other->gid), 0);
    }
    ASSERT_EQ(::chmod(parent.c_str(), c.parentMode), 0);

    PortSources sources;
    sources.sysClassTty = root / "no-sys";
    sources.devFolder = root / "no-dev";
    sources.virtualFolder = folder;
    OpenError why = OpenError::None;
    auto port = OpenListedPort("0PLANTED", sources, &why);
    PortRegistry registry;
    if (c.trusted) {
        EXPECT_EQ(ListVirtualPorts(sources), std::vector<std::string>{"0PLANTED"});
        EXPECT_TRUE(port);
        EXPECT_TRUE(registry.Open(sources));
    } else {
        EXPECT_TRUE(ListVirtualPorts(sources).empty());
        EXPECT_FALSE(port);
        EXPECT_EQ(why, OpenError::NotFound);
        EXPECT_FALSE(registry.Open(sources));  // no source at all
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, VirtualFolderTrustTest,
    ::testing::Values(FolderCase{"private", 0700, 0700, false, false, true},
                      FolderCase{"readable by all", 0755, 0755, false, false, true},
                      FolderCase{"writable by all", 0700, 0777, false, false, false},
                      FolderCase{"writable by the group", 0700, 0770, false, false, false},
                      FolderCase{"sticky and writable by all", 0700, 01777, false, false, false},
                      FolderCase{"holder writable by all", 0777, 0700, false, false, false},
                      FolderCase{"holder writable by the group", 0730, 0700, false, false, false},
                      FolderCase{"a link to a private folder", 0700, 0700, true, false, false},
                      FolderCase{"another user's", 0755, 0755, false, true, false}),
    [](const auto& folderCase) {
        std::string name = folderCase.param.what;
        for (char& ch : name) {
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

TEST(TerminalDevicesTest, DriverTableDecidesWhatIsASerialLineAndWhichNamesAreTheKernels) {
    const auto drivers = ParseTerminalDrivers(
        "/dev/tty             /dev/tty        5       0 system:/dev/tty\n"
        "/dev/ptmx            /dev/ptmx       5       2 system\n"
        "usbserial            /dev/ttyUSB   188 0-511 serial\n"
        "rfcomm               /dev/rfcomm   216 0-255 serial\n"
        "serial               /dev/ttyS       4 64-111 serial\n"
        "pty_slave            /dev/pts      136 0-1048575 pty:slave\n"
        "pty_master           /dev/ptm      128 0-1048575 pty:master\n"
        "unknown              /dev/tty        4 1-63 console\n"
        "garbage line\n");
    ASSERT_EQ(drivers.size(), 8U);
    struct Case {
        dev_t device;
        bool serial;
    };
    for (const Case& c : std::vector<Case>{{makedev(188, 0), true},
                                           {makedev(188, 511), true},
                                           {makedev(188, 512), false},
                                           {makedev(4, 64), true},
                                           {makedev(4, 1), false},   // a virtual console
                                           {makedev(136, 7), true},  // a terminal side
                                           {makedev(136, 70000), true},
                                           {makedev(128, 7), false},  // a master side
                                           {makedev(5, 0), false},
                                           {makedev(5, 2), false},
                                           {makedev(1, 5), false}}) {
        EXPECT_EQ(IsSerialLineDevice(c.device, drivers), c.serial)
            << major(c.device) << ":" << minor(c.device);
    }
    for (const char* name : {"ttyUSB0", "ttyV0", "tty", "rfcomm0", "pts", "ptmx", "ptm7"}) {
        EXPECT_TRUE(IsKernelTerminalName(name, drivers)) << name;
    }
    for (const char* name : {"SIM0", "BENCH", "rf", "usbserial", "TTY0"}) {
        EXPECT_FALSE(IsKernelTerminalName(name, drivers)) << name;
    }
}

TEST(TerminalDevicesTest, ControllingTerminalIsReadAfterTheCommandWhateverItHolds) {
    struct Case {
        std::string line;
        dev_t tty;
    };
    for (const Case& c :
         std::vector<Case>{{"1234 (bash) S 1 1234 1234 34816 1234 4194304", makedev(136, 0)},
                           {"77 (a) b (c) S 1 77 77 34823 77", makedev(136, 7)},
                           {"9 (kworker/0:1) I 2 0 0 0 -1", 0},
                           {"5 (getty) S 1 5 5 1025 5", makedev(4, 1)},
                           {"garbage", 0}}) {
        EXPECT_EQ(ControllingTerminalOfStatLine(c.line), c.tty) << c.line;
    }
    // This very process has no controlling terminal among the pseudo-terminals
    // it creates, and a fresh one is nobody's.
    PtyPeer peer;
    struct stat info {};
    ASSERT_EQ(::stat(peer.TerminalPath().c_str(), &info), 0);
    const auto sessions = ControllingTerminals("/proc");
    EXPECT_EQ(std::find(sessions.begin(), sessions.end(), info.st_rdev), sessions.end());
}

TEST(TerminalDevicesTest, OnlyASessionsLeaderOrAProcessWhoseLeaderIsUnseenSpeaksForItsTerminal) {
    struct Case {
        std::string line;
        bool parsed;
        long long pid;
        long long session;
        dev_t tty;
        bool speaks;
    };
    const std::vector<Case> cases = {
        {"1234 (bash) S 1 1234 1234 34816 1234 4194304", true, 1234, 1234, makedev(136, 0), true},
        // A member of that session: its leader speaks for the terminal.
        {"1301 (vim) S 1234 1301 1234 34816 1301", true, 1301, 1234, makedev(136, 0), false},
        // Its leader lies outside this pid namespace.
        {"7 (sh) S 0 7 0 34817 7", true, 7, 0, makedev(136, 1), true},
        // The line read only up to a little after the tty field.
        {"88 (a) b) S 1 88 88 34818 8", true, 88, 88, makedev(136, 2), true},
        {"9 (kworker/0:1) I 2 0 0 0 -1", true, 9, 0, 0, true},
        {"x (bad) S 1 2 3 4 5", false, 0, 0, 0, false},
        {"12 (cut) S 1 12", false, 0, 0, 0, false},
        {"garbage", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<StatSession> process = ParseStatSession(c.line);
        ASSERT_EQ(process.has_value(), c.parsed) << c.line;
        if (process) {
            EXPECT_EQ(process->pid, c.pid) << c.line;
            EXPECT_EQ(process->session, c.session) << c.line;
            EXPECT_EQ(process->tty, c.tty) << c.line;
            EXPECT_EQ(SpeaksForSession(*process), c.speaks) << c.line;
        }
    }
}

// A session's terminal is found while the session lasts, by the scan that
// ends at the first hit as by the one that lists every terminal, and not
// once the session has ended.
TEST(TerminalDevicesTest, ASessionsTerminalIsFoundWhileTheSessionLasts) {
    PtyPeer window;
    const dev_t device = DeviceOf(window.TerminalPath());
    EXPECT_FALSE(IsControllingTerminal(device, "/proc"));
    SessionOnTerminal shell(window.TerminalPath());
    ASSERT_TRUE(shell.Started());
    EXPECT_TRUE(IsControllingTerminal(device, "/proc"));
    const auto sessions = ControllingTerminals("/proc");
    EXPECT_NE(std::find(sessions.begin(), sessions.end(), device), sessions.end());
    shell.End();
    EXPECT_FALSE(IsControllingTerminal(device, "/proc"));
}

TEST(VirtualPortsFolderTest, FollowsTheRuntimeFolderOrFallsBackToTmp) {
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(LinkPortSources().virtualFolder, "/run/user/4242/tarvex/ports");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(LinkPortSources().virtualFolder,
              "/tmp/tarvex-" + std::to_string(::geteuid()) + "/ports");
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

TEST(VirtualPortsFolderTest, APlantedLinkInPlaceOfItsParentCreatesNothingWhereItLeads) {
    // With no runtime folder the parent lies in the shared /tmp, where
    // another user can plant a link under its name first.
    TempFolder root;
    const std::string elsewhere = root / "elsewhere";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (root / "tarvex").c_str()), 0);
    EXPECT_FALSE(EnsureVirtualPortsFolder(root / "tarvex/ports"));
    struct stat info {};
    EXPECT_NE(::lstat((elsewhere + "/ports").c_str(), &info), 0)
        << "the folder was created where the planted link leads";
    // A link in place of the folder itself is refused the same way.
    ASSERT_EQ(::mkdir((root / "real").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (root / "real/ports").c_str()), 0);
    EXPECT_FALSE(EnsureVirtualPortsFolder(root / "real/ports"));
}

// A limit for a notice that only a fault reaches, however busy the machine.
constexpr auto kNoticeLimit = 10s;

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
    // The count once no notice has come for 200 ms: the notices of the
    // changes made so far are in, however late a busy machine delivers them.
    int Settled() {
        std::unique_lock lock(mutex_);
        const auto until = std::chrono::steady_clock::now() + kNoticeLimit;
        for (int seen = -1; seen != count_ && std::chrono::steady_clock::now() < until;) {
            seen = count_;
            changed_.wait_for(lock, 200ms, [&] { return count_ != seen; });
        }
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

    EXPECT_EQ(notices.Settled(), 0);

    PtyPeer peer;
    peer.Publish(ports.Path(), "SIM0");
    ASSERT_TRUE(notices.WaitFor(1, kNoticeLimit));
    const int afterLink = notices.Count();
    peer.Unpublish();
    ASSERT_TRUE(notices.WaitFor(afterLink + 1, kNoticeLimit));
    const int afterUnlink = notices.Count();
    WriteFile(dev / "ttyUSB9", "");
    ASSERT_TRUE(notices.WaitFor(afterUnlink + 1, kNoticeLimit));

    // Writing to an existing entry is no change of the set.
    const int settled = notices.Settled();
    WriteFile(dev / "ttyUSB9", "more");
    EXPECT_EQ(notices.Settled(), settled);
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
    EXPECT_TRUE(notices.WaitFor(1, kNoticeLimit));
}

TEST(DeviceWatchTest, AFolderDeletedAndCreatedAnewIsWatchedAgain) {
    TempFolder root;
    const std::string base = root / "tarvex";
    const std::string ports = base + "/ports";
    ASSERT_TRUE(EnsureVirtualPortsFolder(ports));
    NoticeCounter notices;
    DeviceWatch watch({ports}, [&] { notices.Notice(); });
    ASSERT_TRUE(watch.Watching());

    // Once the folder alone, once the folder and the folder holding it.
    for (const bool withParent : {false, true}) {
        const int present = notices.Count();
        std::filesystem::remove_all(withParent ? base : ports);
        ASSERT_TRUE(notices.WaitFor(present + 1, kNoticeLimit));
        const int gone = notices.Settled();
        ASSERT_TRUE(EnsureVirtualPortsFolder(ports));
        ASSERT_TRUE(notices.WaitFor(gone + 1, kNoticeLimit)) << "withParent " << withParent;
        const int back = notices.Settled();
        PtyPeer peer;
        peer.Publish(ports, "SIM0");
        EXPECT_TRUE(notices.WaitFor(back + 1, kNoticeLimit)) << "withParent " << withParent;
        peer.Unpublish();
        (void)notices.Settled();
    }
    // Unrelated entries beside the missing folder wake nothing.
    std::filesystem::remove_all(base);
    const int settled = notices.Settled();
    WriteFile(root / "unrelated", "");
    EXPECT_EQ(notices.Settled(), settled);
}

TEST(DeviceWatchTest, ALinkWhoseControllerDiedGoesWithItsTerminal) {
    TempFolder root;
    PortSources sources;  // the real /dev and /dev/pts
    sources.virtualFolder = root / "tarvex/ports";
    NoticeCounter notices;
    auto watch = WatchPorts(sources, [&] { notices.Notice(); });
    ASSERT_TRUE(watch->Watching());
    const std::string link = sources.virtualFolder + "/SIM0";

    // The kernel gives a freed terminal number to the next terminal made
    // anywhere on the machine: when another program took ours between the
    // close and the look, the link leads to a live terminal again, and the
    // round proves nothing. Such a round is tried again with a new terminal.
    constexpr int kRounds = 5;
    int reused = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A controller's terminal published by hand, so that its link stays
        // behind when the controller ends without cleaning up.
        UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(master);
        ASSERT_EQ(::grantpt(master.Get()), 0);
        ASSERT_EQ(::unlockpt(master.Get()), 0);
        char terminal[128];
        ASSERT_EQ(::ptsname_r(master.Get(), terminal, sizeof terminal), 0);
        const int published = notices.Settled();
        ASSERT_EQ(::symlink(terminal, link.c_str()), 0);
        ASSERT_TRUE(notices.WaitFor(published + 1, kNoticeLimit));
        EXPECT_EQ(ListVirtualPorts(sources), std::vector<std::string>{"SIM0"});

        const int before = notices.Settled();
        master.Reset();  // the controller dies; its link stays
        ASSERT_TRUE(notices.WaitFor(before + 1, kNoticeLimit));
        const bool takenBefore = ::access(terminal, F_OK) == 0;
        const std::vector<std::string> listed = ListVirtualPorts(sources);
        const bool takenAfter = ::access(terminal, F_OK) == 0;
        if (takenBefore || takenAfter) {
            ++reused;
            ASSERT_EQ(::unlink(link.c_str()), 0);
            (void)notices.Settled();
            continue;
        }
        EXPECT_TRUE(listed.empty()) << "the link to the closed " << terminal << " is still listed";
        return;
    }
    FAIL() << "in each of " << kRounds << " rounds another program took the terminal's number ("
           << reused << " reused)";
}

TEST(DeviceWatchTest, AStormOfChangesIsToldAFewTimesASecondAndItsLastChangeToo) {
    TempFolder folder;
    std::mutex mutex;
    int notices = 0;
    std::chrono::steady_clock::time_point lastNotice{};
    DeviceWatch watch({folder.Path()}, [&] {
        std::lock_guard lock(mutex);
        ++notices;
        lastNotice = std::chrono::steady_clock::now();
    });
    ASSERT_TRUE(watch.Watching());

    // Entries created and deleted as fast as this thread can for 1.5 s, as
    // another user's pseudo-terminals come and go in /dev/pts.
    const auto start = std::chrono::steady_clock::now();
    const auto stormTime = 1500ms;
    int changes = 0;
    while (std::chrono::steady_clock::now() - start < stormTime) {
        std::string entry = folder / "n";
        entry += static_cast<char>('0' + changes % 8);
        ::close(::open(entry.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        ::unlink(entry.c_str());
        changes += 2;
    }
    const auto stormEnd = std::chrono::steady_clock::now();
    const auto lasted = std::chrono::duration_cast<std::chrono::milliseconds>(stormEnd - start);
    // The last change must still be told, after the storm.
    bool toldAfter = false;
    for (int i = 0; i < 200 && !toldAfter; ++i) {
        std::this_thread::sleep_for(10ms);
        std::lock_guard lock(mutex);
        toldAfter = lastNotice >= stormEnd;
    }
    std::lock_guard lock(mutex);
    EXPECT_TRUE(toldAfter) << "no notice came after the last change";
    const int most = static_cast<int>(lasted / DeviceWatch::kDefaultQuietPeriod) + 2;
    EXPECT_LE(notices, most) << changes << " changes in " << lasted.count() << " ms";
    EXPECT_GE(notices, 2);
}

TEST(DeviceWatchTest, NothingToWatchStartsNoThread) {
    DeviceWatch watch({"/nonexistent/folder"}, [] {});
    EXPECT_FALSE(watch.Watching());
}

}  // namespace
