#pragma once

// Report descriptors of the halves as the kernel sees them, written item by item. The
// configuration collection carries the report layer's IDs: 1 out, 2 replies, 3 data reports.

#include <string>

namespace tandemic::test {

// One interface: keyboard (ID 4), mouse (ID 5), consumer control (ID 6), configuration.
std::string OneInterfaceHalfDescriptor();

// Two interfaces. The keyboard/mouse one: keyboard (ID 1, its LED output report is ID 1 too)
// and mouse (ID 2).
std::string KeyboardMouseInterfaceDescriptor();
// The configuration one: consumer control (ID 4), system control (ID 5), a vendor feature
// collection (ID 6) and the configuration collection, the fourth.
std::string ConfigurationInterfaceDescriptor();

// The boot loader: one vendor collection.
std::string BootLoaderDescriptor();

}  // namespace tandemic::test
