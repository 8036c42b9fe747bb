// The receive-side network link. It is never opened in this program, so
// both polls return at once. Placeholder until the link exists.
#pragma once

#include <cstdint>

class NetConnection {
public:
    void SetIndex(uint32_t index) { index_ = index > 15 ? 15 : index; }
    uint32_t GetIndex() const { return index_; }
    void PollServer() {}
    void PollSearch() {}
    void Close() {}

private:
    uint32_t index_ = 0;
};
