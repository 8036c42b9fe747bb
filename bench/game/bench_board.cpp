// The board's frame beside the bare copy of the level background, on the
// generated asset set and a 16-bit screen as on the device. The board holds
// 40 gems (every disc cell), its five discs stand at five different angles
// with one of them in the middle of a turn, and the line of slot 0 is
// exploding: the board's update, its turn step and its drawing are timed
// together, then the level background drawn alone; the summary gives both
// per frame and their ratio.
//
// No rule of play reaches this board (no disc may turn while a line
// clears), so the scene is laid out field by field, afresh before every
// timed frame, so that each frame does the same work.
#include <benchmark/benchmark.h>
#include <host/harness.h>
#include <stdlib.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/engine/benchcommon.h"
#include "bench/game/boardscene.h"
#include "engine/graphics/display.h"
#include "engine/loaders/formatloader.h"
#include "engine/runtime/application.h"
#include "engine/runtime/platform.h"
#include "engine/runtime/platformio.h"
#include "game/assetmngr.h"
#include "game/disc.h"
#include "game/gamesession.h"

// The engine's factory: this program never starts the application.
ClassApplication* CreateApplication(AppStartInfo*) { return nullptr; }

namespace {

constexpr uint32_t kFrameTime = 16;

// The emulated device with an opened 16-bit display, the engine parts the
// game reaches, a session, and the game loop's assets from the generated
// set (reached through a link in a temporary program folder, so that the
// session's own files stay out of the build).
class Device {
public:
    bool Open(std::string* error) {
        const std::filesystem::path set = std::filesystem::path(VORN_PROGRAM_FOLDER) / "Assets-QVGA-P";
        if (!std::filesystem::is_directory(set)) return *error = "the generated asset set is missing", false;
        std::string pattern = (std::filesystem::temp_directory_path() / "vorn-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return *error = "no temporary folder", false;
        folder_ = pattern;
        std::filesystem::create_directory_symlink(set, folder_ / "Assets-QVGA-P");

        host::ResetDevice();
        host::ScreenConfig screen;
        screen.width = 240;
        screen.height = 320;
        screen.bits = 16;
        if (!host::ConfigureScreen(screen, error)) return false;
        host::SetProgramFolder(folder_.string() + "/");

        config_.width = 240;
        config_.height = 320;
        config_.bits = 16;
        config_.drawingFormat = PIXFMT_565;
        config_.surfaceMemory = 1;
        config_.fullScreen = 1;
        config_.driverBlits = 1;
        config_.storedPreRotated = 1;
        services.words[SERVICE_MEMORY] = &memory_;
        services.words[SERVICE_DISPLAYCONFIG] = &config_;
        services.words[SERVICE_FRAMEWORKCONFIG] = &framework_;
        services.words[SERVICE_SOUND] = &sound_;
        services.words[SERVICE_INPUT] = &input_;
        services.words[SERVICE_CLOCK] = &clock_;
        services.words[SERVICE_FILE] = &file_;
        services.words[SERVICE_INIFILE] = &ini_;
        services.words[SERVICE_STARTINFO] = &startInfo_;
        std::u16string programFolder = host::Widen(folder_.string() + "/");
        for (char16_t& c : programFolder) c = c == u'/' ? u'\\' : c;
        for (size_t i = 0; i < programFolder.size() && i < 511; ++i) startInfo_.programFolder[i] = programFolder[i];

        platform_ = PlatformInstance::Create(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)));
        if (platform_ == nullptr) return *error = "no platform object", false;
        WNDCLASSW wc{};
        wc.lpfnWndProc = &PlatformInstance::WindowProc;
        wc.lpszClassName = u"benchboard";
        RegisterClassW(&wc);
        HWND window = CreateWindowExW(0, u"benchboard", u"Board", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                                      nullptr, platform_);
        if (window == nullptr) return *error = "no window", false;
        SetForegroundWindow(window);
        display = std::make_unique<ClassDisplay>();
        services.words[SERVICE_DISPLAY] = display.get();
        if (display->Open(platform_, nullptr, &services) != 0) return *error = "the display does not open", false;
        if (InstallFormatLoaders(display.get()) != 1) return *error = "no image loaders", false;

        session = std::make_unique<CGYGameSession>(&services, "EN");
        assets.SetOwners(session.get(), &session->GetSoundPlayer());
        if (assets.LoadAssetListFromFile("Assets-QVGA-P/GYGmStGameLoopAssetListBaked-QVGA-P.xml") != 0)
            return *error = "the game loop's asset list does not open", false;
        return true;
    }

    ~Device() {
        assets.DeleteElement("GyrellMasterMusic");  // kept past its state otherwise
        assets.FreeAllAssets();
        session.reset();
        sound_.Close();
        display.reset();
        if (platform_ != nullptr) {
            if (platform_->GetWindow() != nullptr) DestroyWindow(platform_->GetWindow());
            platform_->~PlatformInstance();
            PlatformFree(platform_);
        }
        host::ResetDevice();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }

    EngineServices services{};
    std::unique_ptr<ClassDisplay> display;
    std::unique_ptr<CGYGameSession> session;
    CAssetMngr assets;

private:
    std::filesystem::path folder_;
    DisplayConfig config_{};
    FrameworkConfig framework_{};
    ClassMemory memory_;
    SoundManager sound_;
    InputManager input_;
    ClassClock clock_;
    ClassFile file_;
    IniFile ini_;
    StartInfo startInfo_{};
    PlatformInstance* platform_ = nullptr;
};

constexpr double kScreenPixels = 240.0 * 320.0;

Device* gDevice = nullptr;
std::unique_ptr<CDisc> gDisc;

void RegisterAll() {
    gDevice = new Device;
    std::string error;
    if (!gDevice->Open(&error)) {
        std::fprintf(stderr, "bench_board: %s\n", error.c_str());
        return;
    }
    gDisc = std::make_unique<CDisc>();
    gDisc->Init(&gDevice->services, nullptr, &gDevice->assets);
    CDrawHelper* draw = &gDevice->session->GetDrawHelper();
    CAssetMngr* assets = &gDevice->assets;
    CDiscTestAccess::Arrange(*gDisc, true);
    if (gDisc->Render(draw, assets, 0) != 0) {
        std::fprintf(stderr, "bench_board: the board does not draw\n");
        return;
    }
    const auto step = [] {
        const NewGemEvent none{};
        uint32_t points = 0;
        uint8_t enable = 0, disable = 0;
        gDisc->Update(kFrameTime, 0, &none, &points, &enable, &disable);
        gDisc->UpdateRotation(&enable);
    };
    const auto arrange = [] { CDiscTestAccess::Arrange(*gDisc, true); };
    benchcommon::Register("BoardFrame", kScreenPixels, arrange, [step, draw, assets] {
        step();
        benchmark::DoNotOptimize(gDisc->Render(draw, assets, 0));
    });
    benchcommon::Register("BoardUpdateOnly", kScreenPixels, arrange, step);

    CStaticImageAsset* background = assets->GetImage("LEVEL_BACKGROUND_01");
    if (background == nullptr || background->surface == nullptr) return;
    const RECT rect = background->GetRect();
    benchcommon::Register("BackgroundCopy", kScreenPixels, nullptr, [draw, background, rect] {
        benchmark::DoNotOptimize(draw->DrawImage(background->surface, &rect, 0.0f, 255, 0x10000));
    });
}

void Summary(const benchcommon::Collector& collector) {
    const double frame = collector.Figure("BoardFrame");
    const double copy = collector.Figure("BackgroundCopy");
    if (frame <= 0 || copy <= 0) {
        std::printf("  not measured (filtered out)\n");
        return;
    }
    // Every figure counts the screen's pixels once a call.
    std::printf("  %-44s %8.1f us\n", "board frame (update, turn, drawing)", kScreenPixels / frame);
    const double update = collector.Figure("BoardUpdateOnly");
    if (update > 0) std::printf("  %-44s %8.1f us\n", "  of which the update and turn", kScreenPixels / update);
    std::printf("  %-44s %8.1f us\n", "level background copy alone", kScreenPixels / copy);
    std::printf("  %-44s %8.1fx\n", "ratio of the frame to the copy", copy / frame);
}

void Release() {
    gDisc.reset();
    delete gDevice;
    gDevice = nullptr;
}

const benchcommon::SuiteAdder kSuite({"The board's frame beside the level background copy", RegisterAll, Summary,
                                      Release});

}  // namespace

int main(int argc, char** argv) { return benchcommon::RunSuites(argc, argv); }
