// The asset lists' reading through irrXML: the memory read callback, the
// lists' integers through single precision, and the state's string table.
#include <gtest/gtest.h>

#include <irrXML.h>

#include <cstring>
#include <memory>
#include <string>

#include "game/assetmngr.h"
#include "game/gamestate.h"
#include "game/memoryreadcallback.h"

namespace {

TEST(AssetList, TheCallbackHandsOutWholeReadsOnly) {
    const char text[] = "0123456789";
    CMemoryReadCallBack callback(text, 10);
    char buffer[16] = {};
    EXPECT_EQ(callback.read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // Six bytes remain here. The refused reads leave the position where it was, so the read of 6
    // below still starts at "4".
    EXPECT_EQ(callback.read(buffer, 7), 0);  // more than remain: nothing
    EXPECT_EQ(callback.read(buffer, -1), 0);
    EXPECT_EQ(callback.read(buffer, 6), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(callback.read(buffer, 1), 0);
    // The size is that of the whole text, not of what the reads have left.
    EXPECT_EQ(callback.getSize(), 10);
}

// Reads the attribute "v" of the first element of a one-element document.
int32_t ReadValue(const std::string& value, bool present = true) {
    const std::string text = present ? "<A v=\"" + value + "\"/>" : "<A/>";
    CMemoryReadCallBack callback(text.data(), uint32_t(text.size()));
    // Declared last, the reader is destroyed first, while the callback and the text it points into
    // still exist.
    std::unique_ptr<irr::io::IrrXMLReader> reader(irr::io::createIrrXMLReader(&callback));
    // Stops at the first element, or at the end of the text, where read() gives false.
    while (reader->read() && reader->getNodeType() != irr::io::EXN_ELEMENT) {
    }
    return ReadListInteger(reader.get(), "v");
}

// A float holds 24 significant bits: 16777217 (2^24 + 1) falls to 16777216 and 33554431 rises to
// 33554432. 2147483647 rounds to 2^31, which an int32_t cannot hold, and gives 0, while
// 2147483520, the largest float below 2^31, comes through.
TEST(AssetList, IntegersGoThroughSinglePrecision) {
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"12", 12},
        {"12.7", 12},
        {"-12.7", -12},
        {"16777216", 16777216},
        {"16777217", 16777216},
        {"33554431", 33554432},
        {"abc", 0},
        {"1e20", 0},
        {"-1e20", 0},
        {"2147483647", 0},
        {"2147483520", 2147483520},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadValue(c.text), c.expected) << c.text;
    EXPECT_EQ(ReadValue("", false), 0);
}

class StringTableState : public CGYGmStBase {
public:
    // Null session and stack will do, as the test asks the state only to load and show its string
    // table.
    StringTableState() : CGYGmStBase(nullptr, nullptr, "EN", "QVGA-P") {}
    int32_t Render() override { return 0; }
    void ReadInput(uint32_t) override {}
    int32_t HandleInput(uint32_t, uint32_t) override { return 0; }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }
};

TEST(AssetList, TheStringTableTakesTheTextOfStringElements) {
    const std::string text =
        "<Strings><String Text=\"Hello\"/><Other Text=\"no\"/><String/><String "
        "Text=\"\xE9t\xE9\"></String></Strings>";
    CMemoryReadCallBack callback(text.data(), uint32_t(text.size()));
    std::unique_ptr<irr::io::IrrXMLReader> reader(irr::io::createIrrXMLReader(&callback));
    StringTableState state;
    EXPECT_EQ(state.LoadStringTable(reader.get()), 0);
    // Other and the String without a Text add no entry, so the indices count only what was taken.
    ASSERT_EQ(state.GetStringTable().size(), 2u);
    EXPECT_EQ(state.GetStringTable()[0], u"Hello");
    EXPECT_EQ(state.GetStringTable()[1], u"\u00E9t\u00E9");  // widened byte for byte
}

}  // namespace
