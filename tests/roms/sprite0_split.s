; A split by sprite 0 over an opaque tile. Sprite 0, solid and behind the
; background, lies over the target tile at row 12, column 10, whose upper
; half is blank and lower half colour 1: they first meet on line 100, the
; sprite's fifth line. Row 12 is otherwise tiles of the same shape in colours
; 1 and 2 by column, and the rows below are column stripes of colours 1 and
; 2. Each frame the main loop waits for the sprite-0 flag, counts it in $00
; and moves the rest of the frame 8 pixels left, so from the line after the
; hit the stripes change colour. On the machine the hit comes on line 100;
; the stored-register model draws a behind sprite before the background and
; so finds it only by the flag's inversion on the sprite's last line, 103.
.include "nes.inc"
INES_HEADER 2, 1, 0, 1
.include "sprite0_wait.inc"

.segment "RODATA"
; Offsets into row_patterns: 0 blank, 32 the target row, 64 column stripes.
table_rows:
    .res 12, 0
    .byte 32
    .byte 0
    .res 16, 64
row_patterns:
    .res 32, 0
    .repeat 16
    .byte 5, 6
    .endrepeat
    .repeat 16
    .byte 1, 2
    .endrepeat

; Y, tile, attributes (behind the background), X.
sprite_zero:
    .byte 95, 3, $20, 77
