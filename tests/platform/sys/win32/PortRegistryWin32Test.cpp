// The port list from the registry's serial-device map: which values become
// names, and how a name becomes a device path. The registry fixture writes a
// key of its own under HKEY_CURRENT_USER and lists it as the map.
#include <gtest/gtest.h>
#include "platform/WindowsHeaders.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sys/PortRegistry.h"

using namespace tarvex;

namespace {

TEST(PortNamesWin32Test, NameMapsToDevicePathOrToNothing) {
    const struct {
        std::string name;
        std::optional<std::string> path;
    } cases[] = {
        {"COM1", R"(\\.\COM1)"},
        {"COM10", R"(\\.\COM10)"},
        {"CNCA0", R"(\\.\CNCA0)"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {R"(COM1\..\PhysicalDrive0)", std::nullopt},
        {"COM1/x", std::nullopt},
        {"C:", std::nullopt},
        {"COM\x01", std::nullopt},
        {"COM\x7F", std::nullopt},
        {std::string(256, 'C'), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DevicePathForPort(c.name, PortSources{}), c.path) << "name: " << c.name;
    }
    EXPECT_TRUE(IsSafePortName(std::string(255, 'C')));
}

class RegistryPortsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        sources_.root = RegistryRoot::CurrentUser;
        sources_.key =
            "Software\\TarvexTests\\SerialComm" + std::to_string(::GetCurrentProcessId());
        ASSERT_EQ(::RegCreateKeyExA(HKEY_CURRENT_USER, sources_.key.c_str(), 0, nullptr, 0,
                                    KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        ::RegCloseKey(key_);
        ::RegDeleteTreeA(HKEY_CURRENT_USER, sources_.key.c_str());
    }

    // A value of `type` whose data is exactly `data` (no zero added).
    void SetValue(const std::string& name, DWORD type, const std::string& data) {
        ASSERT_EQ(::RegSetValueExA(key_, name.c_str(), 0, type,
                                   reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }
    void SetText(const std::string& name, const std::string& text) {
        SetValue(name, REG_SZ, std::string(text.c_str(), text.size() + 1));
    }

    static std::vector<std::string> Sorted(std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    }

    PortSources sources_;
    HKEY key_ = nullptr;
};

TEST_F(RegistryPortsTest, ListsTheDataOfEveryTextValueThatWasReadWhole) {
    SetText(R"(\Device\Serial0)", "COM3");
    SetText(R"(\Device\Serial1)", "COM1");
    SetValue(R"(\Device\VCP0)", REG_SZ, "COM4");                           // no terminating zero
    SetValue(R"(\Device\Serial2)", REG_SZ, std::string("COM5\0junk", 9));  // text ends at the zero
    SetValue(R"(\Device\Binary)", REG_BINARY, std::string("COM7", 5));
    SetValue(R"(\Device\Dword)", REG_DWORD, std::string("\x01\x00\x00\x00", 4));
    SetText(R"(\Device\Long)", std::string(300, 'C'));  // more than the 256-byte buffer
    SetText(std::string(300, 'N'), "COM8");             // a name longer than its buffer
    SetText(R"(\Device\Escape)", R"(COM1\..\PhysicalDrive0)");
    SetText(R"(\Device\Empty)", "");

    const auto names = ReadRegistryPorts(sources_);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(Sorted(*names), (std::vector<std::string>{"COM1", "COM3", "COM4", "COM5"}));
}

TEST_F(RegistryPortsTest, RegistrySourceEnumeratesUntilNoMoreItems) {
    SetText(R"(\Device\Serial0)", "COM2");
    SetText(R"(\Device\Serial1)", "COM10");

    PortRegistry registry;
    ASSERT_TRUE(registry.Open(sources_));
    std::vector<std::string> names;
    std::string name;
    for (std::size_t index = 0; registry.Enum(index, name) == PortRegistry::EnumStatus::Ok;
         ++index) {
        names.push_back(name);
    }
    registry.Close();
    EXPECT_EQ(Sorted(names), (std::vector<std::string>{"COM10", "COM2"}));
    EXPECT_EQ(registry.Enum(0, name), PortRegistry::EnumStatus::NoMoreItems);
}

TEST_F(RegistryPortsTest, MissingKeyIsNoSourceAtAll) {
    PortSources missing = sources_;
    missing.key += "\\Absent";
    EXPECT_FALSE(ReadRegistryPorts(missing).has_value());
    PortRegistry registry;
    EXPECT_FALSE(registry.Open(missing));
    EXPECT_FALSE(registry.IsOpen());
}

}  // namespace
