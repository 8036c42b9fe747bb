/*
 * Passes slot requests on to a SoundManager after checking the slot, and keeps its own clock for
 * each slot beside it. Open supplies the manager the other methods use; until then the loads
 * report -1 and the plays and stops have no effect. Starting a slot zeroes its clock and Tick
 * moves all the clocks on, so a time is only as fine as the caller's ticks. Stopping or unloading
 * leaves the clock running: it tells how long ago the slot was started, not whether it still
 * sounds.
 */
#include "game/soundplayer.h"

#include "engine/runtime/classfile.h"
#include "engine/runtime/classmemory.h"

namespace {

// The limit is compared before adding, since the sum itself could wrap round to a small time:
// 0xFFFFFFF0 with 32 elapsed is above 0xFFFFFFDF, so the result is the limit.
uint32_t AddSaturated(uint32_t time, uint32_t elapsed) {
    return time > kSoundLongFinished - elapsed ? kSoundLongFinished : time + elapsed;
}

}  // namespace

CSoundPlayer::CSoundPlayer() {
    for (uint32_t& time : effectTimes_) time = kSoundLongFinished;
    for (uint32_t& time : musicTimes_) time = kSoundLongFinished;
}

int32_t CSoundPlayer::Open(SoundManager* manager) {
    manager_ = manager;
    if (manager_ == nullptr || manager_->Open() != 0) return -1;
    return 0;
}

int32_t CSoundPlayer::Close() {
    if (manager_ != nullptr) manager_->Close();
    return 0;
}

void CSoundPlayer::Tick(uint32_t elapsed) {
    for (uint32_t& time : effectTimes_) time = AddSaturated(time, elapsed);
    for (uint32_t& time : musicTimes_) time = AddSaturated(time, elapsed);
}

int32_t CSoundPlayer::LoadMusic(int32_t slot, const ClassString& path) {
    if (manager_ == nullptr || !IsMusicSlot(slot)) return -1;
    ClassFile file;
    if (!file.Open(path.Get(), FILE_READ | FILE_RESERVED)) return -1;
    const uint32_t size = file.GetSize(nullptr);
    // An empty file leaves block null and so takes the same failure exit as a failed allocation or
    // a short read.
    void* block = size != 0 ? ClassMemory::Alloc(size) : nullptr;
    if (block == nullptr || file.ReadBytes(block, size) != size) {
        ClassMemory::Free(block);
        file.Close();
        return -1;
    }
    file.Close();
    // On success the slot owns the block; on failure it stays ours.
    if (manager_->LoadMusic(uint32_t(slot), block, size) != 0) {
        ClassMemory::Free(block);
        return -1;
    }
    return 0;
}

// Ownership goes as in LoadMusic: the slot takes data only on success, so after -1 the block is
// still the caller's.
int32_t CSoundPlayer::LoadMusicFromMemory(int32_t slot, void* data, uint32_t size) {
    if (manager_ == nullptr || !IsMusicSlot(slot)) return -1;
    return manager_->LoadMusic(uint32_t(slot), data, size) == 0 ? 0 : -1;
}

int32_t CSoundPlayer::LoadSoundEffect(int32_t slot, const ClassString& path) {
    if (manager_ == nullptr || !IsEffectSlot(slot)) return -1;
    return manager_->LoadSoundFile(uint32_t(slot), path.Get()) == 0 ? 0 : -1;
}

int32_t CSoundPlayer::LoadSoundEffectFromMemory(int32_t slot, void* data, uint32_t size) {
    if (manager_ == nullptr || !IsEffectSlot(slot)) return -1;
    return manager_->LoadSound(uint32_t(slot), data, size) == 0 ? 0 : -1;
}

int32_t CSoundPlayer::UnloadMusic(int32_t slot) {
    if (manager_ == nullptr || !IsMusicSlot(slot)) return 0;
    // Stopped first, so that the slot is not playing from the data about to be freed.
    manager_->ControlMusic(uint32_t(slot), 0, 0);
    return int32_t(manager_->FreeMusic(uint32_t(slot)));
}

int32_t CSoundPlayer::UnloadSoundEffect(int32_t slot) {
    if (manager_ == nullptr || !IsEffectSlot(slot)) return 0;
    manager_->ControlSound(uint32_t(slot), 0, 0);
    return int32_t(manager_->FreeSound(uint32_t(slot)));
}

int32_t CSoundPlayer::PlaySoundEffect(int32_t slot, uint8_t loop) {
    if (manager_ == nullptr || !IsEffectSlot(slot)) return 0;
    manager_->PlaySound(uint32_t(slot), 0, 0, loop, 0, 0);
    // Restarts the clock even when the slot was already playing, and whatever PlaySound answers.
    effectTimes_[slot] = 0;
    return 0;
}

int32_t CSoundPlayer::StopSoundEffect(int32_t slot) {
    if (manager_ != nullptr && IsEffectSlot(slot)) manager_->ControlSound(uint32_t(slot), 0, 0);
    return 0;
}

int32_t CSoundPlayer::StopAllSoundEffects() {
    if (manager_ != nullptr) manager_->ControlAllSounds(0, 0);
    return 0;
}

int32_t CSoundPlayer::SetSoundEffectsVolume(int32_t volume) {
    // Kept as given, unclamped and even with no manager, so the getter returns the game's own
    // value. The manager gets the scaled one: 50 becomes 127 (0.5 x 255, cut toward zero).
    soundVolume_ = volume;
    if (manager_ != nullptr) manager_->SetSoundVolume(ScaleVolume(volume));
    return 0;
}

uint32_t CSoundPlayer::GetSoundEffectTime(int32_t slot) const {
    return IsEffectSlot(slot) ? effectTimes_[slot] : kSoundLongFinished;
}

int32_t CSoundPlayer::PlayMusic(int32_t slot, uint8_t loop, uint32_t flags) {
    if (manager_ == nullptr || !IsMusicSlot(slot)) return -1;
    manager_->PlayMusic(uint32_t(slot), loop, flags, 0);
    musicTimes_[slot] = 0;
    return -1;
}

int32_t CSoundPlayer::StopMusic(int32_t slot) {
    if (manager_ != nullptr && IsMusicSlot(slot)) manager_->ControlMusic(uint32_t(slot), 0, 0);
    return 0;
}

int32_t CSoundPlayer::StopAllMusic() {
    if (manager_ != nullptr) manager_->ControlAllMusic(0, 0);
    return 0;
}

int32_t CSoundPlayer::SetMusicVolume(int32_t volume) {
    musicVolume_ = volume;
    if (manager_ != nullptr) manager_->SetMusicVolume(ScaleVolume(volume));
    return 0;
}

uint32_t CSoundPlayer::GetMusicTime(int32_t slot) const {
    return IsMusicSlot(slot) ? musicTimes_[slot] : kSoundLongFinished;
}
