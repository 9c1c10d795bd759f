; Mapper 4 banks switched every few lines, as games with a status bar or
; a music driver in another bank do. Each frame, after vertical blank, 64
; bands of about three lines each: a band switches PRG banks into $8000
; and $A000, reads the CHR pages to show from the tables there, and
; switches the background's patterns to them. Bands alternate the CHR
; inversion: 2 KB pairs at $0000 (pages in order or not), then four 1 KB
; pages there. Sprites from $1000 show what the other half holds. So the
; picture depends on every switch landing where and when it should.
.include "nes.inc"
.include "bank_lines.inc"
INES_HEADER 4, 4, 4, 0

MMC3_COMMAND = $8000
MMC3_DATA    = $8001

band      = $10
frames    = $11
nmiSeen   = $12
firstPage = $13

.segment "TABLES"
; Bank b: the CHR page of each band at its start, which $8000 and $A000 read
; from the banks switched there; banks differ by where in the 32 pages they
; start. The low bit varies too: 2 KB selections ignore it.
.repeat 7, b
    .repeat 64, i
        .byte (b * 5 + i * 3) & 31
    .endrepeat
    .res $2000 - 64, $FF
.endrepeat

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta frames
    sta nmiSeen
    jsr SetUpPicture

    ldx #2                  ; sprites' patterns: pages 24-27 at $1000
    lda #24
    sta firstPage
spritePages:
    stx MMC3_COMMAND
    lda firstPage
    sta MMC3_DATA
    inc firstPage
    inx
    cpx #6
    bne spritePages

    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$88
    sta PPUCTRL             ; NMI on, background $0000, sprites $1000
    lda #$1E
    sta PPUMASK             ; background and sprites, left column too

main:
    lda nmiSeen
    beq main
    lda #0
    sta nmiSeen
    lda #2
    sta OAMDMA
    lda #0
    sta band
bands:
    ldx #58                 ; about three lines from one band to the next
delay:
    dex
    bne delay

    lda band                ; PRG: bank band mod 8 (7 as 0) at $8000, three on at $A000
    and #7
    cmp #7
    bne prgKnown
    lda #0
prgKnown:
    tay
    lda #6
    sta MMC3_COMMAND
    sty MMC3_DATA
    lda #7
    sta MMC3_COMMAND
    lda rotate3, y
    sta MMC3_DATA

    ldy band
    lda band
    and #1
    bne inverted
    ; 2 KB pairs at $0000 and $0800: pages from $8000's table and $A000's
    lda #0
    sta MMC3_COMMAND
    lda $8000, y
    sta MMC3_DATA
    lda #1
    sta MMC3_COMMAND
    lda $A000, y
    sta MMC3_DATA
    jmp next
inverted:
    ; four 1 KB pages at $0000-$0FFF: the page from $8000's table and the
    ; three after it, in order in one band of four, out of order in the others
    lda $8000, y
    sta firstPage
    ldx #$82
pages:
    stx MMC3_COMMAND
    lda firstPage
    sta MMC3_DATA
    lda band
    and #6
    beq inOrder
    lda firstPage
    eor #$05
    sta firstPage
inOrder:
    inc firstPage
    inx
    cpx #$86
    bne pages
    lda #0                  ; inversion off for the next band's pairs
    sta MMC3_COMMAND
next:
    inc band
    lda band
    cmp #64
    bne bands
    jmp main

nmi:
    pha
    inc frames
    lda #1
    sta nmiSeen
    pla
    rti

irq:
    rti

.segment "RODATA"
rotate3:
    .byte 3, 4, 5, 6, 0, 1, 2

.segment "VECTORS"
    .word nmi, reset, irq

; Page p, tile t, row r: each page's tiles differ from the others' and from
; one another, in both planes.
.segment "CHARS"
.repeat 32, p
    .repeat 64, t
        .repeat 8, r
            .byte ((p * 29 + t * 13 + r * 7) * 37) & $FF
        .endrepeat
        .repeat 8, r
            .byte ((p * 11 + t * 5 + r * 19) * 53 + p) & $FF
        .endrepeat
    .endrepeat
.endrepeat
