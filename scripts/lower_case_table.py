#!/usr/bin/env python3
"""Prints the table of shared/text/invariant_case.cpp: Unicode's simple
lower-case mappings as runs of (first, last, stride, delta), from the Unicode
data that this Python carries. U+0130 is left out on purpose: the invariant
lower-casing keeps it, as Windows does."""
import unicodedata

mapping = {}
for cp in range(0x110000):
    if 0xD800 <= cp <= 0xDFFF or cp == 0x130:
        continue
    lower = chr(cp).lower()
    if len(lower) == 1 and ord(lower) != cp:
        mapping[cp] = ord(lower) - cp

runs = []
for cp in sorted(mapping):
    delta = mapping[cp]
    if runs:
        first, last, stride, d = runs[-1]
        step = cp - last
        if d == delta and step in (1, 2) and (stride == step or first == last):
            runs[-1] = (first, cp, step, d)
            continue
    runs.append((cp, cp, 1, delta))

print(f"// Unicode {unicodedata.unidata_version}: {len(mapping)} mappings in {len(runs)} runs.")
for first, last, stride, delta in runs:
    print(f"    {{0x{first:04X}, 0x{last:04X}, {stride}, {delta}}},")
