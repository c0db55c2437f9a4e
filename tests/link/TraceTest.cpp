// The field trace (TARVEX_DEBUG=1), one kind of line at a time: real pieces
// run with the trace on (this program's main turns it on before anything
// reads it) and what they write to standard error is read back: the ports
// left out of the list and why, the opens refused, the adapter identity
// read, every decision of the controller gate, every recording started and
// stopped, and a relock with its cause.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "link/ControllerGate.h"
#include "panel/Recording.h"
#include "platform/sys/AdapterIdentity.h"
#include "platform/sys/PortRegistry.h"
#include "platform/sys/SystemPorts.h"
#include "platform/sys/Trace.h"
#include "record/FrameTap.h"
#include "tests/support/FakeRecordFile.h"
#include "tests/support/PtyPeer.h"

using namespace tarvex;
using namespace tarvex::test;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text << "\n";
}

// What `action` writes to standard error.
template <typename Action>
std::string StderrOf(Action action) {
    ::testing::internal::CaptureStderr();
    action();
    return ::testing::internal::GetCapturedStderr();
}

TEST(TraceSwitch, OnlyAValueOtherThanEmptyOrZeroTurnsItOn) {
    struct Case {
        const char* value;
        bool on;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"", false}, Case{"0", false}, Case{"1", true},
                          Case{"yes", true}}) {
        EXPECT_EQ(trace::detail::SwitchedOn(c.value), c.on) << (c.value ? c.value : "(unset)");
    }
    EXPECT_TRUE(trace::Enabled()) << "this program runs with TARVEX_DEBUG=1";
}

TEST(TraceLine, OneEventIsOneLineWhateverItsTextHolds) {
    const std::string out =
        StderrOf([] { trace::Say("ports", "bad\nname\x1b", " ", 7, " ", true); });
    EXPECT_EQ(out, "tarvex: ports: bad\\x0aname\\x1b 7 yes\n");
}

TEST(TraceLine, ARelockNamesItsCause) {
    EXPECT_EQ(StderrOf([] { trace::Relock("another port was chosen"); }),
              "tarvex: relock: another port was chosen\n");
}

// A device registry, a dev folder and a virtual ports folder, as the port
// list tests lay them out.
class PortTraceTest : public ::testing::Test {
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

    void AddTerminal(const std::string& name, const std::string& dev, const std::string& type) {
        const std::string folder = sources_.sysClassTty + "/" + name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        WriteFile(folder + "/dev", dev);
        ASSERT_EQ(::symlink("../whatever", (folder + "/device").c_str()), 0);
        WriteFile(folder + "/type", type);
        WriteFile(sources_.devFolder + "/" + name, "");
    }

    TempFolder root_;
    PortSources sources_;
};

TEST_F(PortTraceTest, EveryPortLeftOutOfTheListSaysWhy) {
    AddTerminal("ttyS0", "4:64", "4");  // the console
    AddTerminal("ttyS1", "4:65", "0");  // a placeholder without a line
    AddTerminal("ttyS2", "4:66", "4");  // a real line: listed, no word
    PtyPeer peer;
    ASSERT_EQ(
        ::symlink((root_ / "nothing-here").c_str(), (sources_.virtualFolder + "/Dangling").c_str()),
        0);
    ASSERT_EQ(::symlink(peer.TerminalPath().c_str(), (sources_.virtualFolder + "/SIM0").c_str()),
              0);
    std::vector<std::string> real;
    std::vector<std::string> virtualPorts;
    const std::string out = StderrOf([&] {
        real = ListRealPorts(sources_);
        virtualPorts = ListVirtualPorts(sources_);
    });
    EXPECT_EQ(real, std::vector<std::string>{"ttyS2"});
    EXPECT_EQ(virtualPorts, std::vector<std::string>{"SIM0"});
    EXPECT_THAT(out, HasSubstr("tarvex: ports: ttyS0 not listed: no device number, a console"));
    EXPECT_THAT(out, HasSubstr("tarvex: ports: ttyS1 not listed: no line behind it"));
    EXPECT_THAT(out, HasSubstr("tarvex: ports: virtual Dangling not listed:"));
    EXPECT_THAT(out, AllOf(Not(HasSubstr("ttyS2")), Not(HasSubstr("SIM0"))));
}

TEST_F(PortTraceTest, AVirtualFolderOpenToOthersIsUnusedAndSaysSo) {
    ASSERT_EQ(::chmod(sources_.virtualFolder.c_str(), 0777), 0);
    const std::string out = StderrOf([&] { EXPECT_TRUE(ListVirtualPorts(sources_).empty()); });
    EXPECT_THAT(out,
                HasSubstr("tarvex: ports: " + sources_.virtualFolder +
                          " unused: missing, or not a folder of this user's closed to others"));
}

TEST_F(PortTraceTest, EveryOpenRefusedSaysWhy) {
    AddTerminal("ttyS0", "4:64", "4");
    const std::string real = root_ / "plain";
    WriteFile(real, "");
    ASSERT_EQ(::symlink(real.c_str(), (sources_.virtualFolder + "/ToFile").c_str()), 0);
    struct Case {
        std::string name;
        std::string line;
    };
    for (const Case& c : {Case{"../ttyS0", "tarvex: open: ../ttyS0 refused: not a name"},
                          Case{"Gone", "tarvex: open: Gone refused: no such port"},
                          Case{"ToFile", "tarvex: open: ToFile refused: not a serial line"}}) {
        OpenError why = OpenError::None;
        const std::string out =
            StderrOf([&] { EXPECT_EQ(OpenListedPort(c.name, sources_, &why, nullptr), nullptr); });
        EXPECT_THAT(out, HasSubstr(c.line)) << c.name;
    }
}

TEST_F(PortTraceTest, TheAdapterIdentityReadIsTraced) {
    const std::string usb = root_ / "usb";
    ASSERT_EQ(::mkdir(usb.c_str(), 0700), 0);
    WriteFile(usb + "/idVendor", "0403");
    WriteFile(usb + "/idProduct", "6001");
    WriteFile(usb + "/serial", "A50285BI");
    ASSERT_EQ(::mkdir((usb + "/1.0").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((sources_.sysClassTty + "/ttyUSB0").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((usb + "/1.0").c_str(), (sources_.sysClassTty + "/ttyUSB0/device").c_str()),
              0);
    WriteFile(sources_.devFolder + "/ttyUSB0", "");
    const std::string out = StderrOf([&] {
        EXPECT_TRUE(IdentifyAdapter("ttyUSB0", sources_).has_value());
        EXPECT_FALSE(IdentifyAdapter("SIM0", sources_).has_value());
    });
    EXPECT_THAT(
        out,
        HasSubstr("tarvex: adapter: ttyUSB0: USB 0403:6001, identity usb:0403:6001:A50285BI\n"));
    EXPECT_THAT(out, HasSubstr("tarvex: adapter: SIM0: none, a virtual port proves no identity\n"));
}

TEST(GateTrace, EveryHoldAndReleaseSaysWhy) {
    using Clock = ControllerGate::Clock;
    const Clock::time_point t0 = Clock::now();
    const std::optional<std::string> adapter = "usb:0403:6001:A";
    ControllerGate gate;
    const std::string out = StderrOf([&] {
        gate.NameChosen();
        EXPECT_FALSE(gate.Opened(adapter, t0));
        EXPECT_TRUE(gate.Release(1));
        gate.LineLost(t0);
        EXPECT_TRUE(gate.Opened(adapter, t0 + std::chrono::seconds(1)));
        gate.LineLost(t0 + std::chrono::seconds(2));
        EXPECT_FALSE(gate.Opened("usb:0403:6001:B", t0 + std::chrono::seconds(3)));
        EXPECT_EQ(gate.HoldForSilence(), 3U);
        EXPECT_FALSE(gate.Release(2));
        EXPECT_TRUE(gate.Release(3));
        gate.LineLost(t0 + std::chrono::seconds(4));
        EXPECT_FALSE(gate.Opened("usb:0403:6001:B", t0 + std::chrono::seconds(10)));
    });
    EXPECT_EQ(out,
              "tarvex: gate: port chosen: whatever opens next is a new controller\n"
              "tarvex: gate: hold 1: a port was just chosen\n"
              "tarvex: gate: hold 1 released: the panel has locked again for this controller\n"
              "tarvex: gate: line lost: the same adapter back within 3 s continues\n"
              "tarvex: gate: continues: the same adapter, back within 3 s\n"
              "tarvex: gate: line lost: the same adapter back within 3 s continues\n"
              "tarvex: gate: hold 2: not the adapter that was lost, or it proves no identity\n"
              "tarvex: gate: hold 3: no valid frame for over 2 s on the open line\n"
              "tarvex: gate: hold 3 kept: the panel answered hold 2\n"
              "tarvex: gate: hold 3 released: the panel has locked again for this controller\n"
              "tarvex: gate: line lost: the same adapter back within 3 s continues\n"
              "tarvex: gate: hold 4: back later than 3 s after the loss\n");
}

TEST(RecordingTrace, EveryStartAndStopIsTraced) {
    FakeDisk disk;
    record::FrameTap tap;
    std::unique_ptr<panel::Recording> recording;
    const std::string started = StderrOf([&] {
        recording = std::make_unique<panel::Recording>(std::make_unique<FakeFile>(disk),
                                                       "/tmp/run.csv", tap);
    });
    EXPECT_EQ(started, "tarvex: recording: started: /tmp/run.csv\n");
    const std::string stopped = StderrOf([&] { (void)recording->Finish(); });
    EXPECT_EQ(stopped, "tarvex: recording: stopped: /tmp/run.csv, 0 rows written, 0 lost\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything reads it: the trace reads the variable once.
    ::setenv("TARVEX_DEBUG", "1", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
