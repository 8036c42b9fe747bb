#include "engine/graphics/display.h"

#include "engine/runtime/application.h"

uint32_t ClassDisplay::Open(PlatformInstance* platform, WindowConfig* windowConfig, EngineServices* services) {
    (void)windowConfig;
    services_ = services;
    if (platform == nullptr || platform->GetWindow() == nullptr) return RESULT_BADARG;
    Close();
    const DisplayConfig* config = services != nullptr ? services->Get<DisplayConfig>(SERVICE_DISPLAYCONFIG) : nullptr;
    if (config != nullptr) {
        fullScreen = config->fullScreen;
        orientation = config->rotation < 4 ? config->rotation : 0;
    }
    settingReset = windowChangePending = presentBlocker = 0;
    suspended_ = false;
    open_ = true;
    return RESULT_OK;
}

uint8_t ClassDisplay::SetOrientation(uint8_t orientationCode) {
    if (!open_) return 0;
    if (orientationCode >= 6) orientationCode = defaultOrientation;
    if (orientationCode > 3) orientationCode = 0;
    orientation = orientationCode;
    settingReset = 0;
    return 1;
}
