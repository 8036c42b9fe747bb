/*
 * Holds the frame steps common to the screens and the stack that owns them. The stack passes
 * Update and Render to the topmost state whose active flag is set, and that state reads input,
 * acts on it, advances its world and animates. States are handed over as heap pointers and deleted
 * on removal or with the stack. A hidden state stays in the vector with active at 0, and the flag
 * is how it is found again.
 */
#include "game/gamestate.h"

#include <irrXML.h>

#include <cstring>
#include <utility>

#include "engine/runtime/classclock.h"
#include "game/gamesession.h"

// ---- the base state -------------------------------------------------------------------------

CGYGmStBase::CGYGmStBase(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                         std::string variant)
    : session_(session),
      stack_(stack),
      services_(session != nullptr ? session->GetServices() : nullptr),
      soundPlayer_(session != nullptr ? session->GetSoundPlayer() : silentPlayer_),
      drawHelper_(session != nullptr ? session->GetDrawHelper() : blindDrawHelper_),
      language_(std::move(language)),
      variant_(std::move(variant)) {}

// Calls assets_ directly: the derived part is already gone here, so a derived FreeAssets would not
// be reached.
CGYGmStBase::~CGYGmStBase() { assets_.FreeAllAssets(); }

int32_t CGYGmStBase::Update(uint32_t now, uint32_t elapsed) {
    ReadInput(now);
    // HandleInput may have popped this very state, and Animate would then run on a deleted object.
    if (HandleInput(now, elapsed) != 0) return 0;
    if (UpdateWorld(now, elapsed) != 0) return 0;
    Animate(now, elapsed);
    return 0;
}

int32_t CGYGmStBase::LoadAssetList(const std::string& name) {
    assets_.SetOwners(session_, &soundPlayer_);
    assets_.LoadAssetListFromFile(name + "-" + variant_ + ".xml");
    return 0;
}

int32_t CGYGmStBase::LoadAssetListFromVORNPacket(const std::string& pack, const std::string& entry) {
    if (ClassClock* clock = Service<ClassClock>()) clock->Update();
    assets_.SetOwners(session_, &soundPlayer_);
    assets_.LoadAssetListFromVORNPacket(pack, entry);
    return 0;
}

uint32_t CGYGmStBase::Now() const {
    const ClassClock* clock = Service<ClassClock>();
    return clock != nullptr ? clock->GetTime() : 0;
}

void CGYGmStBase::ResetMenuInput() {
    if (session_ != nullptr) session_->GetInput().ReadMenuInput(Now(), 1);
}

MenuActions CGYGmStBase::ReadMenuActions(uint32_t now) {
    return session_ != nullptr ? *session_->GetInput().ReadMenuInput(now, 0) : MenuActions{};
}

void CGYGmStBase::DropPointer() {
    if (session_ == nullptr) return;
    session_->GetInput().TakePointerX();
    session_->GetInput().TakePointerY();
}

int32_t CGYGmStBase::FreeAssets() {
    assets_.FreeAllAssets();
    return 0;
}

int32_t CGYGmStBase::LoadStringTable(irr::io::IrrXMLReader* reader) {
    while (reader != nullptr && reader->read()) {
        const char* name = reader->getNodeName();
        if (reader->getNodeType() != irr::io::EXN_ELEMENT || name == nullptr || std::strcmp(name, "String") != 0) {
            continue;
        }
        // An element without "Text" takes no index, so the strings after it move down by one. A
        // second call appends to the table instead of replacing it.
        const char* text = reader->getAttributeValue("Text");
        if (text == nullptr) continue;
        std::u16string wide;
        // Each byte becomes one 16-bit unit. Without the uint8_t step a signed char 0xE9 would
        // widen to 0xFFE9 instead of 0x00E9.
        for (const char* p = text; *p != 0; ++p) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(*p)));
        strings_.push_back(std::move(wide));
    }
    return 0;
}

// ---- the stack ----------------------------------------------------------------------------------

CGYGameStateStack::CGYGameStateStack(CGYGameSession* session, std::string language)
    : language_(std::move(language)), session_(session) {}

CGYGameStateStack::~CGYGameStateStack() {
    while (!states_.empty()) DeleteTop();
}

// Removed before it is deleted, so that nothing its destructor does finds it
// on the stack.
void CGYGameStateStack::DeleteTop() {
    CGYGmStBase* top = states_.back();
    states_.pop_back();
    delete top;
}

// Replaces the last entry, active or not, and the state beneath hears neither Pause nor Resume.
// The new state is built before the old one is deleted, so both exist for a moment.
void CGYGameStateStack::ChangeState(CGYGmStBase* state) {
    if (state == nullptr) return;
    if (!states_.empty()) DeleteTop();
    states_.push_back(state);
}

void CGYGameStateStack::PushState(CGYGmStBase* state) {
    if (state == nullptr) return;
    // Must come before push_back, after which GetActiveState would find the new state instead of
    // the one being covered.
    if (CGYGmStBase* active = GetActiveState()) active->Pause();
    states_.push_back(state);
}

void CGYGameStateStack::PopState() {
    if (states_.empty()) return;
    DeleteTop();
    // Hidden states are passed over: with a menu, a hidden game loop and a screen on top, popping
    // the screen resumes the menu.
    if (CGYGmStBase* active = GetActiveState()) active->Resume();
}

void CGYGameStateStack::HideTopState() {
    // Something has to run in place of the hidden state, so a lone state cannot be hidden.
    if (states_.size() < 2) return;
    CGYGmStBase* top = states_.back();
    top->Pause();
    top->active = 0;
    states_[states_.size() - 2]->Resume();
}

void CGYGameStateStack::ResumeHiddenState() {
    // The index is tested and then lowered, so it runs from size - 1 down to 0 without wrapping
    // below zero inside the body.
    for (size_t i = states_.size(); i-- > 0;) {
        if (states_[i]->active) continue;
        states_[i]->Resume();
        states_[i]->active = 1;
        if (i > 0) states_[i - 1]->Pause();
        return;
    }
}

// Nobody is paused or resumed, because removing an inactive state leaves the running one
// unchanged. As in DeleteTop, the entry leaves the vector before the delete.
void CGYGameStateStack::DeleteHiddenState() {
    for (size_t i = states_.size(); i-- > 0;) {
        if (states_[i]->active) continue;
        CGYGmStBase* hidden = states_[i];
        states_.erase(states_.begin() + std::ptrdiff_t(i));
        delete hidden;
        return;
    }
}

CGYGmStBase* CGYGameStateStack::GetActiveState() const {
    for (size_t i = states_.size(); i-- > 0;) {
        if (states_[i]->active) return states_[i];
    }
    return nullptr;
}

void CGYGameStateStack::Update(uint32_t now, uint32_t elapsed) {
    // The pointer is not used after the call, since the state may have deleted itself. Render
    // looks the active state up afresh and so draws whichever screen took over.
    if (CGYGmStBase* active = GetActiveState()) active->Update(now, elapsed);
}

void CGYGameStateStack::Render() {
    if (CGYGmStBase* active = GetActiveState()) active->Render();
}

uint8_t CGYGameStateStack::IsRunning() const { return session_ != nullptr ? session_->running : 0; }

void CGYGameStateStack::StopRunning() {
    if (session_ != nullptr) session_->running = 0;
}
