#pragma once
// The window's picture and the program's icon, drawn rather than shipped: an
// instrument with a download arrow. The installed icon files are drawn by the
// same code (quen_icon_files), so the menus show what the window shows.

#include <QImage>
#include <QPixmap>

// The drawing as an image: needs no running application.
QImage ProgramImage(int size);

QPixmap ProgramPicture(int size);
