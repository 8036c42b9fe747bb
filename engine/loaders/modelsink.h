// The model-sink protocol: the record and interface through which the model
// loaders hand a model to a builder, and the number forms they share.
//
// One LoadModel: BeginModel once, after the header has been accepted (the
// engine's own format may deliver data chunks placed before its mesh header
// first, and ends an empty model with EndModel alone); then batches of each
// kind of data in the order the loader gives, each at most
// MODEL_BATCH_BYTES after conversion, batches of one kind in file order and
// covering consecutive elements; then EndModel once. A nonzero answer of
// BeginModel or of an Add operation makes the loader return it at once,
// without EndModel; the answers of EndModel and the joint setters are not
// examined. data points into the loader's own buffer and lives only for the
// call. A count that runs past the end of the data sends only the whole
// elements there; BeginModel, SetJointCount and SetJointKeyCounts still
// have the counts the file states.
//
// Numbers handed to the sink:
//   positions            i32 with 6 + scale fraction bits (scale: LoadModel's)
//   texture coordinates  i32 16.16 (65536 = 1.0)
//   normals              16.16 from float files, stored byte * 256 from the
//                        engine's own format
//   angles               4096 per turn
//   key times            milliseconds
#pragma once

#include <cstdint>

constexpr uint32_t MODEL_BATCH_BYTES = 1024;

// The loaders' own 3DS and MilkShape limit: positions are shifted right by
// 6 - scale, so a larger scale is refused with RESULT_BADARG.
constexpr int8_t MODEL_MAX_FLOAT_SCALE = 6;

// Key kinds of AddJointKeys.
enum : uint8_t {
    MODEL_KEYS_TRANSLATION = 0,
    MODEL_KEYS_ROTATION = 1,
};

// Filled by the loader on its stack and passed to every call that takes it.
struct ModelDesc {
    uint32_t vertexCount = 0;  // totals the file announces (for BeginModel)
    uint32_t faceCount = 0;
    // Per loader, in order: texture coordinates per vertex (1) or per
    // triangle corner (0); normals per vertex (1) or per corner (0); colours
    // per vertex (1) or per face (0).
    uint8_t options[3] = {0, 0, 0};
    const void* data = nullptr;  // the batch of the current call
    uint32_t dataSize = 0;       // its size in bytes
    uint32_t flags = 0;          // LoadModel's flags, unchanged
    uint32_t cleared[3] = {0, 0, 0};
    uint32_t firstIndex = 0;  // AddColors: the element the run starts at
    uint32_t clearedWord = 0;
    uint32_t jointIndex = 0;  // AddJointKeys: the joint the keys belong to
    uint32_t keyWord = 0;
    uint8_t keyKind = MODEL_KEYS_TRANSLATION;
};

// What a model builder implements. The operations keep their table order;
// the slots no loader calls (the destructor first, then two pairs) are kept
// so that the order stays. The defaults take everything and keep nothing.
class ModelSink {
public:
    virtual ~ModelSink() = default;
    virtual uint32_t BeginModel(ModelDesc* desc) { return (void)desc, 0; }
    virtual uint32_t EndModel(ModelDesc* desc) { return (void)desc, 0; }
    virtual uint32_t Unused3() { return 0; }
    virtual uint32_t Unused4() { return 0; }
    // Three i32 (x, y, z) per vertex.
    virtual uint32_t AddVertices(ModelDesc* desc) { return (void)desc, 0; }
    // Three i32 per normal.
    virtual uint32_t AddNormals(ModelDesc* desc) { return (void)desc, 0; }
    // Two i32 per coordinate pair.
    virtual uint32_t AddTexCoords(ModelDesc* desc) { return (void)desc, 0; }
    // Colour words 0xAABBGGRR, one per element from firstIndex on.
    virtual uint32_t AddColors(ModelDesc* desc) { return (void)desc, 0; }
    // Four u32 per triangle: three vertex indices and a colour word.
    virtual uint32_t AddFaces(ModelDesc* desc) { return (void)desc, 0; }
    virtual uint32_t Unused10() { return 0; }
    virtual uint32_t Unused11() { return 0; }
    // (vertex index u16, joint number u16) pairs.
    virtual uint32_t AddVertexBones(ModelDesc* desc) { return (void)desc, 0; }
    // Keys of joint jointIndex, of kind keyKind: four i32 each, the time in
    // milliseconds and three values.
    virtual uint32_t AddJointKeys(ModelDesc* desc) { return (void)desc, 0; }
    virtual uint32_t SetJointCount(uint32_t count) { return (void)count, 0; }
    // Rest position and rotation; parent -1 for none.
    virtual uint32_t SetJoint(uint32_t index, const int32_t position[3], const int32_t rotation[3], int32_t parent) {
        (void)index, (void)position, (void)rotation, (void)parent;
        return 0;
    }
    virtual uint32_t SetJointKeyCounts(uint32_t index, uint32_t translationKeys, uint32_t rotationKeys) {
        (void)index, (void)translationKeys, (void)rotationKeys;
        return 0;
    }
};

// ---- number forms of the float model files ----
// Each takes the IEEE single-precision bits as stored in the file.

// Snaps a value with the given fraction bits that lands one unit beside a
// whole number onto it: all fraction bits set goes up by one (except at the
// top of the range), then a fraction of exactly 1 goes down by one.
int32_t SnapFixed(int32_t value, uint32_t fractionBits);
// Snapped 20.12, then shifted right by 6 - scale (scale at most 6).
int32_t ModelPosition(uint32_t floatBits, int8_t scale);
// 1.0 plus the value (1.0 minus it when flipped) in 16.16, snapped; the sum
// saturates at the i32 range.
int32_t ModelTexCoord(uint32_t floatBits, uint8_t flipped);
// Radians into 4096ths of a turn (truncated toward zero).
int32_t ModelAngle(uint32_t floatBits);
// Seconds into milliseconds (truncated toward zero).
int32_t ModelTime(uint32_t floatBits);
// The value with 6 + scale fraction bits, unsnapped (joint data).
int32_t ModelFixed(uint32_t floatBits, int8_t scale);

// ---- helpers of the model loaders ----
class FormatLoader;

// count, cut to the whole elements of elementBytes that remain after the
// loader's position.
uint32_t WholeElements(const FormatLoader& reader, uint32_t count, uint32_t elementBytes);
// Reads count u16 element indices from the loader's position (cut to what
// remains) in batches of 256 and hands every run of consecutive indices
// within a batch to AddColors: firstIndex the run's first index, colour
// repeated once per element. Answers the sink's first nonzero answer, or 0.
uint32_t SendColorRuns(FormatLoader& reader, ModelSink* sink, ModelDesc* desc, uint32_t count, uint32_t colour);
// Hands one batch to an Add operation and answers the sink's answer.
uint32_t SendBatch(ModelSink* sink, uint32_t (ModelSink::*add)(ModelDesc*), ModelDesc* desc, const void* data,
                   uint32_t dataSize);
// Sends count elements of wordsEach 32-bit words in batches of at most
// perBatch (perBatch * wordsEach * 4 within MODEL_BATCH_BYTES):
// fill(words, n) stores the next n elements. Answers the sink's first
// nonzero answer, or 0.
template <class Fill>
uint32_t SendElements(ModelSink* sink, uint32_t (ModelSink::*add)(ModelDesc*), ModelDesc* desc, uint32_t count,
                      uint32_t perBatch, uint32_t wordsEach, Fill fill) {
    uint32_t words[MODEL_BATCH_BYTES / 4];
    for (uint32_t left = count; left > 0;) {
        const uint32_t n = left < perBatch ? left : perBatch;
        fill(words, n);
        left -= n;
        const uint32_t answer = SendBatch(sink, add, desc, words, n * wordsEach * 4);
        if (answer != 0) return answer;
    }
    return 0;
}
// EndModel, with the last batch taken out of the record first (its buffer
// is gone by then).
void FinishModel(ModelSink* sink, ModelDesc* desc);
