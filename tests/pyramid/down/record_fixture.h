// A PyramidDownKernelRecord laid out for the kernels' tests and benchmarks,
// in place of the layer's Init: every row placed exactly, 16-byte aligned,
// with guard bytes in the padding behind it.
//
// The record, its four row-pointer arrays and its slice table, then the k
// ring rows of exactly `ringElements` 32-bit elements, the 2k edge work rows
// of exactly `edgeBytes` bytes, the tap vectors and the float tap vectors.
// scramble() fills every place a kernel may write (ring rows, edge rows, the
// srcRows and ringRows slots) with garbage and notes the whole block;
// intact() then says whether anything else changed and whether ringRows
// still lists the same rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "pyramid/down/record.h"

namespace kbrtest {

struct RecordShape {
    int kSize = 3;
    int64_t ringElements = 0;  // 32-bit elements per ring row (channels x width)
    int64_t edgeBytes = 0;     // bytes per edge work row (the any-size kernels)
    int guardBytes = 16;       // at least this much guard behind every row
};

class RecordFixture {
public:
    // An integer record: taps t0 .. tr as int16 groups and their float copies.
    RecordFixture(const RecordShape& shape, const std::vector<int16_t>& taps) : RecordFixture(shape, int(taps.size())) {
        for (std::size_t j = 0; j < taps.size(); ++j) {
            for (int i = 0; i < 8; ++i) std::memcpy(at(tapOffset_ + 16 * j + 2 * i), &taps[j], 2);
            const float f = float(taps[j]);
            for (int i = 0; i < 4; ++i) std::memcpy(at(floatTapOffset_ + 16 * j + 4 * i), &f, 4);
        }
        record()->floatTapVectors = reinterpret_cast<float*>(at(floatTapOffset_));
        snapshot_.assign(storage_.begin(), storage_.end());
    }

    // A float record: taps t0 .. tr as float groups, no float copies.
    RecordFixture(const RecordShape& shape, const std::vector<float>& taps) : RecordFixture(shape, int(taps.size())) {
        for (std::size_t j = 0; j < taps.size(); ++j)
            for (int i = 0; i < 4; ++i) std::memcpy(at(tapOffset_ + 16 * j + 4 * i), &taps[j], 4);
        record()->floatTapVectors = nullptr;
        snapshot_.assign(storage_.begin(), storage_.end());
    }

    RecordFixture(const RecordFixture&) = delete;
    RecordFixture& operator=(const RecordFixture&) = delete;

    kbr::PyramidDownKernelRecord* record() { return reinterpret_cast<kbr::PyramidDownKernelRecord*>(base_); }
    const kbr::PyramidDownKernelRecord* record() const {
        return reinterpret_cast<const kbr::PyramidDownKernelRecord*>(base_);
    }
    int kSize() const { return k_; }

    // Ring row i in the record's current order.
    template <class T = int32_t>
    const T* ring(int i) const {
        return static_cast<const T*>(record()->ringRows[i]);
    }

    // Points slice-table entry `index` (1 .. 3) at another record.
    void setSlice(int index, kbr::PyramidDownKernelRecord* other) {
        record()->sliceRecords[index] = other;
        snapshot_.assign(storage_.begin(), storage_.end());
    }

    // Garbage in every place a kernel may write, the ring rows listed in a
    // shuffled order (any order is valid on entry); the rest is noted as it is.
    void scramble(uint64_t seed) {
        const auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
        void** rings = record()->ringRows;
        for (int i = k_ - 1; i > 0; --i) std::swap(rings[i], rings[(next() >> 33) % uint64_t(i + 1)]);
        const std::size_t ringSlots = std::size_t(reinterpret_cast<uint8_t*>(rings) - storage_.data());
        for (std::size_t i = 0; i < storage_.size(); ++i)
            if (writable_[i] && (i < ringSlots || i >= ringSlots + std::size_t(k_) * sizeof(void*)))
                storage_[i] = uint8_t(next() >> 56);
        snapshot_.assign(storage_.begin(), storage_.end());
    }

    // Nothing but the writable places changed, and ringRows lists the rows
    // laid out, in any order.
    bool intact() const {
        for (std::size_t i = 0; i < storage_.size(); ++i)
            if (!writable_[i] && storage_[i] != snapshot_[i]) return false;
        std::vector<void*> now(record()->ringRows, record()->ringRows + k_), laid = ringRows_;
        std::sort(now.begin(), now.end());
        std::sort(laid.begin(), laid.end());
        return now == laid;
    }

    // Not a byte changed since the last scramble (or construction).
    bool unchanged() const { return std::equal(storage_.begin(), storage_.end(), snapshot_.begin()); }

private:
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr int kSlices = 4;

    static std::size_t alignUp(std::size_t v, std::size_t a) { return (v + a - 1) / a * a; }

    RecordFixture(const RecordShape& shape, int tapGroups) : k_(shape.kSize) {
        const std::size_t k = std::size_t(k_), guard = std::size_t(shape.guardBytes);
        const std::size_t ringBytes = std::size_t(shape.ringElements) * 4, edgeBytes = std::size_t(shape.edgeBytes);
        // The layout, as offsets from the 32-byte aligned base.
        std::size_t off = sizeof(kbr::PyramidDownKernelRecord);
        const std::size_t arrays = off;
        off += 4 * k * sizeof(void*);
        const std::size_t slices = off;
        off += kSlices * sizeof(void*);
        std::vector<std::size_t> rings, edges;
        off = alignUp(off + guard, 16);
        for (std::size_t i = 0; i < k; ++i, off = alignUp(off + ringBytes + guard, 16)) rings.push_back(off);
        for (std::size_t i = 0; i < 2 * k; ++i, off = alignUp(off + edgeBytes + guard, 16)) edges.push_back(off);
        tapOffset_ = alignUp(off, 32);
        floatTapOffset_ = alignUp(tapOffset_ + 16 * std::size_t(tapGroups) + guard, 32);
        const std::size_t total = floatTapOffset_ + 16 * std::size_t(tapGroups) + guard;

        storage_.assign(total + 32, kGuard);
        writable_.assign(storage_.size(), 0);
        const auto addr = reinterpret_cast<std::uintptr_t>(storage_.data());
        base_ = storage_.data() + (32 - addr % 32) % 32;

        kbr::PyramidDownKernelRecord* rec = record();
        std::memset(rec, 0, sizeof *rec);
        rec->srcRows = reinterpret_cast<const void**>(at(arrays));
        rec->leftRows = reinterpret_cast<void**>(at(arrays + k * sizeof(void*)));
        rec->rightRows = reinterpret_cast<void**>(at(arrays + 2 * k * sizeof(void*)));
        rec->ringRows = reinterpret_cast<void**>(at(arrays + 3 * k * sizeof(void*)));
        rec->tapVectors = at(tapOffset_);
        rec->spare = nullptr;
        rec->sliceRecords = reinterpret_cast<kbr::PyramidDownKernelRecord**>(at(slices));
        for (int i = 0; i < kSlices; ++i) rec->sliceRecords[i] = i == 0 ? rec : nullptr;
        rec->extraRows = 0;
        rec->rateClass = kbr::PyramidDownRateOther;
        for (std::size_t i = 0; i < k; ++i) {
            rec->ringRows[i] = at(rings[i]);
            ringRows_.push_back(at(rings[i]));
            rec->leftRows[i] = at(edges[i]);
            rec->rightRows[i] = at(edges[k + i]);
            markWritable(rings[i], ringBytes);
            markWritable(edges[i], edgeBytes);
            markWritable(edges[k + i], edgeBytes);
        }
        markWritable(arrays, k * sizeof(void*));                      // srcRows slots
        markWritable(arrays + 3 * k * sizeof(void*), k * sizeof(void*));  // ringRows, checked as a permutation
    }

    uint8_t* at(std::size_t offset) { return base_ + offset; }
    void markWritable(std::size_t offset, std::size_t bytes) {
        const std::size_t start = std::size_t(base_ - storage_.data()) + offset;
        std::fill(writable_.begin() + std::ptrdiff_t(start), writable_.begin() + std::ptrdiff_t(start + bytes), 1);
    }

    int k_;
    std::size_t tapOffset_ = 0, floatTapOffset_ = 0;
    std::vector<uint8_t> storage_, writable_, snapshot_;
    uint8_t* base_ = nullptr;
    std::vector<void*> ringRows_;
};

}  // namespace kbrtest
