# The AVX2 twins of the hot kernels: every library source named *_avx2.cpp is
# compiled for AVX2, and nothing else is. Never with FMA (a fused multiply-add
# rounds once where the SSE3 kernel rounds twice) and never with contraction.
#
# MinGW-w64's GCC does not align its stack to 32 bytes, so a spilled YMM
# register must be moved with unaligned instructions there.
set(KBR_AVX2_FLAGS -mavx2 -mno-fma -ffp-contract=off)
if(WIN32)
  list(APPEND KBR_AVX2_FLAGS -Wa,-muse-unaligned-vector-move)
endif()

function(kbr_mark_avx2_sources)
  foreach(source ${ARGN})
    if(source MATCHES "_avx2\\.cpp$")
      set_source_files_properties(${source} PROPERTIES COMPILE_OPTIONS "${KBR_AVX2_FLAGS}")
    endif()
  endforeach()
endfunction()
