// quenbsl-cli ports [--all]: the serial ports as the window lists them.

#include "cli/arguments.h"
#include "cli/commands.h"

#include "transport/comm_ports.h"

#include <array>
#include <cstdio>

int RunPorts(int argc, char** argv) {
    Arguments args({}, {"--all"});
    if (!args.parse(argc, argv, 2) || !args.positional().empty()) {
        std::fprintf(stderr, "quenbsl-cli ports: %s\nUsage: quenbsl-cli ports [--all]\n",
                     args.error().empty() ? "unexpected argument" : args.error().c_str());
        return kExitUsage;
    }
    // The window's list holds 16 ports.
    std::array<CommPortInfo, 16> ports{};
    std::uint32_t count = ports.size();
    CommPortEnum(ports.data(), &count, args.flag("--all"));
    if (count == 0) {
        std::printf("No serial ports found. Plug in the instrument's cable or adapter%s.\n",
                    args.flag("--all") ? "" : ", or try --all to probe the usual port names");
        return kExitOk;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::printf("%-32s %s\n", ports[i].portName.c_str(), ports[i].displayName.c_str());
    }
    return kExitOk;
}
