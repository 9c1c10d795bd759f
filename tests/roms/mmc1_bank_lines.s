; Mapper 1 banks switched every few lines. Each frame, after vertical blank,
; 48 bands of about four lines each: a band switches a 16 KB PRG bank into
; $8000, reads from the tables there the 4 KB CHR banks for the background
; ($0000) and the sprites ($1000), and switches them. So the picture depends
; on every switch landing where and when it should; the 4 KB banks are
; whole tables of the image, the PRG banks whole windows.
.include "nes.inc"
INES_HEADER 8, 4, 1, 0

MMC1_CONTROL = $8000
MMC1_CHR0    = $A000
MMC1_CHR1    = $C000
MMC1_PRG     = $E000

band = $10
nmiSeen = $11

; The five serial writes of a register, from A.
.macro MMC1_WRITE register
    .repeat 5
        sta register
        lsr a
    .endrepeat
.endmacro

.segment "TABLES"
; Bank b: at $8000 the background's CHR bank of each band, at $8040 the
; sprites'.
.repeat 7, b
    .repeat 64, i
        .byte (b * 3 + i) & 7
    .endrepeat
    .repeat 64, i
        .byte (b + i * 5) & 7
    .endrepeat
    .res $4000 - 128, $FF
.endrepeat

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta nmiSeen
    lda #$80
    sta MMC1_CONTROL        ; the shift register starts empty
    lda #$1E                ; 4 KB CHR, 16 KB PRG at $8000 with $C000 fixed, vertical
    MMC1_WRITE MMC1_CONTROL
wait1:
    bit PPUSTATUS
    bpl wait1
wait2:
    bit PPUSTATUS
    bpl wait2

    PPU_ADDRESS $3F00
    ldx #0
palette:
    lda colours, x
    sta PPUDATA
    inx
    cpx #32
    bne palette

    PPU_ADDRESS $2000       ; tiles 0-255 over and over, attributes mixed
    ldy #4
    ldx #0
names:
    txa
    sta PPUDATA
    inx
    bne names
    dey
    bne names
    PPU_ADDRESS $23C0
    ldx #0
attributes:
    txa
    eor #$A5
    sta PPUDATA
    inx
    cpx #64
    bne attributes

    ldx #0                  ; 16 sprites down a diagonal, tiles 0, 16, 32 ...
sprites:
    txa
    asl a
    asl a
    asl a
    sta $0200, x            ; y
    txa
    asl a
    asl a
    sta $0201, x            ; tile
    txa
    lsr a
    lsr a
    and #3
    sta $0202, x            ; palette, in front
    txa
    asl a
    asl a
    asl a
    sta $0203, x            ; x
    inx
    inx
    inx
    inx
    cpx #64
    bne sprites
    lda #$F0
hide:
    sta $0200, x
    inx
    bne hide

    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$88
    sta PPUCTRL             ; NMI on, background $0000, sprites $1000
    lda #$1E
    sta PPUMASK

main:
    lda nmiSeen
    beq main
    lda #0
    sta nmiSeen
    lda #2
    sta OAMDMA
    sta band
bands:
    ldx #40                 ; about four lines from one band to the next
delay:
    dex
    bne delay

    lda band                ; PRG bank band mod 8 (7 as 0) at $8000
    and #7
    cmp #7
    bne prgKnown
    lda #0
prgKnown:
    MMC1_WRITE MMC1_PRG
    ldy band
    lda $8000, y
    MMC1_WRITE MMC1_CHR0
    lda $8040, y
    MMC1_WRITE MMC1_CHR1
    inc band
    lda band
    cmp #50
    bne bands
    jmp main

nmi:
    pha
    lda #1
    sta nmiSeen
    pla
    rti

irq:
    rti

.segment "RODATA"
colours:
    .byte $0F, $16, $2A, $12,  $0F, $27, $1A, $22,  $0F, $30, $15, $03,  $0F, $38, $0B, $24
    .byte $0F, $11, $36, $28,  $0F, $19, $2C, $06,  $0F, $21, $14, $3A,  $0F, $05, $33, $1C

.segment "VECTORS"
    .word nmi, reset, irq

; 4 KB bank k, tile t, row r: every tile of every bank its own, in both planes.
.segment "CHARS"
.repeat 8, k
    .repeat 256, t
        .repeat 8, r
            .byte ((k * 31 + t * 7 + r * 13) * 41) & $FF
        .endrepeat
        .repeat 8, r
            .byte ((k * 17 + t * 3 + r * 23) * 59 + k) & $FF
        .endrepeat
    .endrepeat
.endrepeat
