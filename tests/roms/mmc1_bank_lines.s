; Mapper 1 banks switched every few lines. Each frame, after vertical blank,
; 48 bands of about four lines each: a band switches a 16 KB PRG bank into
; $8000, reads from the tables there the 4 KB CHR banks for the background
; ($0000) and the sprites ($1000), and switches them. So the picture depends
; on every switch landing where and when it should; the 4 KB banks are
; whole tables of the image, the PRG banks whole windows.
.include "nes.inc"
.include "bank_lines.inc"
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
    jsr SetUpPicture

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
