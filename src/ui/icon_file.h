#pragma once
// A Windows icon file (.ico) holding one picture at several sizes, for the
// installer and the "Apps & features" entry.

#include <QImage>
#include <QString>

#include <span>

// Writes the images (square, 256 pixels at most) into one icon file: 32-bit
// bitmaps below 256 pixels, a PNG at 256, as Windows reads them. False when the
// file cannot be written.
bool WriteIconFile(const QString& path, std::span<const QImage> images);
