#pragma once
// The drawings behind the form's icon and pictures, as pixels.
#include "pictures/pixels.h"

namespace employee::artwork {

// 50 x 50: white shapes on a blue ground.
pictures::Pixels drawIcon();

// 1024 x 768: a desktop with a data-entry application's main window open on it.
pictures::Pixels drawDesktop();

// 996 x 950: the design of an online shop's home page.
pictures::Pixels drawShopPage();

} // namespace employee::artwork
