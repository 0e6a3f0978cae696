#pragma once
// The window's picture and the program's icon, drawn rather than shipped: an
// instrument with a download arrow.

#include <QPixmap>

QPixmap ProgramPicture(int size);
