/*
 * Keeps elements in one heap block that grows on demand, and builds a zero-terminated wide string
 * on top of it. Growth goes through GrowInSteps, which alone replaces the block, so a pointer into
 * the data is good only until the next growing call. The string code counts its terminator in
 * used_, so a text of n characters has used_ equal to n + 1. Requests that cannot be served end in
 * a Scratch() pointer, a 0 result or no change of the text.
 */
#include "engine/runtime/classbuffer.h"

#include "engine/runtime/classmemory.h"
#include "engine/runtime/classstring.h"

#include <cstring>
#include <functional>
#include <type_traits>

// ---- ClassBuffer ------------------------------------------------------------

ClassBuffer::ClassBuffer(uint32_t elementSize) : elementSize_(elementSize == 0 ? 1 : elementSize) {}

ClassBuffer::~ClassBuffer() { Free(); }

void ClassBuffer::Free() {
    ClassMemory::Free(data_);
    data_ = nullptr;
    allocated_ = 0;
    used_ = 0;
}

// growStep_ is in bytes; a step smaller than one element counts as one element, which also keeps
// the division in GrowInSteps away from zero.
uint8_t ClassBuffer::Grow(uint32_t n) {
    uint32_t step = growStep_ / elementSize_;
    return GrowInSteps(n, step == 0 ? 1 : step);
}

// Makes index n usable, so callers pass the highest index they will write, not a count. With a
// step of 16, n = 15 gives 16 elements and n = 16 gives 32. A block that is not growable still
// gets its first allocation. When growing an existing block fails for size or memory, the old
// contents are freed too.
uint8_t ClassBuffer::GrowInSteps(uint32_t n, uint32_t stepElements) {
    if (data_ != nullptr) {
        if (!growable_) return 0;
        if (GetAllocatedElements() > n) return 1;
    }
    // Whole steps, always more than n elements.
    uint64_t elements = (static_cast<uint64_t>(stepElements) + n) / stepElements * stepElements;
    uint64_t bytes = elements * elementSize_;
    if (bytes > UINT32_MAX) {
        if (data_ != nullptr) Free();
        return 0;
    }
    if (data_ == nullptr) {
        data_ = ClassMemory::Alloc(static_cast<uint32_t>(bytes));
        used_ = 0;
        if (data_ == nullptr) return 0;
        allocated_ = static_cast<uint32_t>(bytes);
        return 1;
    }
    void* grown = ClassMemory::ReAlloc(data_, static_cast<uint32_t>(bytes));
    if (grown == nullptr) {
        Free();
        return 0;
    }
    data_ = grown;
    allocated_ = static_cast<uint32_t>(bytes);
    return 1;
}

// ---- ClassWideBuffer --------------------------------------------------------

ClassWideBuffer::~ClassWideBuffer() = default;

// Growing to i is enough, since Grow leaves more than i elements.
WCHAR* ClassWideBuffer::At(int32_t index) {
    if (index < 0) return Scratch();
    uint32_t i = static_cast<uint32_t>(index);
    if (data_ != nullptr && i < GetAllocatedElements()) return Data() + i;
    if (growable_ && growOnAccess_ && Grow(i)) return Data() + i;
    return Scratch();
}

// ---- ClassString ------------------------------------------------------------

namespace {

// The cast through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
WCHAR Widen(char c) { return static_cast<WCHAR>(static_cast<unsigned char>(c)); }
WCHAR Widen(WCHAR c) { return c; }

template <typename Char>
uint32_t Length(const Char* text) {
    uint32_t n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

}  // namespace

ClassString::~ClassString() = default;

template <typename Char>
bool ClassString::OwnText(const Char* text, size_t* offset) const {
    if constexpr (std::is_same_v<Char, WCHAR>) {
        const WCHAR* begin = Data();
        if (begin == nullptr) return false;
        const WCHAR* end = begin + GetAllocatedElements();
        // std::less orders pointers even when they belong to different blocks, where a plain < is
        // unspecified.
        if (std::less<const WCHAR*>()(text, begin) || !std::less<const WCHAR*>()(text, end)) return false;
        *offset = static_cast<size_t>(text - begin);
        return true;
    } else {
        (void)text;
        (void)offset;
        return false;
    }
}

// The terminator counts as reachable; unlike the wide buffer's access, this never grows the block.
WCHAR* ClassString::At(int32_t index) {
    if (index >= 0 && data_ != nullptr && static_cast<uint32_t>(index) < used_) return Data() + index;
    return Scratch();
}

template <typename Char>
void ClassString::SetText(const Char* text) {
    uint32_t length = Length(text);
    if (length == 0) {
        Truncate(0);
        return;
    }
    // The text may lie inside this string's own data (a piece of itself):
    // keep its offset in case growing moves the block.
    size_t offset = 0;
    bool own = OwnText(text, &offset);
    // A step of 1 allocates exactly the text and its terminator: "abc" asks for n = 3 and a fresh
    // block gets 4 elements.
    if (!GrowInSteps(length, 1)) return;
    if (own) {
        std::memmove(Data(), Data() + offset, length * sizeof(WCHAR));
    } else {
        WCHAR* out = Data();
        for (uint32_t i = 0; i < length; ++i) out[i] = Widen(text[i]);
    }
    Data()[length] = 0;
    used_ = length + 1;
}

void ClassString::Set(const char* text) { SetText(text); }
void ClassString::Set(const WCHAR* text) { SetText(text); }

void ClassString::Set(const ClassString& other) {
    if (&other == this) return;
    SetText(other.Get());
}

const WCHAR* ClassString::Get() const {
    if (data_ == nullptr || used_ == 0) return Scratch();
    WCHAR* text = Data();
    // A caller can overwrite the terminator through the pointer from At, so it is restored before
    // the text is handed out.
    if (text[used_ - 1] != 0) text[used_ - 1] = 0;
    return text;
}

// Writing 0 cuts the text at index; writing at the terminator appends one character. For "ab",
// index 2 with 'c' stores 'c' at 2 and 0 at 3, and used_ becomes 4. Indexes past the terminator
// are ignored.
void ClassString::SetChar(int32_t index, WCHAR character) {
    if (index < 0) return;
    uint32_t i = static_cast<uint32_t>(index);
    uint32_t end = TerminatorIndex();
    if (i > end) return;
    if (character == 0) {
        if (data_ == nullptr) return;
        Data()[i] = 0;
        used_ = i + 1;
    } else if (i < end) {
        Data()[i] = character;
    } else {
        if (!Grow(end + 1)) return;
        Data()[end] = character;
        Data()[end + 1] = 0;
        used_ = end + 2;
    }
}

// Answers 1 only when something was added, so an empty or null text gives 0 just as a failed
// growth does.
template <typename Char>
uint8_t ClassString::AppendText(const Char* text) {
    uint32_t length = Length(text);
    if (length == 0) return 0;
    uint32_t end = TerminatorIndex();
    // Appending a piece of this string itself: the block may move.
    size_t offset = 0;
    bool own = OwnText(text, &offset);
    if (!Grow(end + length)) return 0;
    WCHAR* out = Data() + end;
    if (own) {
        // Appending "ab" to itself overwrites the source's terminator at index 2, which is
        // harmless because length was measured beforehand.
        std::memmove(out, Data() + offset, length * sizeof(WCHAR));
    } else {
        for (uint32_t i = 0; i < length; ++i) out[i] = Widen(text[i]);
    }
    out[length] = 0;
    used_ = end + length + 1;
    return 1;
}

uint8_t ClassString::Append(const char* text) { return AppendText(text); }
uint8_t ClassString::Append(const WCHAR* text) { return AppendText(text); }
