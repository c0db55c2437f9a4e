// The identity of a port's adapter on Windows: the device node whose
// "PortName" is the port's name, among the present serial ports (the COM
// port device interface, and the Ports class that older drivers register
// in), and its device instance ID. Kept apart because it is the one user of
// the SetupAPI (setupapi.dll, on every Windows).
//
// A port that no present device node names (a port of Wine or of a virtual
// serial driver without a node) has no identity.
#include "platform/sys/AdapterIdentity.h"

#include "platform/WindowsHeaders.h"

#include <setupapi.h>

#include <cfgmgr32.h>

#include <string>

#include "platform/sys/Trace.h"
#include "platform/win32/WideText.h"

namespace tarvex {

namespace {

// The class of serial and parallel ports ({4D36E978-E325-11CE-BFC1-08002BE10318}),
// spelled out so that no header's GUID variable has to be linked.
constexpr GUID kPortsClass = {
    0x4d36e978, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
// GUID_DEVINTERFACE_COMPORT ({86E0D1E0-8089-11D0-9CE4-08003E301F73}).
constexpr GUID kComPortInterface = {
    0x86e0d1e0, 0x8089, 0x11d0, {0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73}};

// The owner of a device information set.
class DeviceSet {
  public:
    DeviceSet(const GUID& guid, DWORD flags) noexcept
        : set_(::SetupDiGetClassDevsW(&guid, nullptr, nullptr, flags)) {}
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    ~DeviceSet() {
        if (set_ != INVALID_HANDLE_VALUE) {
            ::SetupDiDestroyDeviceInfoList(set_);
        }
    }
    [[nodiscard]] HDEVINFO Get() const noexcept { return set_; }
    explicit operator bool() const noexcept { return set_ != INVALID_HANDLE_VALUE; }

  private:
    HDEVINFO set_;
};

// The value "PortName" of the device's hardware key (DIREG_DEV), or "".
// https://learn.microsoft.com/windows/win32/api/setupapi/nf-setupapi-setupdiopendevregkey
std::wstring PortNameOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    HKEY key = ::SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    if (key == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);  // room for an ending zero of our own
    DWORD type = REG_NONE;
    const LSTATUS status =
        ::RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) {
        return {};
    }
    return std::wstring(name);
}

// The device's instance ID (bus\hardware\instance) in UTF-8, or "".
// https://learn.microsoft.com/windows/win32/api/setupapi/nf-setupapi-setupdigetdeviceinstanceidw
std::string InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA& device) {
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (!::SetupDiGetDeviceInstanceIdW(set, &device, id, MAX_DEVICE_ID_LEN + 1, nullptr)) {
        return {};
    }
    return platform::Narrow(id);
}

// The instance ID of the present device of `guid` whose port is `name`.
// https://learn.microsoft.com/windows/win32/api/setupapi/nf-setupapi-setupdigetclassdevsw
std::string InstanceIdOfPort(const GUID& guid, DWORD flags, const std::wstring& name) {
    const DeviceSet set(guid, flags | DIGCF_PRESENT);
    if (!set) {
        return {};
    }
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiEnumDeviceInfo(set.Get(), index, &device)) {
            return {};  // ERROR_NO_MORE_ITEMS, or the set cannot be read
        }
        if (::lstrcmpiW(PortNameOf(set.Get(), device).c_str(), name.c_str()) == 0) {
            return InstanceIdOf(set.Get(), device);
        }
    }
}

}  // namespace

std::optional<std::string> IdentifyAdapter(const std::string& name, const PortSources&) {
    if (!IsSafePortName(name)) {
        return std::nullopt;
    }
    const std::wstring wide = platform::Widen(name);
    std::string id = InstanceIdOfPort(kComPortInterface, DIGCF_DEVICEINTERFACE, wide);
    if (id.empty()) {
        id = InstanceIdOfPort(kPortsClass, 0, wide);
    }
    if (id.empty()) {
        trace::Say("adapter", name, ": none, no present device node names it");
        return std::nullopt;
    }
    const std::optional<std::string> identity = IdentityFromInstanceId(id);
    trace::Say("adapter", name, ": device ", id, ", identity ", identity.value_or("none"));
    return identity;
}

}  // namespace tarvex
