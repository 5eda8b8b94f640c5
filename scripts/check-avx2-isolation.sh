#!/usr/bin/env bash
# Fails when a function of the library outside namespace kbr::avx2 holds a
# VEX-encoded (AVX) instruction. Only the AVX2 twins may; an inline function
# of a shared header compiled in an AVX2 unit would otherwise carry AVX code
# under a name the SSE3 kernels share, and crash a processor without AVX.
#
#   bash scripts/check-avx2-isolation.sh <library> [objdump]
set -euo pipefail
library="$1"
objdump="${2:-objdump}"
"$objdump" -d -C --no-show-raw-insn "$library" | awk '
    /^[0-9a-f]+ <.*>:$/ {
        name = substr($0, index($0, "<") + 1); sub(/>:$/, "", name); next
    }
    /^ *[0-9a-f]+:\t/ {
        split($0, part, "\t"); insn = part[2]
        if (insn ~ /^v[a-z0-9]+ / && insn ~ /%[xyz]mm/ && name !~ /kbr::avx2::/ && !(name in bad)) {
            bad[name] = insn; count++
        }
    }
    END {
        for (n in bad) printf "AVX instruction outside kbr::avx2: %s: %s\n", n, bad[n]
        if (count) exit 1
        print "AVX instructions only in kbr::avx2"
    }'
