// Which physical adapter a listed port belongs to, as far as the device can
// prove it. Port names are reused (the next USB adapter plugged in gets the
// freed name), so a name alone never says that the controller behind it is
// the one that was there before. Kept apart from the port list and the port
// itself: it only reads what the system says of a device.
//
// An adapter proves its identity only by a serial number of its own:
//   - POSIX and Linux: the USB device above the tty in sysfs, its idVendor,
//     idProduct and serial attributes;
//   - Windows: the device instance ID of the port's device node, when its
//     last part is the device's serial number (USB\VID_0403&PID_6001\A50285BI)
//     and not an instance number the system made up (it holds a '&').
// An adapter without a serial number, every virtual port and every name that
// leads to no device have no identity: they never count as the same adapter.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/PortRegistry.h"

namespace tarvex {

// The identity of the adapter behind the listed port `name`, as one text that
// is equal for the same adapter and only for it; nothing when the device
// cannot prove one.
[[nodiscard]] std::optional<std::string> IdentifyAdapter(const std::string& name,
                                                         const PortSources& sources);

// The identity that a USB device's attributes give (vendor and product as
// four hex digits, the serial number as the device reports it); nothing when
// a part is missing, blank or holds a control character.
[[nodiscard]] std::optional<std::string> IdentityFromUsbAttributes(std::string_view vendor,
                                                                   std::string_view product,
                                                                   std::string_view serial);

// The identity in a Windows device instance ID (bus\hardware\instance):
// only a USB device's serial number proves one (the USB bus's instance part,
// or the FTDI bus's hardware part); nothing when that part was made up by the
// system (it holds '&'), for any other bus (a root-enumerated, virtual or
// network port), or when the ID does not have three parts.
[[nodiscard]] std::optional<std::string> IdentityFromInstanceId(std::string_view instanceId);

}  // namespace tarvex
