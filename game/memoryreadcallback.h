// The read callback irrXML pulls an asset list's text from: a block in
// memory that stays the caller's.
#pragma once

#include <cstdint>

#include <irrXML.h>

class CMemoryReadCallBack : public irr::io::IFileReadCallBack {
public:
    CMemoryReadCallBack(const void* data, uint32_t size);
    // count bytes, or 0 (nothing copied) when fewer remain.
    int read(void* buffer, int count) override;
    // The whole size, whatever has been read.
    long getSize() const override { return long(size_); }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t position_ = 0;
    uint32_t remaining_;
};
