#include "cli/firmware_file.h"

#include "loader/ti_text.h"

#include <cstdio>
#include <cstring>

bool LoadFirmwareFile(BSLContext* context, const std::string& path) {
    const int status = BSLLoadTIFile(context, path.c_str());
    if (status > 0) {
        return true;
    }
    if (status == kBSLInvalidImage) {
        std::fprintf(stderr,
                     "quenbsl-cli: %s is not a valid TI-Text firmware file. Pick the firmware "
                     "file itself (it starts with '@' and ends with 'q').\n",
                     path.c_str());
    } else if (status == kBSLNoMemory) {
        std::fprintf(stderr, "quenbsl-cli: not enough memory to read %s.\n", path.c_str());
    } else {
        std::fprintf(stderr, "quenbsl-cli: cannot read %s: %s. Check the file name and path.\n",
                     path.c_str(), std::strerror(-status));
    }
    return false;
}

bool EmbeddedImageInstalled(const BSLContext& context) {
    if (context.status >= 0) {
        return true;
    }
    std::fprintf(stderr,
                 "quenbsl-cli: the firmware image built into this program is damaged "
                 "(error %d). Rebuild or reinstall quenbsl-cli.\n",
                 static_cast<int>(context.status));
    return false;
}
