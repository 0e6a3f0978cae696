// quenbsl-cli flash --port PORT [--firmware FILE] [--force] [--yes] [--json]
// [-v] [--log FILE]: reprograms the instrument on PORT with the firmware image
// (the embedded one, or FILE), without saving or restoring its settings. When
// the instrument's firmware answers, it must be of the image's type and
// updatable (--force skips that check); an instrument that already waits in
// its loader is programmed as it is, so flash also finishes an update that was
// cut short.

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/update_run.h"

#include "update/update_instrument.h"

#include <cstdio>

namespace {

constexpr const char* kUsage = "Usage: quenbsl-cli flash --port PORT [--firmware FILE] [--force] "
                               "[--json] [-v] [--log FILE]\n";

} // namespace

int RunFlash(int argc, char** argv) {
    Arguments args({"--port", "--firmware", "--log"}, {"--force", "--json", "-v"});
    const bool parsed = args.parse(argc, argv, 2);
    if (!parsed || !args.positional().empty() || !args.value("--port") ||
        args.value("--port")->empty()) {
        std::fprintf(stderr, "quenbsl-cli flash: %s\n%s",
                     !parsed                      ? args.error().c_str()
                     : !args.positional().empty() ? "unexpected argument"
                                                  : "--port PORT is required",
                     kUsage);
        return kExitUsage;
    }
    CliRunOptions options;
    options.command = "flash";
    options.sequence = &kInstrumentFlash;
    options.configure = [&](UpdateState& state) {
        state.ignoreType = args.flag("--force");
        return true;
    };
    return RunFromCli(args, options);
}
