"""The process keeps the memory a study frees for the next one.

A flow of case9241pegase takes some 15 MB beyond the case (the factors of
the Jacobian, the equations, the result's tables) and frees them at its end.
glibc's allocator gives the freed top of its heap back to the system as soon
as it exceeds 128 kB, so the next study takes every page again from the
kernel, each a fault and a page of zeros: 1,900 faults a flow, 43.2 ms of
CPU time where the pages are kept (3 faults) take 36.8 ms.  The process
keeps up to 64 MB freed, and takes arrays up to 32 MB from its heap rather
than mapping each apart; its peak memory is the same.

This is the process's allocator, set once as the package is imported; it is
left as it is where the C library is not glibc (mallopt absent or a stub),
and where the environment sets WINDFLOW_KEEP_FREED_MEMORY=0 (a process that
tunes its allocator itself, or must give freed memory back at once).
"""
import ctypes
import os

# glibc's malloc.h
M_TRIM_THRESHOLD = -1
M_MMAP_THRESHOLD = -3
KEPT = 64 << 20
MAPPED_ABOVE = 32 << 20


def keep_freed_memory():
    """Raise the allocator's trim and mmap thresholds (see the module)."""
    if os.environ.get("WINDFLOW_KEEP_FREED_MEMORY", "1") == "0":
        return
    try:
        mallopt = ctypes.CDLL(None).mallopt
    except (OSError, AttributeError):
        return
    mallopt.argtypes = [ctypes.c_int, ctypes.c_int]
    mallopt(M_TRIM_THRESHOLD, KEPT)
    mallopt(M_MMAP_THRESHOLD, MAPPED_ABOVE)
