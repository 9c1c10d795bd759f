; A short tune played from the NMI handler, one group of sound-register
; writes at a time. A group is: count, count pairs of (register - $4000,
; value), then the number of frames to skip before the next group; a count
; of $FF ends the tune.
.include "nes.inc"
INES_HEADER 2, 1, 0, 0

.segment "ZEROPAGE"
script:  .res 2
skip:    .res 1
count:   .res 1

.segment "CODE"
reset:
    RESET_CPU
    lda #<tune
    sta script
    lda #>tune
    sta script+1
    lda #0
    sta skip
    lda #$80
    sta PPUCTRL         ; NMI on: the first group plays in the first frame
forever:
    jmp forever

nmi:
    pha
    txa
    pha
    tya
    pha
    lda skip
    beq play
    dec skip
    jmp done
play:
    ldy #0
    lda (script),y
    cmp #$FF
    beq done
    sta count
    iny
write:
    lda count
    beq next
    lda (script),y
    tax
    iny
    lda (script),y
    iny
    sta $4000,x
    dec count
    jmp write
next:
    lda (script),y
    sta skip
    iny
    tya
    clc
    adc script
    sta script
    bcc done
    inc script+1
done:
    pla
    tay
    pla
    tax
    pla
    rti

irq:
    rti

.segment "RODATA"
tune:
    ; frame 1: square 1 at volume 15, period 253 (note 60), 127 frames long;
    ; square 2 at volume 12, period 126 (note 72)
    .byte 7, $15,$0F, $00,$3F, $02,$FD, $03,$08, $04,$3C, $06,$7E, $07,$08, 0
    ; frame 2: square 2 fades to 10 (held); frame 3: to 8 (restarted)
    .byte 1, $04,$3A, 0
    .byte 1, $04,$38, 0
    ; frame 4: square 1 to period 126 (note 72)
    .byte 1, $02,$7E, 0
    ; frame 5: triangle, period 253, one frame long
    .byte 3, $08,$FF, $0A,$FD, $0B,$18, 0
    ; frame 6: noise index 5 (period 640, note 44)
    .byte 3, $0C,$30, $0E,$05, $0F,$08, 1
    ; frame 8: square 1 disabled; frame 10: enabled again without a write
    .byte 1, $15,$0E, 1
    .byte 1, $15,$0F, 1
    ; frame 12: square 2 to volume 0; frame 14: everything off
    .byte 1, $04,$30, 1
    .byte 1, $15,$00, 0
    .byte $FF

.segment "VECTORS"
    .word nmi, reset, irq
