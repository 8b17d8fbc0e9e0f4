#pragma once

#include "core/ordered_json.h"
#include "features/canvas/views/excalidraw_screen.h"

namespace vantorel::canvas {

// What a captured scene becomes and where it goes: a copy of the host's last
// record with the scene as its content, handed to the host. Shared with the
// work that may end after the screen is gone.
struct ExcalidrawScreen::HandOver {
    CanvasModel viewCanvas;   // the record the host gave last
    CanvasModel shown;        // the record shown and last handed over
    OnCanvasUpdated callback;

    void give(const OrderedJson& scene)
    {
        CanvasModel record = viewCanvas.copyWith({});
        record.setExcalidrawContent(scene);
        shown = record;
        if (callback)
            callback(record);
    }
    // The previous scene once more, as a change made now.
    void giveAgain()
    {
        CanvasModel record = viewCanvas.copyWith({.content = shown.content});
        shown = record;
        if (callback)
            callback(record);
    }
};

} // namespace vantorel::canvas
