/*
 * Keeps the settings in one static record, reset in place so earlier pointers stay valid.
 */
#include "model/settings.h"

RenderOptions* renderOptions = nullptr;

void initRenderOptions() {
    static RenderOptions options;
    options = RenderOptions{};
    renderOptions = &options;
}
