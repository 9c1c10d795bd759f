; A known picture: a name table with column stripes, an attribute pattern
; with all four quadrants, a sprite in front of and one behind the
; background, and a sprite-0 hit that the program polls to move the lower
; part of the screen 4 pixels to the left.
;
;   rows 0-9    tiles 0,1,2,3 repeating by column (blank, colours 1, 2, 3)
;   row 12      tile 4 (left half colour 1) everywhere; sprites 1 and 2 on it
;   row 20      tile 1 under sprite 0 at columns 10-11
;   rows 22-29  tile 4 everywhere: the part below the split
;   attributes  $E4 everywhere: quadrant palettes 0, 1, 2, 3
;
; $00 counts the frames in which the hit was seen.

.include "nes.inc"

INES_HEADER 2, 1, 0, 0

.segment "ZEROPAGE"
hits:   .res 1
count:  .res 1

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta hits

    PPU_ADDRESS $3F00
    ldx #0
:   lda palette,x
    sta PPUDATA
    inx
    cpx #32
    bne :-

    PPU_ADDRESS $2000
    ldy #0
@row:
    ldx rowKind,y
    lda #32
    sta count
@column:
    lda rowPatterns,x
    sta PPUDATA
    inx
    dec count
    bne @column
    iny
    cpy #30
    bne @row
    lda #$E4
    ldx #64
:   sta PPUDATA
    dex
    bne :-

    ; Sprites: all below the screen, then the three of the picture.
    lda #$F0
    ldx #0
:   sta $0200,x
    inx
    bne :-
    ldx #0
:   lda sprites,x
    sta $0200,x
    inx
    cpx #12
    bne :-
    lda #$02
    sta OAMDMA

:   bit PPUSTATUS
    bpl :-
    lda #$00
    sta PPUCTRL
    lda #$1E
    sta PPUMASK

frame:
:   bit PPUSTATUS       ; vertical blank
    bpl :-
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$40
:   bit PPUSTATUS       ; the last frame's sprite 0 gone (the line before the picture)
    bne :-
:   bit PPUSTATUS       ; sprite 0
    beq :-
    lda #4
    sta PPUSCROLL
    lda #0
    sta PPUSCROLL
    inc hits
    jmp frame

ignore:
    rti

.segment "RODATA"
palette:
    .byte $0F, $01, $11, $21, $0F, $06, $16, $26, $0F, $09, $19, $29, $0F, $04, $14, $24
    .byte $0F, $02, $12, $22, $0F, $07, $17, $27, $0F, $0A, $1A, $2A, $0F, $05, $15, $25

; Offsets into rowPatterns: 0 blank, 32 column stripes, 64 tile 4, 96 target.
rowKind:
    .byte 32, 32, 32, 32, 32, 32, 32, 32, 32, 32
    .byte 0, 0, 64, 0, 0, 0, 0, 0, 0, 0
    .byte 96, 0, 64, 64, 64, 64, 64, 64, 64, 64

rowPatterns:
    .res 32, 0
    .repeat 8
    .byte 0, 1, 2, 3
    .endrepeat
    .res 32, 4
    .res 10, 0
    .byte 1, 1
    .res 20, 0

; Y, tile, attributes, X
sprites:
    .byte 159, 5, $00, 80       ; sprite 0 over the target tiles
    .byte 95, 5, $01, 40        ; in front, palette 1
    .byte 95, 5, $22, 64        ; behind, palette 2

.segment "VECTORS"
    .word ignore, reset, ignore

.segment "CHARS"
    .res 16, $00                ; 0 blank
    .res 8, $FF                 ; 1 colour 1
    .res 8, $00
    .res 8, $00                 ; 2 colour 2
    .res 8, $FF
    .res 16, $FF                ; 3 colour 3
    .res 8, $F0                 ; 4 left half colour 1
    .res 8, $00
    .res 16, $FF                ; 5 colour 3, for the sprites
