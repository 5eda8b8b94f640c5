// A work buffer of exactly the size kbriUndistortGetSize reports for a width,
// starting `lead` bytes into its allocation (any alignment), with guard
// bytes before and after.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kbrcv.h"

namespace undistorttest {

class WorkBuffer {
public:
    WorkBuffer(int width, int lead) : lead_(lead) {
        EXPECT_EQ(kbriUndistortGetSize({width, 1}, &size_), StatusOk);
        mem_.assign(std::size_t(lead_ + size_ + kGuard), kGuardByte);
    }
    uint8_t* data() { return mem_.data() + lead_; }
    bool guardIntact() const {
        for (std::size_t i = 0; i < mem_.size(); ++i)
            if ((int64_t(i) < lead_ || int64_t(i) >= lead_ + size_) && mem_[i] != kGuardByte) return false;
        return true;
    }

private:
    static constexpr int kGuard = 16;
    static constexpr uint8_t kGuardByte = 0xEE;
    int lead_, size_ = 0;
    std::vector<uint8_t> mem_;
};

}  // namespace undistorttest
