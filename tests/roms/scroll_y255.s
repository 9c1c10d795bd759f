; A vertical scroll of 255, set in every NMI. Name table rows 0, 1, 2 repeat
; as solid colours 1, 2, 3. On the machine the scroll starts in the attribute
; row 31 at fine row 7 (tile 0 from the attribute bytes: the backdrop on line
; 0) and wraps to row 0 of the same table, so the picture shows one line
; lower. The stored-register model reads 255 as the next table's row 1 and
; shows the picture 16 lines higher.
.include "nes.inc"
INES_HEADER 2, 1, 0, 1          ; vertical mirroring: the table below is table 0 again
.include "scroll_picture.inc"

.segment "CODE"
reset:
    START_PICTURE
    FILL_TABLE $2000, table_rows, row_patterns
    SHOW_PICTURE $0A
:   jmp :-

nmi:
    bit PPUSTATUS
    lda #$80
    sta PPUCTRL
    lda #0
    sta PPUSCROLL
    lda #255
    sta PPUSCROLL
    rti

irq:
    rti

.segment "RODATA"
table_rows:
    .repeat 10
    .byte 0, 32, 64
    .endrepeat
row_patterns:
    .res 32, 1
    .res 32, 2
    .res 32, 3

.segment "VECTORS"
    .word nmi, reset, irq
