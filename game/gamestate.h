// The game's screens as states on a stack. Each frame the topmost active
// state is updated and drawn; states change the stack themselves, from inside
// their own operations: push a screen over themselves, replace themselves,
// pop themselves, or hide the game loop under the menu and bring it back.
//
// An operation that changes the stack (ChangeState, PopState) deletes the
// state that runs: its caller returns at once afterwards, touches nothing of
// its state, and reports nonzero from HandleInput or UpdateWorld.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/runtime/application.h"
#include "game/assetmngr.h"
#include "game/drawhelper.h"
#include "game/gyinput.h"
#include "game/soundplayer.h"
#include "game/xmlreader.h"

class ClassDisplay;
class CGYGameSession;
class CGYGameStateStack;

// The game's screens are made with the session: they reach its input, its
// flags and its high scores through session_ without asking. The base alone
// is made without one (to read a string table): it then plays its sounds on
// a player of its own that was never opened and draws through a helper that
// has no display, so that what the states hold is always there.
class CGYGmStBase {
public:
    CGYGmStBase(CGYGameSession* session, CGYGameStateStack* stack, std::string language, std::string variant);
    virtual ~CGYGmStBase();
    CGYGmStBase(const CGYGmStBase&) = delete;
    CGYGmStBase& operator=(const CGYGmStBase&) = delete;

    // A state is pushed over this one or this one is hidden / this one runs again.
    virtual int32_t Pause() { return 0; }
    virtual int32_t Resume() { return 0; }
    // ReadInput, HandleInput, UpdateWorld, Animate; stops after a nonzero
    // HandleInput or UpdateWorld.
    virtual int32_t Update(uint32_t now, uint32_t elapsed);
    // 0, or -1 when a drawing step failed.
    virtual int32_t Render() = 0;
    // The list name, "-", the variant and ".xml", relative to the program folder.
    virtual int32_t LoadAssetList(const std::string& name);
    virtual int32_t LoadAssetListFromVORNPacket(const std::string& pack, const std::string& entry);
    virtual int32_t FreeAssets();
    virtual void ReadInput(uint32_t now) = 0;
    // Nonzero when the state changed the stack.
    virtual int32_t HandleInput(uint32_t now, uint32_t elapsed) = 0;
    virtual int32_t UpdateWorld(uint32_t now, uint32_t elapsed) { return (void)now, (void)elapsed, 0; }
    virtual int32_t Animate(uint32_t now, uint32_t elapsed) = 0;

    // Appends the "Text" of every "String" element, widened.
    int32_t LoadStringTable(irr::io::IrrXMLReader* reader);

    uint8_t active = 1;  // 0 while hidden under the menu

    CAssetMngr& GetAssets() { return assets_; }
    const std::vector<std::u16string>& GetStringTable() const { return strings_; }
    const std::string& GetLanguage() const { return language_; }
    const std::string& GetVariant() const { return variant_; }

protected:
    // What every screen asks of its frame: the clock's time (0 without a
    // clock), the menu input's latches reset (as a screen does when it opens
    // or returns), this frame's menu actions (none without a session), and
    // the last pen point taken and dropped.
    uint32_t Now() const;
    void ResetMenuInput();
    MenuActions ReadMenuActions(uint32_t now);
    void DropPointer();

    // The engine's part of type T from the session's services; null without
    // a session.
    template <typename T>
    T* Service() const {
        return services_ != nullptr ? services_->Get<T>() : nullptr;
    }
    // The display, read at each call: a screenless run takes it out of the
    // services while the states live. Null then, and without a session.
    ClassDisplay* Display() const { return Service<ClassDisplay>(); }

    CGYGameSession* session_;
    CGYGameStateStack* stack_;
    EngineServices* services_;

private:
    CSoundPlayer silentPlayer_;
    CDrawHelper blindDrawHelper_;

protected:
    CSoundPlayer& soundPlayer_;  // the session's, or silentPlayer_
    CDrawHelper& drawHelper_;    // the session's, or blindDrawHelper_
    CAssetMngr assets_;
    std::string language_;
    std::string variant_;
    std::vector<std::u16string> strings_;
};

class CGYGameStateStack {
public:
    CGYGameStateStack(CGYGameSession* session, std::string language);
    // Deletes the states topmost first.
    ~CGYGameStateStack();
    CGYGameStateStack(const CGYGameStateStack&) = delete;
    CGYGameStateStack& operator=(const CGYGameStateStack&) = delete;

    // A null state is never stored: ChangeState and PushState then leave
    // the stack as it is.
    void ChangeState(CGYGmStBase* state);
    void PushState(CGYGmStBase* state);
    void PopState();
    void HideTopState();
    void ResumeHiddenState();
    void DeleteHiddenState();
    CGYGmStBase* GetActiveState() const;
    void Update(uint32_t now, uint32_t elapsed);
    void Render();
    uint8_t IsRunning() const;
    void StopRunning();

    size_t GetCount() const { return states_.size(); }
    CGYGmStBase* GetState(size_t index) const { return index < states_.size() ? states_[index] : nullptr; }

private:
    void DeleteTop();

    std::string language_;
    CGYGameSession* session_;
    std::vector<CGYGmStBase*> states_;  // bottom first
};
