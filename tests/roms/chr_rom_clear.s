; Clears video memory through the data port with CHR ROM (see chr_clear.inc).
CHR_UNITS = 1
.include "chr_clear.inc"
