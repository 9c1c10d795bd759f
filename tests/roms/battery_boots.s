; A cartridge with the battery bit that counts its boots in cartridge RAM
; and shows the count in the middle of the screen (three digits).
;
;   $6000-$6003  "BOOT" once the RAM has been counted in
;   $6004        boots, counting this one (wraps after 255)
;   $7FFF        the count again, so the whole 8 KB travels
;
; RAM without the signature (a first start, a lost save) starts again at 1.
.include "nes.inc"

INES_HEADER 2, 1, 0, 2

SIGNATURE = $6000
BOOTS     = $6004
LAST_BYTE = $7FFF

.segment "ZEROPAGE"
value:  .res 1

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUCTRL
    sta PPUMASK
    ; The PPU takes two frames to wake up.
    bit PPUSTATUS
:   bit PPUSTATUS
    bpl :-
:   bit PPUSTATUS
    bpl :-

    ldx #3
@check:
    lda SIGNATURE, x
    cmp signature, x
    bne @fresh
    dex
    bpl @check
    jmp @counted
@fresh:
    ldx #3
@sign:
    lda signature, x
    sta SIGNATURE, x
    dex
    bpl @sign
    lda #0
    sta BOOTS
@counted:
    inc BOOTS
    lda BOOTS
    sta LAST_BYTE

    ; White on black; the backdrop is drawn from $3F10.
    PPU_ADDRESS $3F00
    lda #$0F
    sta PPUDATA
    lda #$30
    sta PPUDATA
    PPU_ADDRESS $3F10
    lda #$0F
    sta PPUDATA

    ; The count in decimal at row 14, columns 14-16.
    PPU_ADDRESS $21CE
    lda BOOTS
    sta value
    ldx #0
@hundreds:
    lda value
    cmp #100
    bcc @hundredsDone
    sbc #100
    sta value
    inx
    bne @hundreds
@hundredsDone:
    txa
    ora #$30
    sta PPUDATA
    ldx #0
@tens:
    lda value
    cmp #10
    bcc @tensDone
    sbc #10
    sta value
    inx
    bne @tens
@tensDone:
    txa
    ora #$30
    sta PPUDATA
    lda value
    ora #$30
    sta PPUDATA

    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    lda #$0A            ; background, also in the leftmost column
    sta PPUMASK
done:
    jmp done

nmi:
irq:
    rti

signature:
    .byte "BOOT"

.segment "VECTORS"
    .word nmi, reset, irq

.include "picture_tiles.inc"
