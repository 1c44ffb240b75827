#pragma once

#include <QIcon>
#include <QPixmap>

// The pictures of the main window, drawn in code so the program needs no image files.
namespace pictures {

// The toolbar's image list: 1 "Measure" at rest, 2 "Open", 3 "Cal", 4 "Memory",
// 5 "Buttons", 6 "Measure" while logging.
QIcon toolbarImage(int index);

QPixmap triangle(int size); // ImaTriangle: the difference symbol
QPixmap link(int size);     // ImgBt
QIcon windowIcon();

} // namespace pictures
