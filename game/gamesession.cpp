/*
 * Sets up what the screens share and turns file names into full paths. The constructor points the
 * high-score table at its file, then, when there are services, connects input, drawing and sound
 * to them. The path builders all start from ProgramFolder, which answers an empty string instead
 * of null when no start information exists.
 */
#include "game/gamesession.h"

#include <utility>

CGYGameSession::CGYGameSession(EngineServices* services, std::string language)
    : services_(services), language_(std::move(language)) {
    ClassString path;
    ClassFile* file = services_ != nullptr ? services_->Get<ClassFile>() : nullptr;
    if (file != nullptr) path = file->GetBaseFolder();
    path.Append("HS.dat");
    highScores_.CreateDefault(path);
    highScores_.Load(path);
    if (services_ != nullptr) {
        input_.Attach(services_->Get<InputManager>());
        drawHelper_.Attach(services_);
        soundPlayer_.Open(services_->Get<SoundManager>());
    }
}

const WCHAR* CGYGameSession::ProgramFolder() const {
    const StartInfo* info = services_ != nullptr ? services_->Get<StartInfo>() : nullptr;
    return info != nullptr ? info->programFolder : u"";
}

const WCHAR* CGYGameSession::BuildPath(const char* name, ClassString& out) const {
    out = ProgramFolder();
    if (name != nullptr) out.Append(name);
    return out.Get();
}

const WCHAR* CGYGameSession::BuildPathW(const WCHAR* name, ClassString& out) const {
    out = ProgramFolder();
    if (name != nullptr) out.Append(name);
    return out.Get();
}

char* CGYGameSession::BuildPathA(const char* name, char* buffer, uint32_t size) const {
    if (buffer == nullptr || size == 0) return buffer;
    uint32_t n = 0;
    const WCHAR* folder = ProgramFolder();
    // Every copy step keeps one byte free for the closing 0, so a size of 4 takes at most three
    // characters.
    for (; folder[n] != 0 && n + 1 < size; ++n) buffer[n] = static_cast<char>(folder[n] & 0xFF);
    // Testing n == 0 first keeps buffer[n - 1] inside the buffer.
    if ((n == 0 || buffer[n - 1] != '\\') && n + 1 < size) buffer[n++] = '\\';
    for (uint32_t i = 0; name != nullptr && name[i] != 0 && n + 1 < size; ++i) buffer[n++] = name[i];
    buffer[n] = 0;
    return buffer;
}
