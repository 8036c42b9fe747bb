/*
 * Checks how the growable byte and wide buffers obtain, keep and release storage, and how
 * ClassString builds terminated text on top of the wide one. Buffers grow in steps of 256 bytes,
 * whereas setting a string sizes its storage exactly, and the tests pin down both through the
 * allocated and used counts. The host can make the next allocation fail and can count live blocks;
 * with these the tests follow the error paths and look for leaks. Across them runs one rule: a
 * failed growth drops the old contents and leaves an empty object that can be used again.
 */
#include "engine/runtime/classbuffer.h"
#include "engine/runtime/classstring.h"

#include <host/harness.h>

#include <gtest/gtest.h>

#include <string>

namespace {

class StringTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDevice(); }
    // Clears a forced failure that a test armed but did not use up, so it cannot strike an
    // allocation in the next test.
    void TearDown() override { host::FailAllocation(0); }

    static std::u16string Text(const ClassString& s) { return s.Get(); }
};

// ---- ClassBuffer / ClassWideBuffer growth ------------------------------------

TEST_F(StringTest, GrowRoundsUpToWholeStepsAndAlwaysHoldsMoreThanN) {
    struct Case {
        uint32_t n;
        uint32_t bytes;  // allocated for a byte buffer
        uint32_t wideElements;
    };
    // The argument acts as an index that must become valid, so an exact multiple needs a further
    // step: 255 fits in 256 bytes, but 256 needs 512. A wide step is 128 elements of two bytes, so
    // 127 takes one step, 128 takes two and 256 takes three.
    const Case cases[] = {
        {0, 256, 128}, {1, 256, 128}, {127, 256, 128}, {128, 256, 256}, {255, 256, 256}, {256, 512, 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        ClassBuffer bytes;
        ASSERT_EQ(bytes.Grow(c.n), 1);
        EXPECT_EQ(bytes.GetAllocatedBytes(), c.bytes);
        EXPECT_EQ(bytes.GetUsed(), 0u);
        ClassWideBuffer wide;
        ASSERT_EQ(wide.Grow(c.n), 1);
        EXPECT_EQ(wide.GetAllocatedElements(), c.wideElements);
        EXPECT_GT(wide.GetAllocatedElements(), c.n);
    }
}

TEST_F(StringTest, GrowKeepsDataAndDoesNotReallocateWhenRoomRemains) {
    ClassBuffer buffer;
    ASSERT_EQ(buffer.Grow(10), 1);
    auto* data = static_cast<uint8_t*>(buffer.GetData());
    for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i);
    // The buffer does not notice writes made through the pointer; the used count has to be set by
    // hand.
    buffer.SetUsed(256);
    EXPECT_EQ(buffer.Grow(255), 1);
    EXPECT_EQ(buffer.GetData(), data);
    EXPECT_EQ(buffer.GetAllocatedBytes(), 256u);

    ASSERT_EQ(buffer.Grow(256), 1);
    EXPECT_EQ(buffer.GetAllocatedBytes(), 512u);
    EXPECT_EQ(buffer.GetUsed(), 256u);
    // Growing may move the block, so the pointer has to be fetched again.
    data = static_cast<uint8_t*>(buffer.GetData());
    for (int i = 0; i < 256; ++i) ASSERT_EQ(data[i], i);
}

TEST_F(StringTest, NonGrowableBufferAnswersZeroOnceItHoldsData) {
    ClassBuffer buffer;
    buffer.SetGrowable(0);
    ASSERT_EQ(buffer.Grow(0), 1) << "the first allocation is still made";
    // The refusal does not look at the room left: 100 would fit in the 256 bytes already there and
    // still answers 0.
    EXPECT_EQ(buffer.Grow(100), 0);
    EXPECT_EQ(buffer.Grow(256), 0);
    EXPECT_EQ(buffer.GetAllocatedBytes(), 256u);
    EXPECT_NE(buffer.GetData(), nullptr);
}

TEST_F(StringTest, FailedReallocationEmptiesTheBufferWithoutLeaking) {
    size_t before = host::LiveAllocations();
    {
        ClassBuffer buffer;
        ASSERT_EQ(buffer.Grow(0), 1);
        buffer.SetUsed(10);
        host::FailAllocation(1);
        EXPECT_EQ(buffer.Grow(1000), 0);
        EXPECT_EQ(buffer.GetData(), nullptr);
        EXPECT_EQ(buffer.GetAllocatedBytes(), 0u);
        EXPECT_EQ(buffer.GetUsed(), 0u);
        // The old block is already gone while the buffer itself is still alive, so the release
        // happens in Grow and not in the destructor.
        EXPECT_EQ(host::LiveAllocations(), before);
        // A later growth starts afresh.
        EXPECT_EQ(buffer.Grow(5), 1);
    }
    EXPECT_EQ(host::LiveAllocations(), before);
}

TEST_F(StringTest, FailedFirstAllocationAnswersZero) {
    ClassBuffer buffer;
    host::FailAllocation(1);
    EXPECT_EQ(buffer.Grow(3), 0);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST_F(StringTest, WideBufferAtGrowsOnAccessOnlyWhenBothFlagsAllow) {
    ClassWideBuffer buffer;
    // Access to an empty buffer allocates by itself: index 5 brings in the first step of 128
    // elements.
    WCHAR* first = buffer.At(5);
    ASSERT_EQ(buffer.GetAllocatedElements(), 128u);
    EXPECT_EQ(first, buffer.Data() + 5);
    *buffer.At(127) = u'x';
    EXPECT_EQ(buffer.Data()[127], u'x');
    EXPECT_EQ(buffer.GetAllocatedElements(), 128u);

    // Index 300 lies in the third step, hence 3 * 128 = 384 elements, and the earlier contents
    // move along.
    buffer.At(300);
    EXPECT_EQ(buffer.GetAllocatedElements(), 384u);
    EXPECT_EQ(buffer.Data()[127], u'x');

    for (int flag = 0; flag < 2; ++flag) {
        ClassWideBuffer fixed;
        // The first access allocates while both flags are still on, so what follows tests growth
        // alone. Each pass then turns off a different flag.
        fixed.At(0);
        if (flag == 0) fixed.SetGrowable(0);
        else fixed.SetGrowOnAccess(0);
        // Index 200 is beyond the 128 elements, so the caller gets a scratch element: writing to
        // it is harmless but the value is lost.
        WCHAR* scratch = fixed.At(200);
        EXPECT_NE(scratch, fixed.Data() + 200);
        EXPECT_EQ(*scratch, 0);
        *scratch = u'q';
        EXPECT_EQ(*fixed.At(-1), 0) << "the scratch element is zeroed before each use";
        EXPECT_EQ(fixed.GetAllocatedElements(), 128u);
    }
}

// ---- ClassString ------------------------------------------------------------

TEST_F(StringTest, SetSizesStorageExactlyAndAppendGrowsByTheStep) {
    ClassString s;
    s.Set("abc");
    EXPECT_EQ(s.GetAllocatedElements(), 4u);
    // The used count includes the terminator, so it is the length plus one.
    EXPECT_EQ(s.GetUsed(), 4u);
    EXPECT_EQ(Text(s), u"abc");

    // The fifth element no longer fits in the exact storage, and Append grows by the buffer's step
    // to 128, not to 5.
    EXPECT_EQ(s.Append("d"), 1);
    EXPECT_EQ(s.GetAllocatedElements(), 128u);
    EXPECT_EQ(s.GetUsed(), 5u);
    EXPECT_EQ(Text(s), u"abcd");

    // A longer text assigned later grows exactly again; a shorter one keeps
    // the storage.
    std::u16string longText(200, u'z');
    s.Set(longText.c_str());
    EXPECT_EQ(s.GetAllocatedElements(), 201u);
    s = u"hi";
    EXPECT_EQ(s.GetAllocatedElements(), 201u);
    EXPECT_EQ(s.GetUsed(), 3u);
    EXPECT_EQ(Text(s), u"hi");
}

TEST_F(StringTest, SetWidensBytesAsUnsignedAndEmptySourcesTruncate) {
    ClassString s("\xE9\x41\xFF");
    EXPECT_EQ(Text(s), (std::u16string{u'\u00E9', u'A', u'\u00FF'}));

    ClassString other(u"wide \u0142");
    s.Set(other);
    EXPECT_EQ(Text(s), u"wide \u0142");

    s.Set("");
    EXPECT_EQ(Text(s), u"");
    // An emptied string still uses one element, the terminator.
    EXPECT_EQ(s.GetUsed(), 1u);
    s = u"x";
    s.Set(static_cast<const char*>(nullptr));
    EXPECT_EQ(Text(s), u"");

    ClassString empty;
    s = u"abc";
    s.Set(empty);
    EXPECT_EQ(Text(s), u"");
}

TEST_F(StringTest, GetIsNeverNullAndRestoresAMissingTerminator) {
    ClassString s;
    ASSERT_NE(s.Get(), nullptr);
    EXPECT_EQ(s.Get()[0], 0);

    s = u"abc";
    // Data gives raw access, so a caller can destroy the terminator. Get writes it back at the
    // last used element before the text is read.
    s.Data()[3] = u'!';  // overwrite the terminator
    EXPECT_EQ(Text(s), u"abc");
}

TEST_F(StringTest, AtAnswersOnlyUsedCharactersAndNeverGrows) {
    ClassString s(u"abc");
    EXPECT_EQ(*s.At(0), u'a');
    // The terminator counts as used, so index 3 of "abc" is a real element and not the scratch
    // one.
    EXPECT_EQ(s.At(3), s.Data() + 3);
    WCHAR* scratch = s.At(10);
    EXPECT_EQ(*scratch, 0);
    *scratch = u'x';
    EXPECT_EQ(*s.At(-1), 0);
    EXPECT_EQ(s.GetAllocatedElements(), 4u);
    // Through the buffer's interface too.
    ClassWideBuffer& buffer = s;
    // Index 4 is one past the storage. A plain wide buffer would grow to 128 here, but a string
    // keeps its size even when it is reached through the base type.
    EXPECT_EQ(*buffer.At(4), 0);
    EXPECT_EQ(s.GetAllocatedElements(), 4u);
}

TEST_F(StringTest, SetCharAndTruncate) {
    struct Case {
        int32_t index;
        WCHAR character;
        const char16_t* expected;
    };
    const Case cases[] = {
        {1, u'X', u"aXc"},   // replace
        {3, u'd', u"abcd"},  // append at the terminator
        {4, u'd', u"abc"},   // beyond the terminator: nothing
        {-1, u'd', u"abc"},  // negative: nothing
        {1, 0, u"a"},        // ends the string
        {3, 0, u"abc"},     {0, 0, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        ClassString s(u"abc");
        s.SetChar(c.index, c.character);
        EXPECT_EQ(Text(s), c.expected);
        // The used count has to follow both an append and a cut, because later appends start from
        // it.
        EXPECT_EQ(s.GetUsed(), std::u16string(c.expected).size() + 1);
    }

    ClassString s(u"abcdef");
    s.Truncate(2);
    EXPECT_EQ(Text(s), u"ab");
    EXPECT_EQ(s.GetLength(), 2u);
    s.SetChar(2, u'z');  // appends at the new terminator
    EXPECT_EQ(Text(s), u"abz");
}

TEST_F(StringTest, EmptyStringTakesCharactersAndAppends) {
    ClassString s;
    s.Truncate(0);
    // Truncating a string that has no storage must not allocate any.
    EXPECT_EQ(s.GetData(), nullptr);
    s.SetChar(0, u'a');
    EXPECT_EQ(Text(s), u"a");

    ClassString t;
    EXPECT_EQ(t.Append(u"xy"), 1);
    EXPECT_EQ(Text(t), u"xy");
    EXPECT_EQ(t.GetUsed(), 3u);
}

TEST_F(StringTest, AppendEmptyAnswersZeroAndLongAppendsSpanSteps) {
    ClassString s(u"a");
    // Appending nothing answers 0, the same as a failed allocation, so the return value alone does
    // not tell a caller which of the two happened.
    EXPECT_EQ(s.Append(""), 0);
    EXPECT_EQ(s.Append(static_cast<const WCHAR*>(nullptr)), 0);
    EXPECT_EQ(Text(s), u"a");

    std::string piece(100, 'b');
    ASSERT_EQ(s.Append(piece.c_str()), 1);
    ASSERT_EQ(s.Append(piece.c_str()), 1);
    // One character, two pieces of 100 and the terminator make 202 elements, which takes two steps
    // of 128.
    EXPECT_EQ(s.GetUsed(), 202u);
    EXPECT_EQ(s.GetAllocatedElements(), 256u);
    EXPECT_EQ(Text(s), u"a" + std::u16string(200, u'b'));
}

TEST_F(StringTest, AppendOfItsOwnTextSurvivesTheMove) {
    ClassString s(u"abcd");
    // The source lies inside the string's own storage, which has no room left. Growing moves the
    // text, so the source must be kept or found again before the old block goes.
    ASSERT_EQ(s.Append(s.Get() + 1), 1);
    EXPECT_EQ(Text(s), u"abcdbcd");
    // Here source and destination overlap in one block, and the tail has to move to the front
    // undamaged.
    s.Set(s.Get() + 2);
    EXPECT_EQ(Text(s), u"cdbcd");
    const ClassString& alias = s;
    s = alias;
    EXPECT_EQ(Text(s), u"cdbcd");
}

TEST_F(StringTest, FailedAppendLeavesTheStringEmpty) {
    size_t before = host::LiveAllocations();
    {
        ClassString s(u"abc");
        host::FailAllocation(1);
        // The old "abc" is lost as well, not just the new character, so a caller that needs the
        // text must keep a copy.
        EXPECT_EQ(s.Append(u"d"), 0);
        EXPECT_EQ(Text(s), u"");
        EXPECT_EQ(s.GetData(), nullptr);
        EXPECT_EQ(s.Append(u"ok"), 1);
        EXPECT_EQ(Text(s), u"ok");
    }
    EXPECT_EQ(host::LiveAllocations(), before);
}

TEST_F(StringTest, CopiesAreIndependent) {
    ClassString a(u"one");
    ClassString b(a);
    ClassString c;
    c = a;
    // If the copies shared storage, this change would show in b and c too.
    a.SetChar(0, u'O');
    EXPECT_EQ(Text(a), u"One");
    EXPECT_EQ(Text(b), u"one");
    EXPECT_EQ(Text(c), u"one");
    EXPECT_NE(b.GetData(), a.GetData());
}

TEST_F(StringTest, DestructionFreesEveryBlock) {
    size_t before = host::LiveAllocations();
    {
        ClassWideBuffer* buffer = new ClassString(u"heap");
        static_cast<ClassString*>(buffer)->Append(u" more");
        // The string is deleted through its base type, which C++ permits only with a virtual
        // destructor.
        delete buffer;
        ClassBuffer bytes;
        bytes.Grow(1000);
    }
    EXPECT_EQ(host::LiveAllocations(), before);
}

}  // namespace
