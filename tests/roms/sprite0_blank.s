; A sprite 0 over a blank tile, which the program waits on. The background is
; opaque everywhere but the blank tile at row 12, column 10; sprite 0, solid,
; covers exactly that tile (the horizontal scroll of 3 moves the tile to
; x = 77, and the sprite is there), touching opaque pixels on all four sides
; without overlapping one. Each frame the main loop waits for the sprite-0
; flag and, when it comes, counts it in $00 and moves the rest of the frame 8
; pixels left: the column stripes below row 14 then change colour. On the
; machine the flag never comes, so the loop waits for good while the NMI
; counts frames in $01; the stored-register model raises the flag on the
; sprite's last line.
.include "nes.inc"
INES_HEADER 2, 1, 0, 1
.include "sprite0_wait.inc"

.segment "RODATA"
; Offsets into row_patterns: 0 solid colour 1, 32 the row with the hole,
; 64 column stripes of colours 1 and 2.
table_rows:
    .res 12, 0
    .byte 32
    .byte 0
    .res 16, 64
row_patterns:
    .res 32, 1
    .res 10, 1
    .byte 0
    .res 21, 1
    .repeat 16
    .byte 1, 2
    .endrepeat

; Y, tile, attributes, X: top line 96, the tile's left edge 80 - 3.
sprite_zero:
    .byte 95, 3, $00, 77
