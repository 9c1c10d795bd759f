; Mapper 4 scanline interrupts with latch 5. The IRQ handler counts the
; interrupts of a frame in $10 (the NMI moves the count to $11) and, on the
; 24th (line 120), switches the background's first 2 KB of patterns from
; pages 0-1 to pages 2-3, so the picture is red above and blue below.
.include "nes.inc"
INES_HEADER 2, 1, 4, 0

MMC3_COMMAND = $8000
MMC3_DATA    = $8001
IRQ_LATCH    = $C001
IRQ_DISABLE  = $E000
IRQ_ENABLE   = $E001

irqCount  = $10
lastCount = $11
frames    = $12

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUCTRL
    sta PPUMASK
    sta irqCount
    sta lastCount
    sta frames

    PPU_ADDRESS $3F00       ; black backdrop, red colour 1, blue colour 2
    lda #$0F
    sta PPUDATA
    lda #$16
    sta PPUDATA
    lda #$12
    sta PPUDATA

    PPU_ADDRESS $2000       ; every tile 0, every attribute 0
    lda #0
    ldy #4
    ldx #0
fill:
    sta PPUDATA
    inx
    bne fill
    dey
    bne fill

    lda #0                  ; register 0: pages 0-1 at $0000
    sta MMC3_COMMAND
    sta MMC3_DATA
    lda #5
    sta IRQ_LATCH
    sta IRQ_DISABLE         ; reload from the latch
    sta IRQ_ENABLE
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$80
    sta PPUCTRL             ; NMI on, patterns at $0000
    lda #$0A
    sta PPUMASK             ; background, left column too
    cli
main:
    jmp main

irq:
    pha
    inc irqCount
    lda irqCount
    cmp #24
    bne done
    lda #0
    sta MMC3_COMMAND
    lda #2
    sta MMC3_DATA           ; pages 2-3 from the next line on
done:
    sta IRQ_DISABLE         ; acknowledge, as on the real chip
    sta IRQ_ENABLE
    pla
    rti

nmi:
    pha
    lda irqCount
    sta lastCount
    lda #0
    sta irqCount
    sta MMC3_COMMAND
    sta MMC3_DATA           ; pages 0-1 again for the top of the next frame
    inc frames
    pla
    rti

.segment "VECTORS"
    .word nmi, reset, irq

; Tile 0 of page 0 is solid colour 1, tile 0 of page 2 solid colour 2.
.segment "CHARS"
    .res 8, $FF
    .res 8, $00
    .res $800 - 16, $00
    .res 8, $00
    .res 8, $FF
