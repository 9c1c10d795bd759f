; The frame counter's interrupt with "Console sound": in four-step mode about
; once a frame (29830 cycles against a frame's 29780), acknowledged by
; reading $4015; none with the inhibit bit or in five-step mode; the flag
; seen in $4015 while the CPU ignores interrupts.
.include "nes.inc"
INES_HEADER 2, 1, 0, 0
.include "sound_report.inc"

.segment "ZEROPAGE"
irqs:     .res 1
flagged:  .res 1

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUMASK
    sta nmis
    sta irqs
    sta flagged
    lda #$80
    sta PPUCTRL
    jsr report_begin

    ; Four steps, interrupt allowed: 60 frames give 59 or 60 of them.
    lda #$00
    sta APU_FRAME
    jsr wait_frame
    lda #0
    sta irqs
    sta flagged
    cli
    ldx #60
frames:
    jsr wait_frame
    dex
    bne frames
    sei
    lda irqs
    cmp #58
    bcs notFew
    REPORT_FAIL 2, "fewer than 58 frame interrupts in 60 frames"
notFew:
    cmp #62
    bcc notMany
    REPORT_FAIL 3, "more than 61 frame interrupts in 60 frames: not acknowledged by reading $4015?"
notMany:
    lda flagged
    cmp irqs
    beq allFlagged
    REPORT_FAIL 4, "an interrupt came without bit 6 of $4015"
allFlagged:

    ; The inhibit bit, then the five-step mode: none at all.
    lda #$40
    sta APU_FRAME
    jsr quiet_frames
    beq inhibited
    REPORT_FAIL 5, "a frame interrupt with the inhibit bit set"
inhibited:
    lda #$80
    sta APU_FRAME
    lda APUSTATUS
    jsr quiet_frames
    beq fiveStep
    REPORT_FAIL 6, "a frame interrupt in five-step mode"
fiveStep:

    ; With interrupts ignored the flag stays up until read.
    lda #$00
    sta APU_FRAME
    jsr wait_frame
    jsr wait_frame
    lda APUSTATUS
    and #$40
    bne raised
    REPORT_FAIL 7, "bit 6 of $4015 not set after two frames"
raised:
    lda APUSTATUS
    and #$40
    beq read
    REPORT_FAIL 8, "reading $4015 did not clear bit 6"
read:
    lda #$40
    sta APU_FRAME
    REPORT_PASS "snd_frame_irq: passed"

; Ten frames with interrupts allowed; Z set when none came.
quiet_frames:
    lda #0
    sta irqs
    cli
    ldx #10
wait:
    jsr wait_frame
    dex
    bne wait
    sei
    lda irqs
    rts

nmi:
    inc nmis
    rti

irq:
    pha
    inc irqs
    lda APUSTATUS           ; acknowledges
    and #$40
    beq @done
    inc flagged
@done:
    pla
    rti

.segment "VECTORS"
    .word nmi, reset, irq
