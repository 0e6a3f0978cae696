/*
 * Builds a Windows .ico file in memory and writes it in one go. WriteIconFile lays out a six-byte
 * header, then one sixteen-byte entry per image, then each image's data in order. Each entry
 * records its image's byte count and its offset, which is the start of the data area plus the
 * bytes appended so far. Images wider than 255 pixels are stored as PNG streams and smaller ones
 * as 32-bit bitmaps. Every number is written little-endian.
 */
#include "ui/icon_file.h"

#include <QBuffer>
#include <QFile>

#include <cstdint>

namespace {

constexpr int kDirectorySize = 6;
constexpr int kEntrySize = 16;
constexpr int kBitmapHeaderSize = 40;
constexpr int kLargestBitmap = 255; // 256 pixels go in as PNG

// The low byte goes first, so 0x1234 appends 0x34 and then 0x12.
void Put16(QByteArray& out, std::uint16_t value) {
    out.append(static_cast<char>(value & 0xFF));
    out.append(static_cast<char>(value >> 8));
}

// The low half goes first, so 0x00010002 appends the bytes 02 00 01 00.
void Put32(QByteArray& out, std::uint32_t value) {
    Put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(value >> 16));
}

// A bitmap entry: header, BGRA rows bottom-up, then the AND mask (all clear:
// the alpha channel says what is transparent).
QByteArray BitmapEntry(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    // Only the width is read, because the image is taken to be square.
    const int size = pixels.width();
    // The mask has one bit per pixel, and each row is padded to a multiple of four bytes. A
    // 16-pixel row gives (16+31)/32*4 = 4 bytes, and a 48-pixel row gives 8.
    const int maskRow = ((size + 31) / 32) * 4;
    QByteArray out;
    Put32(out, kBitmapHeaderSize);
    Put32(out, static_cast<std::uint32_t>(size));
    Put32(out, static_cast<std::uint32_t>(2 * size)); // the colours and the mask
    Put16(out, 1);                                    // planes
    Put16(out, 32);                                   // bits per pixel
    Put32(out, 0);                                    // no compression
    // The size counts four bytes per pixel plus the mask. A 32-pixel image gives 32*32*4 + 4*32 =
    // 4224.
    Put32(out, static_cast<std::uint32_t>(size * size * 4 + maskRow * size));
    for (int field = 0; field < 4; ++field) {
        Put32(out, 0); // resolution and palette: unused
    }
    // With a positive height, the bitmap rows are stored from the bottom up.
    for (int y = size - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < size; ++x) {
            // Format_ARGB32 is not premultiplied, so each pixel goes out as plain blue, green, red
            // and alpha.
            out.append(static_cast<char>(qBlue(row[x])));
            out.append(static_cast<char>(qGreen(row[x])));
            out.append(static_cast<char>(qRed(row[x])));
            out.append(static_cast<char>(qAlpha(row[x])));
        }
    }
    out.append(QByteArray(maskRow * size, '\0'));
    return out;
}

// The whole image is stored as one PNG stream, and the directory entry gives its byte count and
// offset like any other entry.
QByteArray PngEntry(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

bool WriteIconFile(const QString& path, std::span<const QImage> images) {
    QByteArray directory;
    QByteArray data;
    Put16(directory, 0);
    Put16(directory, 1); // an icon, not a cursor
    Put16(directory, static_cast<std::uint16_t>(images.size()));
    // The data area starts after the header and every entry. For five images, that is 6 + 16*5 =
    // 86.
    const auto dataStart = static_cast<std::uint32_t>(kDirectorySize + kEntrySize * images.size());
    for (const QImage& image : images) {
        const int size = image.width();
        // The width alone picks the storage: 256 goes to PNG, and 255 or less goes to a bitmap.
        const QByteArray entry = size > kLargestBitmap ? PngEntry(image) : BitmapEntry(image);
        directory.append(static_cast<char>(size > kLargestBitmap ? 0 : size)); // 0 means 256
        directory.append(static_cast<char>(size > kLargestBitmap ? 0 : size));
        directory.append(2, '\0'); // no palette, reserved
        // The colour planes and bits per pixel are the same for both kinds of entry.
        Put16(directory, 1);
        Put16(directory, 32);
        Put32(directory, static_cast<std::uint32_t>(entry.size()));
        // Each offset is the data start plus the bytes already gathered. With two 16-pixel bitmaps
        // of 40 + 1024 + 64 = 1128 bytes each, the data starts at 6 + 32 = 38, so they sit at 38
        // and 1166.
        Put32(directory, dataStart + static_cast<std::uint32_t>(data.size()));
        data.append(entry);
    }
    // The file is opened only after everything is built. The write succeeds only if the open works
    // and every byte is written in one call.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(directory + data) == directory.size() + data.size();
}
