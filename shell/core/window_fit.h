#pragma once
// The window's first size: the wanted document area with the menu bar on top,
// made smaller where the screen's work area (the screen without its panels)
// has less room; the minimum shrinks with it so the window always fits.
namespace quillary {

struct Size {
    int width = 0, height = 0;
};

struct WindowFit {
    Size window;   // the whole window: menu bar and document
    Size minimum;  // the document's smallest size
};

WindowFit fitWindow(Size document, Size minimumDocument, int menuBarHeight, Size workArea);

}  // namespace quillary
