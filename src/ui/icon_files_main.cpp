// quen_icon_files OUTDIR: draws the program's icon into the files an install
// carries: OUTDIR/hicolor/NxN/apps/quenbsl.png at the sizes desktop menus ask
// for, and OUTDIR/quenbsl.ico for the Windows installer. Run by the build.

#include "ui/icon_file.h"
#include "ui/window_picture.h"

#include <QDir>

#include <array>
#include <cstdio>
#include <vector>

namespace {

constexpr std::array kThemeSizes{16, 22, 24, 32, 48, 64, 128, 256};
constexpr std::array kWindowsSizes{16, 24, 32, 48, 256};

bool WriteThemeIcons(const QString& folder) {
    for (const int size : kThemeSizes) {
        const QString apps = QStringLiteral("%1/hicolor/%2x%2/apps").arg(folder).arg(size);
        if (!QDir().mkpath(apps) || !ProgramImage(size).save(apps + "/quenbsl.png", "PNG")) {
            std::fprintf(stderr, "quen_icon_files: cannot write %s/quenbsl.png\n",
                         qPrintable(apps));
            return false;
        }
    }
    return true;
}

bool WriteWindowsIcon(const QString& folder) {
    std::vector<QImage> images;
    for (const int size : kWindowsSizes) {
        images.push_back(ProgramImage(size));
    }
    if (!WriteIconFile(folder + "/quenbsl.ico", images)) {
        std::fprintf(stderr, "quen_icon_files: cannot write %s/quenbsl.ico\n", qPrintable(folder));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: quen_icon_files OUTDIR\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    return WriteThemeIcons(folder) && WriteWindowsIcon(folder) ? 0 : 1;
}
