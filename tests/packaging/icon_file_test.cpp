// The Windows icon file the installer carries, read back with Qt's own icon
// reader: every size there, each the window's picture pixel for pixel.

#include "support/temp_dir.h"
#include "ui/icon_file.h"
#include "ui/window_picture.h"

#include <QImageReader>

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(IconFile, ReadsBackAsTheProgramPictureAtEverySize) {
    // Five sizes are drawn by ProgramImage and written into one icon file; the reader must find
    // exactly as many images, in the same order.
    const std::vector<int> sizes{16, 24, 32, 48, 256};
    std::vector<QImage> images;
    for (const int size : sizes) {
        images.push_back(ProgramImage(size));
    }
    TempDir folder;
    const QString path = QString::fromStdString(folder.file("quenbsl.ico"));
    ASSERT_TRUE(WriteIconFile(path, images));

    QImageReader reader(path, "ico");
    ASSERT_EQ(reader.imageCount(), static_cast<int>(sizes.size()))
        << qPrintable(reader.errorString());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(static_cast<int>(i)));
        // Both images are converted to ARGB32 so the comparison is on pixel values, not on the
        // format each one happens to carry.
        const QImage read = reader.read().convertToFormat(QImage::Format_ARGB32);
        const QImage drawn = images[i].convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(read.size(), drawn.size()) << "image " << i;
        EXPECT_TRUE(read == drawn) << "image " << i << " (" << sizes[i] << " pixels) differs";
    }
}

TEST(IconFile, ReportsAFileThatCannotBeWritten) {
    TempDir folder;
    const std::vector<QImage> images{ProgramImage(16)};
    // The folder is missing, so the write fails and WriteIconFile returns false rather than
    // creating it.
    EXPECT_FALSE(WriteIconFile(QString::fromStdString(folder.file("missing/quenbsl.ico")), images));
}

} // namespace
