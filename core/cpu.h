// Processor identification and floating-point control: feature tests, the
// identification record, time-stamp counter reads and the accessors of the
// SSE control and status register and of the x87 control and status words.
// (setRoundingMode, getX87Control and setX87Control live in platform.h.)
//
// Every member reads the processor afresh and keeps no state; the control
// accessors touch only the calling thread's settings.
#pragma once

#include <cstdint>

#include "core/platform.h"

namespace kbr {

// The identification record; fields in this order, flags 0 or 1.
struct CpuInfo {
    int32_t family;           // signature bits 8-11
    int32_t stepping;         // bits 0-3
    int32_t model;            // bits 4-7
    int32_t processorType;    // bits 12-13
    int32_t featureWord;      // leaf 1, fourth register
    int32_t leaf2First;       // leaf 2, first register as read
    int32_t leaf2Fourth;      // leaf 2, fourth register as read
    int32_t hasMmx;
    int32_t untouched;        // left as it was
    int32_t hasSse;
    int32_t hasSse2;
    int32_t hasMultipleLogicalProcessors;
    int32_t hasSse3;
    int32_t hasLongMode;
    int32_t hasSsse3;
    int32_t coresPerPackage;
    int32_t hasSse41;
    int32_t hasSse42;
    int32_t extendedFamily;   // signature bits 20-27
    int32_t extendedModel;    // bits 16-19
    int32_t hasMovbe;
    int32_t hasAvx;           // leaf 1 third register bit 28
    int32_t hasOsxsave;       // bit 27
};

// The identification instruction as the members see it; tests pass a fake
// processor through the *With forms.
using CpuidReader = CpuidRegs (*)(uint32_t leaf, uint32_t subleaf);

int cpuidAvailable();
int hasTimeStampCounter();
int hasMmx();
int hasSse();
int hasSse2();
int hasMultipleLogicalProcessors();
int hasSse3();
int hasLongMode();
int hasSsse3();
int hasSse41();
int hasSse42();
int hasMovbe();
int hasAvxEnabled();
int hasAvx2Enabled();  // AVX2 instructions and the YMM state saved by the OS
int hasAvx512StateEnabled();
int coresPerPackage();
void fillCpuInfo(CpuInfo* info);

int hasLongModeWith(CpuidReader read);
int coresPerPackageWith(CpuidReader read);
int hasMultipleLogicalProcessorsWith(CpuidReader read);
void fillCpuInfoWith(CpuidReader read, CpuInfo* info);

uint64_t readTsc();
uint64_t readTscpAfterCpuid();
uint64_t readTscpBeforeCpuid();
uint64_t readTscAfterCpuid();
uint64_t readTscBeforeCpuid();

// SSE control and status register.
uint32_t resetSseControl();  // returns the word, then loads 0x1F80
uint32_t setSseControl(uint32_t value, uint32_t mask);
uint32_t getSseControl();
void loadSseControl(uint32_t word);
int hasDenormalsAreZero();

// x87 words.
uint32_t getX87Status();
uint32_t getAndClearX87Status();
uint32_t x87ControlFlags(uint32_t value, uint32_t mask);
uint32_t x87StatusFlags();
uint32_t x87StatusFlagsClear();
uint32_t setX87ControlIfChanged(uint32_t value, uint32_t mask);
void loadX87Control(uint32_t word);

int isNan_64f(double v);
int isFinite_64f(double v);

}  // namespace kbr
