/*
 * kbrcv: the library frame. Included by kbrcv.h.
 */
#ifndef KBRCV_CORE_H
#define KBRCV_CORE_H

#include "kbrcv/types.h"

/* ------------------------------------------------------------------------ */
/* Library frame                                                            */
/* ------------------------------------------------------------------------ */

/* The address of the constant build record; never null, never changes. */
KBR_EXTERN_C const BuildInfo* KBR_CALL kbrcvGetLibVersion(void);

#endif /* KBRCV_CORE_H */
