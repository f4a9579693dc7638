#include "core/window_fit.h"

#include <algorithm>

namespace quillary {

WindowFit fitWindow(Size document, Size minimumDocument, int menuBarHeight, Size workArea) {
    // A screen that reports no work area leaves the wanted size as it is.
    if (workArea.width <= 0 || workArea.height <= 0) workArea = {document.width, document.height + menuBarHeight};
    const int roomForDocument = std::max(1, workArea.height - menuBarHeight);
    WindowFit fit;
    fit.window.width = std::min(document.width, workArea.width);
    fit.window.height = std::min(document.height, roomForDocument) + menuBarHeight;
    fit.minimum.width = std::min(minimumDocument.width, fit.window.width);
    fit.minimum.height = std::min(minimumDocument.height, fit.window.height - menuBarHeight);
    return fit;
}

}  // namespace quillary
