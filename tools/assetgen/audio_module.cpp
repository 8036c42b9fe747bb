/*
 * Serialises a module into one growing byte buffer: the checked song header, then the patterns,
 * then the instruments, each followed directly by its sample. Nothing is seeked or patched later,
 * so the order of the writes is the file layout. Broken limits throw, and the caller then gets no
 * partial bytes.
 */
#include "tools/assetgen/audio_module.h"

#include <stdexcept>

#include "tools/assetgen/audio_bytes.h"

namespace assetgen {
namespace {

using Writer = ByteWriter;

constexpr uint32_t kInstrumentHeaderSize = 263;
constexpr uint32_t kSampleHeaderSize = 40;

void WritePattern(Writer& w, const ModPattern& p, int channels) {
    if (p.rows < 1 || p.rows > 256 || p.cells.size() != static_cast<size_t>(p.rows * channels))
        throw std::runtime_error("module pattern has the wrong size");
    // Packed into its own buffer first, because the pattern header states the packed size ahead of
    // the data.
    Writer packed;
    for (const ModCell& c : p.cells) {
        // Each cell starts with a byte whose low bits tell which fields follow, so an empty cell
        // costs just 0x80. A stored volume of 47 means 46 and goes out as 0x3E.
        const uint8_t mask = (c.note ? 1 : 0) | (c.instrument ? 2 : 0) | (c.volume ? 4 : 0) | (c.effect ? 8 : 0) |
                             (c.param ? 16 : 0);
        packed.U8(0x80 | mask);
        if (c.note) packed.U8(c.note);
        if (c.instrument) packed.U8(c.instrument);
        if (c.volume) packed.U8(0x10 + (c.volume - 1));
        if (c.effect) packed.U8(c.effect);
        if (c.param) packed.U8(c.param);
    }
    if (packed.bytes.size() > 0xFFFF) throw std::runtime_error("module pattern too large");
    // The header's own length: 4 + 1 + 2 + 2 bytes.
    w.U32(9);
    w.U8(0);
    w.U16(static_cast<uint32_t>(p.rows));
    w.U16(static_cast<uint32_t>(packed.bytes.size()));
    w.bytes.insert(w.bytes.end(), packed.bytes.begin(), packed.bytes.end());
}

void WriteInstrument(Writer& w, const ModInstrument& in) {
    if (in.envelope.size() > 12) throw std::runtime_error("module envelope has too many points");
    const size_t start = w.bytes.size();
    w.U32(kInstrumentHeaderSize);
    w.Text(in.name, 22);
    w.U8(0);
    w.U16(1);
    w.U32(kSampleHeaderSize);
    w.Zeros(96);  // every note plays the one sample
    for (size_t i = 0; i < 12; ++i) {
        w.U16(i < in.envelope.size() ? in.envelope[i].first : 0);
        w.U16(i < in.envelope.size() ? in.envelope[i].second : 0);
    }
    w.Zeros(48);  // no panning envelope
    w.U8(static_cast<uint32_t>(in.envelope.size()));
    w.U8(0);
    w.U8(in.sustainPoint < 0 ? 0 : static_cast<uint32_t>(in.sustainPoint));
    w.U8(0);
    w.U8(0);
    w.Zeros(3);
    // Bit 0 turns the envelope on and bit 1 its sustain; without bit 1, the 0 written for a
    // negative sustain point has no effect.
    w.U8((in.envelope.empty() ? 0 : 1) | (in.sustainPoint >= 0 ? 2 : 0));
    w.U8(0);
    w.U8(0);  // sine vibrato
    w.U8(in.vibratoSweep);
    w.U8(in.vibratoDepth);
    w.U8(in.vibratoRate);
    w.U16(in.fadeout);
    // Fills up to the declared size: 241 bytes are written by here, leaving 22 zeros. A field
    // added above shrinks this padding.
    w.Zeros(kInstrumentHeaderSize - (w.bytes.size() - start));

    const ModSample& s = in.sample;
    if (s.loopStart + s.loopLength > s.data.size()) throw std::runtime_error("module sample loop out of range");
    // Length and loop are counted in bytes here, two per 16-bit sample.
    w.U32(static_cast<uint32_t>(s.data.size() * 2));
    w.U32(s.loopStart * 2);
    w.U32(s.loopLength * 2);
    w.U8(s.volume);
    w.U8(static_cast<uint8_t>(s.finetune));
    w.U8(0x10 | (s.loopLength ? 1 : 0));  // 16-bit, forward loop
    w.U8(128);
    w.U8(static_cast<uint8_t>(s.relativeNote));
    w.U8(0);
    w.Text(in.name, 22);
    int16_t previous = 0;  // sample data is stored as differences
    for (int16_t v : s.data) {
        // Unsigned arithmetic lets large jumps wrap: -30000 to 30000 is stored as 60000, and
        // 16-bit summing restores 30000.
        w.U16(static_cast<uint16_t>(static_cast<uint16_t>(v) - static_cast<uint16_t>(previous)));
        previous = v;
    }
}

}  // namespace

std::vector<uint8_t> WriteModule(const Module& m) {
    if (m.order.empty() || m.order.size() > 256 || m.patterns.empty() || m.patterns.size() > 256 ||
        m.instruments.size() > 128 || m.channels < 1 || m.channels > 32)
        throw std::runtime_error("module out of the format's limits");
    for (uint8_t o : m.order)
        if (o >= m.patterns.size()) throw std::runtime_error("module order names no pattern");
    Writer w;
    w.Text("Extended Module: ", 17);
    w.Text(m.name, 20);
    w.U8(0x1A);
    w.Text("assetgen", 20);
    w.U16(0x0104);
    // Header size counted from this field: 4 bytes, eight 16-bit values and the 256-byte order
    // table.
    w.U32(276);
    w.U16(static_cast<uint32_t>(m.order.size()));
    w.U16(static_cast<uint32_t>(m.restart));
    w.U16(static_cast<uint32_t>(m.channels));
    w.U16(static_cast<uint32_t>(m.patterns.size()));
    w.U16(static_cast<uint32_t>(m.instruments.size()));
    w.U16(1);  // linear frequencies
    w.U16(static_cast<uint32_t>(m.speed));
    w.U16(static_cast<uint32_t>(m.bpm));
    for (size_t i = 0; i < 256; ++i) w.U8(i < m.order.size() ? m.order[i] : 0);
    for (const ModPattern& p : m.patterns) WritePattern(w, p, m.channels);
    for (const ModInstrument& in : m.instruments) WriteInstrument(w, in);
    return w.bytes;
}

}  // namespace assetgen
