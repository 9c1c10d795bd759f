; The length counters with "Console sound": loaded only while the channel is
; enabled, counted down twice per frame-counter sequence, held by the halt
; flag, cleared by disabling the channel; seen through $4015.
.include "nes.inc"
INES_HEADER 2, 1, 0, 0
.include "sound_report.inc"

.segment "CODE"
reset:
    RESET_CPU
    lda #0
    sta PPUMASK
    sta nmis
    lda #$80
    sta PPUCTRL
    jsr report_begin
    lda #$40
    sta APU_FRAME           ; four steps, no interrupt

    lda #0
    sta APUSTATUS
    lda #$18                ; length index 3
    sta $4003
    lda APUSTATUS
    and #$0F
    beq offTakesNone
    REPORT_FAIL 2, "a length written while the channel is off was taken"
offTakesNone:

    lda #$0F
    sta APUSTATUS
    lda #$10                ; counting, constant volume 0
    sta $4000
    lda #$50                ; length index 10: 60 half frames
    sta $4003
    jsr wait_frame
    lda APUSTATUS
    and #$01
    bne loaded
    REPORT_FAIL 3, "the length counter did not load"
loaded:
    ; 60 half frames, two per sequence of 29830 cycles: 30 frames.
    ldx #0
count:
    jsr wait_frame
    inx
    cpx #100
    beq tooLong
    lda APUSTATUS
    and #$01
    bne count
    cpx #29
    bcc tooShort
    cpx #32
    bcc counted
tooLong:
    REPORT_FAIL 4, "the length counter ran more than 31 frames"
tooShort:
    REPORT_FAIL 5, "the length counter ran fewer than 29 frames"
counted:

    lda #$30                ; halted
    sta $4000
    lda #$18                ; two half frames
    sta $4003
    ldx #10
held:
    jsr wait_frame
    dex
    bne held
    lda APUSTATUS
    and #$01
    bne halted
    REPORT_FAIL 6, "the halt flag did not hold the length counter"
halted:

    lda #$0E
    sta APUSTATUS
    lda APUSTATUS
    and #$01
    beq cleared
    REPORT_FAIL 7, "disabling the channel did not clear its length counter"
cleared:

    ; The noise's counter, and the triangle's held by its control flag.
    lda #$0F
    sta APUSTATUS
    lda #$80
    sta $4008
    lda #$18
    sta $400B
    lda #$10
    sta $400C
    lda #$18
    sta $400F
    ldx #10
wait:
    jsr wait_frame
    dex
    bne wait
    lda APUSTATUS
    and #$0C
    cmp #$04
    beq pass
    REPORT_FAIL 8, "triangle held and noise counted down: $4015 bits 2-3 should read 01"
pass:
    REPORT_PASS "snd_length: passed"

nmi:
    inc nmis
irq:
    rti

.segment "VECTORS"
    .word nmi, reset, irq
