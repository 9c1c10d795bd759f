; Clears video memory through the data port with CHR RAM (see chr_clear.inc).
CHR_UNITS = 0
.include "chr_clear.inc"
