; Shows what both joypad ports return, read once a frame in the NMI after
; the strobe: three rows of eight tiles from column 12.
;
;   row 10  $4016, reads 1-8 (A, B, Select, Start, Up, Down, Left, Right)
;   row 14  $4017, reads 1-8
;   row 18  $4017, reads 9-16 (a standard joypad returns 1s after its eight)
;
; A read of $41 is a solid tile, $40 the outline of a box, anything else
; (an empty port reads 0) a blank.
.include "nes.inc"

INES_HEADER 2, 1, 0, 0

JOYPAD2 = $4017

.segment "ZEROPAGE"
first:  .res 8
second: .res 8
after:  .res 8

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUCTRL
    sta PPUMASK
    bit PPUSTATUS
:   bit PPUSTATUS
    bpl :-
:   bit PPUSTATUS
    bpl :-

    ; White on black; the backdrop is drawn from $3F10.
    PPU_ADDRESS $3F00
    lda #$0F
    sta PPUDATA
    lda #$30
    sta PPUDATA
    PPU_ADDRESS $3F10
    lda #$0F
    sta PPUDATA

    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$80            ; the NMI at every vertical blank
    sta PPUCTRL
    lda #$0A            ; background, also in the leftmost column
    sta PPUMASK
done:
    jmp done

nmi:
    lda #1
    sta JOYPAD1
    lda #0
    sta JOYPAD1
    ldx #0
@read:
    lda JOYPAD1
    sta first, x
    lda JOYPAD2
    sta second, x
    inx
    cpx #8
    bne @read
    ldx #0
@after:
    lda JOYPAD2
    sta after, x
    inx
    cpx #8
    bne @after

    PPU_ADDRESS $214C
    ldx #0
@row1:
    lda first, x
    jsr tile_of
    sta PPUDATA
    inx
    cpx #8
    bne @row1
    PPU_ADDRESS $21CC
    ldx #0
@row2:
    lda second, x
    jsr tile_of
    sta PPUDATA
    inx
    cpx #8
    bne @row2
    PPU_ADDRESS $224C
    ldx #0
@row3:
    lda after, x
    jsr tile_of
    sta PPUDATA
    inx
    cpx #8
    bne @row3

    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    rti

; The tile for a byte read from a port.
tile_of:
    cmp #$41
    beq @pressed
    cmp #$40
    beq @released
    lda #0
    rts
@pressed:
    lda #1
    rts
@released:
    lda #2
    rts

irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq

.include "picture_tiles.inc"
