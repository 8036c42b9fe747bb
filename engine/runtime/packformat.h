// The layout of the engine's pack files and the two rules that the reader
// (ClassFile) and the build-time writer must share: the header check value
// and the reduction of entry names. All integers are little-endian u32.
//
// "VPK2" (version 200): a 28-byte header (magic, type word, header size 28,
// version, entry count, check value, reserved 0); each entry is a 92-byte
// record (record size, 64-byte name, data offset, unpacked size, packed
// size, compression, two time stamps in seconds since 1970) followed by its
// data; the file ends with the table of the records' file offsets, one u32
// per entry.
//
// "VPCK" (version 100): a 32-byte header (magic, type word, entry count at
// offset 16) and a directory of 152-byte records from offset 32 (128-byte
// name, data offset, unpacked size, packed size, compression in the low byte).
#pragma once

#include <cstdint>

#include <windows.h>

constexpr uint32_t kPackVpk2HeaderSize = 28;
constexpr uint32_t kPackVpk2Version = 200;
constexpr uint32_t kPackVpckHeaderSize = 32;
constexpr uint32_t kPackVpckVersion = 100;
constexpr uint32_t kPackCheckOffset = 20;
constexpr uint32_t kPackCountOffset = 16;
constexpr uint32_t kPackRecordSize = 92;
constexpr uint32_t kPackNameLength = 64;  // bytes of a record's name field
constexpr uint32_t kPackVpckRecordSize = 152;
constexpr uint32_t kPackVpckNameLength = 128;

// Offsets inside a "VPK2" record.
constexpr uint32_t kPackRecordNameOffset = 4;
constexpr uint32_t kPackRecordDataOffset = 68;
constexpr uint32_t kPackRecordUnpackedOffset = 72;
constexpr uint32_t kPackRecordPackedOffset = 76;
constexpr uint32_t kPackRecordCompressionOffset = 80;
constexpr uint32_t kPackRecordTime1Offset = 84;
constexpr uint32_t kPackRecordTime2Offset = 88;

// Offsets inside a "VPCK" directory record.
constexpr uint32_t kPackVpckDataOffset = 128;
constexpr uint32_t kPackVpckUnpackedOffset = 132;
constexpr uint32_t kPackVpckPackedOffset = 136;
constexpr uint32_t kPackVpckCompressionOffset = 140;

// Compression of an entry's data.
enum : uint32_t {
    PACK_STORED = 0,
    PACK_LZW = 1,   // an LZW stream with its 16-byte header
    PACK_ZLIB = 2,  // a zlib stream with its two-byte header
};

// The check value of a "VPK2" header (28 bytes): the first eight hexadecimal
// digits of the MD5 digest text of the header with its check field taken as
// 0, read as a 32-bit number.
uint32_t PackCheckValue(const uint8_t* header);

// The name under which an entry is stored and looked up: everything up to
// the last '\' or '/' dropped; a name of 64 characters or more becomes 63:
// its first characters and its extension (from the last '.', at most 32
// characters), or its first 63 without a '.'. Wide names are taken by their
// low bytes first. out holds kPackNameLength bytes.
void PackReduceName(const char* name, char* out);
void PackReduceName(const WCHAR* name, char* out);
