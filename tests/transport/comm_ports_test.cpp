/*
 * Tests port enumeration against a fake sysfs and /dev tree built in a temporary folder and passed
 * to CommPortEnum through PortRoots. PortTree lays out UART, USB and virtual ttys with device
 * links and attribute files in the kernel's layout. Its list() call passes a fixed capacity and
 * trims the result to the count that CommPortEnum writes back. The tests check order and display
 * names, stable by-id names, USB identity fields, capacity and argument errors, and the probing of
 * /dev nodes that sysfs does not describe.
 */
#include "transport/comm_ports.h"
#include "transport/serial_channel.h"

#include "support/pty_pair.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A sysfs and /dev tree as Linux lays them out for a few ports.
class PortTree {
public:
    // The by-id and tty class folders exist even when empty, so each test starts from a tree with
    // no ports in it.
    PortTree() {
        roots.sysfs = dir.file("sys");
        roots.dev = dir.file("dev");
        fs::create_directories(roots.dev + "/serial/by-id");
        fs::create_directories(roots.sysfs + "/class/tty");
    }

    // A UART port; type 0 means no UART answers at that address.
    void uart(const std::string& name, const std::string& type) {
        // The device sits under a platform path rather than a USB one, so it has no vendor,
        // product or serial attributes.
        const std::string device = "devices/platform/serial8250/" + name;
        makeDevice(device);
        linkTty(name, device);
        // The type attribute is what tells a present UART from a registered address with nothing
        // behind it.
        write("class/tty/" + name + "/type", type);
    }

    // A USB serial adapter with its maker's strings (an empty string: no attribute).
    void usb(const std::string& name, const std::string& usbPort, const std::string& maker,
             const std::string& product, const std::string& serial = "") {
        // The identity attributes go on the USB device folder. The tty sits below it, under the
        // interface folder, as sysfs places them.
        const std::string usbDevice = "devices/pci0000:00/usb1/" + usbPort;
        const std::string device = usbDevice + "/" + usbPort + ":1.0/" + name;
        makeDevice(device);
        // Every adapter gets the same vendor and product ids; only the strings differ between
        // them.
        write(usbDevice + "/idVendor", "0403");
        write(usbDevice + "/idProduct", "6001");
        if (!serial.empty()) {
            write(usbDevice + "/serial", serial);
        }
        if (!maker.empty()) {
            write(usbDevice + "/manufacturer", maker);
        }
        if (!product.empty()) {
            write(usbDevice + "/product", product);
        }
        linkTty(name, device);
        // An empty file stands in for the device node, so the port's /dev path exists.
        std::ofstream(roots.dev + "/" + name) << "";
    }

    // A tty without hardware behind it (consoles, ptys).
    void virtualTty(const std::string& name) {
        // No device link: the default listing leaves such ttys out.
        fs::create_directories(roots.sysfs + "/class/tty/" + name);
    }

    void byId(const std::string& link, const std::string& name) {
        // A relative link, up from by-id through serial into dev, where the node is.
        fs::create_symlink("../../" + name, roots.dev + "/serial/by-id/" + link);
    }

    std::vector<CommPortInfo> list(bool findAll, std::uint32_t capacity = 16,
                                   int* result = nullptr) {
        // count goes in as the capacity and comes back as the number of entries filled; resize
        // drops the unused entries.
        std::vector<CommPortInfo> entries(capacity);
        std::uint32_t count = capacity;
        const int r = CommPortEnum(entries.data(), &count, findAll, roots);
        if (result != nullptr) {
            *result = r;
        }
        entries.resize(count);
        return entries;
    }

    TempDir dir;
    PortRoots roots;

private:
    void makeDevice(const std::string& device) {
        fs::create_directories(roots.sysfs + "/" + device);
    }
    void linkTty(const std::string& name, const std::string& device) {
        const std::string folder = roots.sysfs + "/class/tty/" + name;
        fs::create_directories(folder);
        // Three levels up from class/tty/<name> reaches the sysfs root, so the link resolves to
        // the device folder.
        fs::create_symlink("../../../" + device, folder + "/device");
    }
    void write(const std::string& relative, const std::string& text) {
        // Attribute files end with a newline as sysfs ones do. The expected names carry none, so
        // it has to be dropped when the files are read.
        std::ofstream(roots.sysfs + "/" + relative) << text << "\n";
    }
};

// Display names as plain strings, so a whole list can be compared in one EXPECT.
std::vector<std::string> Displays(const std::vector<CommPortInfo>& entries) {
    std::vector<std::string> texts;
    for (const CommPortInfo& entry : entries) {
        texts.emplace_back(entry.displayName.view());
    }
    return texts;
}

TEST(CommPorts, SysfsPortsInNaturalOrderWithTheMakersAdaptersRenamed) {
    PortTree tree;
    tree.uart("ttyS0", "4");
    tree.uart("ttyS1", "0"); // registered, but no UART there
    tree.virtualTty("tty0");
    tree.virtualTty("console");
    tree.usb("ttyUSB10", "1-4", "FTDI", "FT232R USB UART");
    tree.usb("ttyUSB0", "1-1", "Quenta Devices", "Quenta USB Serial Adapter");
    tree.usb("ttyUSB1", "1-2", "Digi", "Digi PKG-U Radio Modem");
    tree.usb("ttyUSB2", "1-3", "Quenta USB", ""); // no product text: no location
    tree.usb("ttyACM0", "1-5", "", "");

    int result = 0;
    // Six entries: the UART whose type is 0 and both virtual ttys are left out, and the result
    // equals the number listed.
    const std::vector<CommPortInfo> ports = tree.list(false, 16, &result);
    EXPECT_EQ(result, 6);
    // Sorting goes by letters first and then by number as a number, so ttyUSB10 follows ttyUSB2.
    // With no strings at all, a port shows as Communications Port, and with only a maker it shows
    // the maker alone. The radio-modem adapter is shown under a different label ending in Rx1.
    const std::vector<std::string> expected = {
        "ttyACM0 Communications Port",
        "ttyS0 Communications Port",
        "ttyUSB0 Quenta USB Serial Adapter",
        "ttyUSB1 Quenta USB Rx1",
        "ttyUSB2 Quenta USB",
        "ttyUSB10 FTDI FT232R USB UART",
    };
    EXPECT_EQ(Displays(ports), expected);
    ASSERT_EQ(ports.size(), 6U);
    EXPECT_EQ(ports[1].portName, tree.roots.dev + "/ttyS0");
    // portNumber comes from the digits at the end of the kernel name.
    EXPECT_EQ(ports[1].portNumber, 0);
    EXPECT_TRUE(ports[1].location.empty());
    EXPECT_EQ(ports[2].location, "Quenta USB Serial Adapter");
    EXPECT_TRUE(ports[4].location.empty());
    EXPECT_EQ(ports[5].portNumber, 10);
    EXPECT_EQ(ports[5].location, "FT232R USB UART");
}

TEST(CommPorts, StableByIdNameIsWhatGetsOpenedAndRemembered) {
    PortTree tree;
    tree.usb("ttyUSB0", "1-1", "FTDI", "FT232R USB UART");
    tree.byId("usb-FTDI-if00", "ttyUSB0");
    const std::vector<CommPortInfo> ports = tree.list(false);
    ASSERT_EQ(ports.size(), 1U);
    // The by-id link replaces the /dev name as what gets opened, while the display still uses the
    // kernel name.
    EXPECT_EQ(ports[0].portName, tree.roots.dev + "/serial/by-id/usb-FTDI-if00");
    EXPECT_EQ(ports[0].displayName, "ttyUSB0 FTDI FT232R USB UART");
}

TEST(CommPorts, UsbAdaptersCarryTheirIdsAndSerialNumber) {
    PortTree tree;
    tree.usb("ttyUSB0", "1-1", "FTDI", "FT232R USB UART", "A1B2C3");
    tree.uart("ttyS0", "4");
    const std::vector<CommPortInfo> ports = tree.list(false);
    ASSERT_EQ(ports.size(), 2U);
    // Sorted by name, ttyS0 comes first; a UART has zero ids and no serial number.
    EXPECT_EQ(ports[0].usbVendorId, 0U); // ttyS0
    EXPECT_TRUE(ports[0].usbSerialNumber.empty());
    EXPECT_EQ(ports[1].usbVendorId, 0x0403U);
    EXPECT_EQ(ports[1].usbProductId, 0x6001U);
    EXPECT_EQ(ports[1].usbSerialNumber, "A1B2C3");
    EXPECT_TRUE(ports[1].mayOpen);
}

TEST(CommPorts, CapacityAndMissingArguments) {
    PortTree tree;
    tree.uart("ttyS0", "4");
    tree.uart("ttyS2", "4");
    tree.uart("ttyS3", "4");
    // Three ports and room for two: the list is cut to two rather than refused.
    EXPECT_EQ(tree.list(false, 2).size(), 2U);

    CommPortInfo one;
    one.portNumber = 7;
    std::uint32_t count = 0;
    // A capacity of 0 is refused with kPortListNoRoom before anything is written into the entry.
    EXPECT_EQ(CommPortEnum(&one, &count, false, tree.roots), kPortListNoRoom);
    EXPECT_EQ(one.portNumber, 7); // nothing changed
    // A null list or a null count is refused with kPortListMissing.
    EXPECT_EQ(CommPortEnum(nullptr, &count, false, tree.roots), kPortListMissing);
    EXPECT_EQ(CommPortEnum(&one, nullptr, false, tree.roots), kPortListMissing);
}

TEST(CommPorts, FindAllAppendsProbedPortsThatExist) {
    PortTree tree;
    tree.usb("ttyUSB0", "1-1", "FTDI", "FT232R USB UART");
    tree.byId("usb-FTDI-if00", "ttyUSB0");
    // Device nodes the probe finds: a live port, one held by another program,
    // and a node that is not a terminal at all.
    PtyPair live;
    PtyPair held;
    fs::create_symlink(live.slavePath(), tree.roots.dev + "/ttyACM3");
    fs::create_symlink(held.slavePath(), tree.roots.dev + "/ttyUSB7");
    std::ofstream(tree.roots.dev + "/ttyUSB9") << "";
    SerialChannel holder;
    // The held port is opened and kept busy by another channel, yet probing still lists it.
    ASSERT_EQ(QSOpen(holder, held.slavePath().c_str(), 9600), 1);

    // Without findAll, only the sysfs-described adapter is listed.
    EXPECT_EQ(tree.list(false).size(), 1U);
    int result = 0;
    const std::vector<CommPortInfo> ports = tree.list(true, 16, &result);
    EXPECT_EQ(result, 1);
    // The plain file is not a terminal and is dropped.
    ASSERT_EQ(ports.size(), 3U); // ttyUSB0 is not listed twice
    EXPECT_EQ(ports[1].portName, tree.roots.dev + "/ttyACM3");
    EXPECT_EQ(ports[1].portNumber, 3);
    EXPECT_NE(ports[1].displayName.view().find(" Communications Port"), std::string_view::npos);
    // A link to a pty is named by its own name, not by the pty's number.
    EXPECT_EQ(ports[1].displayName,
              "ttyACM3 Communications Port (pseudo-terminal " + live.slavePath() + ")");
    EXPECT_EQ(ports[2].portName, tree.roots.dev + "/ttyUSB7");
    // A probed port has no sysfs strings, so it has no location.
    EXPECT_TRUE(ports[2].location.empty());
    QSClose(holder);
}

TEST(CommPorts, WithoutADeviceListOnlyProbingRemains) {
    PortTree tree;
    // With sysfs pointed at a folder that does not exist, only the probe of /dev is left to find
    // ports.
    tree.roots.sysfs = tree.dir.file("no-sysfs");
    PtyPair live;
    fs::create_symlink(live.slavePath(), tree.roots.dev + "/ttyUSB4");
    int result = 0;
    const std::vector<CommPortInfo> ports = tree.list(false, 16, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(ports.size(), 1U);
    EXPECT_EQ(ports[0].portName, tree.roots.dev + "/ttyUSB4");
}

} // namespace
