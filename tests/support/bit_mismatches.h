// A tally of results that differ bit for bit from their expectation over a
// run of thousands of values: how many, and where the first was, reported in
// one failure instead of one per value.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/bits.h"

namespace kbrtest {

class BitMismatches {
public:
    // Notes `got` against `want`; `where` (a callable that streams the
    // inputs into a ::testing::Message) runs for the first mismatch only.
    template <class T, class Where>
    void check(T got, T want, Where&& where) {
        ++seen_;
        if (sameBits(got, want) || count_++ > 0) return;
        ::testing::Message m;
        where(m);
        first_ = (m << ": " << got << " want " << want).GetString();
    }
    int count() const { return count_; }
    // Success when every value matched; otherwise the count and the first.
    ::testing::AssertionResult none() const {
        if (count_ == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << count_ << " of " << seen_ << " results off their expectation, the first at "
                                             << first_;
    }

private:
    long seen_ = 0;
    int count_ = 0;
    std::string first_;
};

}  // namespace kbrtest
