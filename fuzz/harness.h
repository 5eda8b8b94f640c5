// The shared part of the fuzz targets: decoding the fuzzer's bytes into the
// arguments of a call, exact-size heap blocks for every buffer handed over,
// and the contract every export keeps:
// - an error status leaves every output byte as it was;
// - on success every output byte the call defines is written and no other;
// - inputs are never written, the floating-point control fields come back
//   as they were, and the same call gives the same bytes again (a result
//   that depends on what a work buffer held before is caught that way).
// AddressSanitizer sees the first byte beyond every block, and before it
// where the block has no lead; UndefinedBehaviorSanitizer stops at the first
// report.
//
// Adding a target is one file, fuzz/targets/<name>.cpp (the build and
// scripts/fuzz.sh find it; its corpus is fuzz/corpus/<name>/):
//
//   #include "harness.h"
//   namespace {
//   using namespace kbrfuzz;
//   struct Call { int form = 0; int env = 0; int64_t w = 8, h = 8; int border = BorderRepeatEdge; ... };
//   template <class IO> void fields(IO& io, Call& c) {   // every field, in input order
//       io.pick(c.form, 4); io.pick(c.env, 16); io.dim(c.w); io.dim(c.h); io.border(c.border); ...
//   }
//   const std::vector<Call> kSeeds = {{...}, ...};       // the tests' cases, as Calls
//   void run(const Call& c, Bytes data) {
//       // Size queries through expectContract with a SizeOut; a Plane per
//       // image (Margins: what the border word lets the call read beyond
//       // the ROI), leadBlock for specs and work buffers of the reported
//       // sizes, fillElements for inputs, defineRoi on outputs; skip a valid
//       // call whose blocks do not fit (Plane::fits, kMaxBlock), hand an
//       // invalid one small blocks; then
//       Contract k; k.env = c.env; k.inputs = {...}; k.outputs = {...}; k.scratch = {...};
//       expectContract(k, [&] { return kbriFoo(...); });
//   }
//   }  // namespace
//   KBR_FUZZ_TARGET(Call, fields, kSeeds, run)
//
// `fields` serves three ways: reading a fuzzer input into a Call, writing a
// Call as an input (the seeds) and printing a decoded call. The bytes after
// the fields fill images and kernels. Environment of a target program:
//   KBR_FUZZ_WRITE_SEEDS=<dir>  writes the seeds there and exits
//   KBR_FUZZ_PRINT=1            prints every decoded call (to read a finding)
//   KBR_FUZZ_STATS=1            prints at exit how often each status came back
//   KBR_FUZZ_DIGEST=1           prints after each input a digest of its statuses and
//                               every output byte a call must write (two builds that
//                               print the same digests over a corpus compute alike)
//
// The harness in parts, each where a reader would look for it:
//   harness/input.h     decoding the fuzzer's bytes into a Call (and back)
//   harness/blocks.h    exact-size blocks, their duties and fills
//   harness/images.h    row steps, planes, row sets, a filter's two images
//   harness/contract.h  the contract and its checks, size queries
//   harness/digest.h    status counts and digests
//   harness/target.h    seeds and the target macro
#pragma once

#include "harness/blocks.h"
#include "harness/common.h"
#include "harness/contract.h"
#include "harness/digest.h"
#include "harness/images.h"
#include "harness/input.h"
#include "harness/target.h"
